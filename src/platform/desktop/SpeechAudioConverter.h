#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "platform/audio/PcmBuffer.h"
#include "platform/audio/PcmConverter.h"

namespace platform::desktop {

// Turns a stream of buffers in any format into the recognizer's 16 kHz mono
// 16-bit samples. The format may change between buffers: the audio before the
// change is flushed first. Failures throw SpeechRecognitionError; a buffer at a
// rate too low or too high to resample is refused before anything is converted.
class SpeechAudioConverter {
public:
    static constexpr double sampleRate = 16000;

    // Appends the buffer's converted samples that are ready to the output.
    void convert(const platform::audio::PcmBuffer& buffer, std::vector<std::int16_t>& output);
    // Appends what the resampler still holds; the next buffer starts afresh.
    void finish(std::vector<std::int16_t>& output);

private:
    void run(const platform::audio::PcmConverter::InputBlock& input, std::vector<std::int16_t>& output);

    std::optional<platform::audio::PcmConverter> converter_;
    std::optional<platform::audio::PcmBuffer> block_;
};

}  // namespace platform::desktop
