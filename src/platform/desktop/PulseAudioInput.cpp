#include "platform/desktop/PulseAudioInput.h"

#include <pulse/error.h>
#include <pulse/mainloop.h>
#include <pulse/stream.h>

#include <chrono>
#include <vector>

#include "platform/desktop/DesktopLog.h"
#include "platform/desktop/PulseAudioConnection.h"
#include "platform/desktop/PulseAudioServer.h"
#include "platform/sys/Error.h"

namespace platform::desktop {

using platform::audio::AudioFormat;
using platform::audio::PcmBuffer;

// The record stream on a main loop of its own. Only the capture thread runs the
// loop once started; stop() wakes it, which is safe from any thread.
struct PulseAudioInput::Stream {
    PulseAudioConnection connection;
    pa_stream* stream = nullptr;
    ~Stream() {
        if (!stream) return;
        pa_stream_set_read_callback(stream, nullptr, nullptr);
        pa_stream_disconnect(stream);
        pa_stream_unref(stream);
    }
};

PulseAudioInput::PulseAudioInput() = default;

PulseAudioInput::~PulseAudioInput() { stop(); }

MicrophoneAccess PulseAudioInput::requestAccess() { return defaultPulseAudioSource().access(); }

std::optional<AudioFormat> PulseAudioInput::inputFormat() {
    auto reading = defaultPulseAudioSource();
    if (reading.server != PulseAudioSourceReading::Server::answered) throw SoundServerUnreachable(reading.access());
    if (!reading.source) return std::nullopt;
    return AudioFormat::standard(reading.source->sampleRate, reading.source->channels);
}

void PulseAudioInput::start(std::uint32_t bufferFrames, BufferHandler handler) {
    stop();
    auto format = inputFormat();
    if (!format) throw platform::SystemError("PulseAudio", PA_ERR_NOENTITY, "No audio input device is available.");
    if (bufferFrames == 0) bufferFrames = 1;

    auto stream = std::make_unique<Stream>();
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(3000);
    auto failed = [&](int fallback) {
        int error = stream->connection.context() ? pa_context_errno(stream->connection.context()) : 0;
        if (error == PA_OK) error = fallback;
        return platform::SystemError("PulseAudio", error, pa_strerror(error));
    };
    using Outcome = PulseAudioConnection::Outcome;
    auto outcome = stream->connection.connect(deadline);
    if (outcome == Outcome::timedOut) throw SoundServerUnreachable(MicrophoneAccess::serverNotAnswering);
    if (outcome == Outcome::notRunning) throw SoundServerUnreachable(MicrophoneAccess::serverNotRunning);
    if (outcome == Outcome::failed) throw failed(PA_ERR_CONNECTIONREFUSED);

    pa_sample_spec spec{PA_SAMPLE_FLOAT32LE, std::uint32_t(format->sampleRate), std::uint8_t(format->channelCount)};
    const std::size_t frameBytes = sizeof(float) * format->channelCount;
    pa_buffer_attr attributes{};
    attributes.maxlength = std::uint32_t(-1);
    attributes.fragsize = std::uint32_t(bufferFrames * frameBytes);
    stream->stream = pa_stream_new(stream->connection.context(), "Dictation", &spec, nullptr);
    if (!stream->stream) throw failed(PA_ERR_INTERNAL);
    if (pa_stream_connect_record(stream->stream, nullptr, &attributes, PA_STREAM_ADJUST_LATENCY) < 0) throw failed(PA_ERR_INTERNAL);
    pa_stream* recording = stream->stream;
    auto ready = [recording] {
        auto state = pa_stream_get_state(recording);
        return state == PA_STREAM_READY || state == PA_STREAM_FAILED || state == PA_STREAM_TERMINATED;
    };
    outcome = stream->connection.runUntil(ready, deadline);
    if (outcome == Outcome::timedOut) throw SoundServerUnreachable(MicrophoneAccess::serverNotAnswering);
    if (outcome == Outcome::failed || pa_stream_get_state(recording) != PA_STREAM_READY) throw failed(PA_ERR_TIMEOUT);

    // Whole buffers of bufferFrames frames, however the server cuts its fragments.
    struct Capture {
        PcmBuffer buffer;
        std::vector<float> interleaved;
        std::size_t filled = 0;
        BufferHandler handler;
        const std::atomic<bool>* stopping;
    };
    auto capture = std::make_shared<Capture>(
        Capture{PcmBuffer(*format, bufferFrames), std::vector<float>(std::size_t(bufferFrames) * format->channelCount), 0, std::move(handler), &stopping_});
    pa_stream_set_read_callback(
        recording,
        [](pa_stream* s, std::size_t, void* user) {
            auto& capture = *static_cast<Capture*>(user);
            const void* data = nullptr;
            std::size_t bytes = 0;
            while (pa_stream_readable_size(s) > 0 && pa_stream_peek(s, &data, &bytes) == 0 && bytes > 0) {
                // A hole in the stream (no data) is skipped.
                const std::size_t samples = data ? bytes / sizeof(float) : 0;
                const float* read = static_cast<const float*>(data);
                for (std::size_t i = 0; i < samples; ++i) {
                    capture.interleaved[capture.filled++] = read[i];
                    if (capture.filled < capture.interleaved.size()) continue;
                    capture.filled = 0;
                    const auto channels = capture.buffer.format().channelCount;
                    const auto frames = capture.buffer.frameCapacity();
                    for (std::uint32_t channel = 0; channel < channels; ++channel) {
                        float* plane = capture.buffer.floatChannelData(channel);
                        for (std::uint32_t frame = 0; frame < frames; ++frame) plane[frame] = capture.interleaved[std::size_t(frame) * channels + channel];
                    }
                    capture.buffer.setFrameLength(frames);
                    if (!*capture.stopping) capture.handler(capture.buffer);
                }
                pa_stream_drop(s);
            }
        },
        capture.get());
    stream_ = std::move(stream);

    stopping_ = false;
    thread_ = std::thread([this, capture] {
        pa_mainloop* loop = stream_->connection.loop();
        pa_context* context = stream_->connection.context();
        pa_stream* recording = stream_->stream;
        while (!stopping_) {
            // Blocks until the server sends something or stop() wakes the loop.
            if (pa_mainloop_iterate(loop, 1, nullptr) < 0 || pa_context_get_state(context) != PA_CONTEXT_READY ||
                pa_stream_get_state(recording) != PA_STREAM_READY) {
                if (!stopping_)
                    logDesktop(platform::log::OsLogType::error, "AudioInput",
                               std::string("Reading the microphone failed: ") + pa_strerror(pa_context_errno(context)));
                return;
            }
        }
    });
}

void PulseAudioInput::stop() {
    stopping_ = true;
    if (stream_) pa_mainloop_wakeup(stream_->connection.loop());
    if (thread_.joinable()) thread_.join();
    stream_.reset();
}

}  // namespace platform::desktop
