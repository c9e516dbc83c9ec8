#include "platform/desktop/PulseAudioInput.h"

#include <pulse/error.h>
#include <pulse/simple.h>

#include <vector>

#include "platform/desktop/DesktopLog.h"
#include "platform/desktop/PulseAudioServer.h"
#include "platform/sys/Error.h"

namespace platform::desktop {

using platform::audio::AudioFormat;
using platform::audio::PcmBuffer;

struct PulseAudioInput::Stream {
    pa_simple* connection = nullptr;
    ~Stream() {
        if (connection) pa_simple_free(connection);
    }
};

PulseAudioInput::PulseAudioInput() = default;

PulseAudioInput::~PulseAudioInput() { stop(); }

bool PulseAudioInput::requestAccess() { return defaultPulseAudioSource().has_value(); }

std::optional<AudioFormat> PulseAudioInput::inputFormat() {
    auto source = defaultPulseAudioSource();
    if (!source) return std::nullopt;
    return AudioFormat::standard(source->sampleRate, source->channels);
}

void PulseAudioInput::start(std::uint32_t bufferFrames, BufferHandler handler) {
    stop();
    auto format = inputFormat();
    if (!format) throw platform::SystemError("PulseAudio", PA_ERR_NOENTITY, "No audio input device is available.");
    if (bufferFrames == 0) bufferFrames = 1;

    pa_sample_spec spec{PA_SAMPLE_FLOAT32LE, std::uint32_t(format->sampleRate), std::uint8_t(format->channelCount)};
    const std::uint32_t frameBytes = std::uint32_t(sizeof(float)) * format->channelCount;
    pa_buffer_attr attributes{};
    attributes.maxlength = std::uint32_t(-1);
    attributes.fragsize = bufferFrames * frameBytes;
    int error = 0;
    auto stream = std::make_unique<Stream>();
    stream->connection = pa_simple_new(nullptr, "Ravik", PA_STREAM_RECORD, nullptr, "Dictation", &spec, nullptr, &attributes, &error);
    if (!stream->connection) throw platform::SystemError("PulseAudio", error, pa_strerror(error));
    stream_ = std::move(stream);

    stopping_ = false;
    thread_ = std::thread([this, format = *format, bufferFrames, frameBytes, handler = std::move(handler)] {
        PcmBuffer buffer(format, bufferFrames);
        std::vector<float> interleaved(std::size_t(bufferFrames) * format.channelCount);
        while (!stopping_) {
            int readError = 0;
            if (pa_simple_read(stream_->connection, interleaved.data(), bufferFrames * frameBytes, &readError) < 0) {
                logDesktop(platform::log::OsLogType::error, "AudioInput", std::string("Reading the microphone failed: ") + pa_strerror(readError));
                return;
            }
            for (std::uint32_t channel = 0; channel < format.channelCount; ++channel) {
                float* plane = buffer.floatChannelData(channel);
                for (std::uint32_t frame = 0; frame < bufferFrames; ++frame)
                    plane[frame] = interleaved[std::size_t(frame) * format.channelCount + channel];
            }
            buffer.setFrameLength(bufferFrames);
            if (!stopping_) handler(buffer);
        }
    });
}

void PulseAudioInput::stop() {
    stopping_ = true;
    if (thread_.joinable()) thread_.join();
    stream_.reset();
}

}  // namespace platform::desktop
