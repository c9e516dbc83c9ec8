#include "platform/desktop/SpeechAudioConverter.h"

#include "platform/desktop/SpeechRecognitionError.h"

namespace platform::desktop {

namespace {
using platform::audio::AudioFormat;
using platform::audio::PcmBuffer;
using platform::audio::PcmConverter;

const AudioFormat& recognizerFormat() {
    static const AudioFormat format = *AudioFormat::make(platform::audio::CommonFormat::int16, SpeechAudioConverter::sampleRate, 1, true);
    return format;
}

constexpr std::uint32_t blockFrames = 4096;
}  // namespace

void SpeechAudioConverter::convert(const PcmBuffer& buffer, std::vector<std::int16_t>& output) {
    if (buffer.frameLength() == 0) return;
    if (converter_ && converter_->inputFormat() != buffer.format()) finish(output);
    if (!converter_) {
        try {
            converter_ = PcmConverter::make(buffer.format(), recognizerFormat());
        } catch (const platform::Error& refused) {  // a rate too low or too high to resample
            throw SpeechRecognitionError::audioUnreadable(refused.description());
        }
        if (!converter_) throw SpeechRecognitionError::audioUnreadable("no conversion from " + buffer.format().description());
    }
    bool handedOver = false;
    run(
        [&](std::uint32_t) {
            if (handedOver) return PcmConverter::Input{PcmConverter::InputStatus::noDataNow, nullptr};
            handedOver = true;
            return PcmConverter::Input{PcmConverter::InputStatus::haveData, &buffer};
        },
        output);
}

void SpeechAudioConverter::finish(std::vector<std::int16_t>& output) {
    if (!converter_) return;
    run([](std::uint32_t) { return PcmConverter::Input{PcmConverter::InputStatus::endOfStream, nullptr}; }, output);
    converter_.reset();
}

void SpeechAudioConverter::run(const PcmConverter::InputBlock& input, std::vector<std::int16_t>& output) {
    if (!block_) block_.emplace(recognizerFormat(), blockFrames);
    for (;;) {
        const auto result = converter_->convert(*block_, input);
        const std::int16_t* samples = block_->int16ChannelData(0);
        output.insert(output.end(), samples, samples + block_->frameLength());
        switch (result.status) {
            case PcmConverter::OutputStatus::haveData:
                continue;
            case PcmConverter::OutputStatus::inputRanDry:
            case PcmConverter::OutputStatus::endOfStream:
                return;
            case PcmConverter::OutputStatus::error:
                converter_.reset();
                throw SpeechRecognitionError::audioUnreadable(result.error ? result.error->description() : "conversion failed");
        }
    }
}

}  // namespace platform::desktop
