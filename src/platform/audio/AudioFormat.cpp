#include "platform/audio/AudioFormat.h"

#include <charconv>
#include <cmath>

namespace platform::audio {

std::size_t bytesPerSample(CommonFormat format) {
    switch (format) {
        case CommonFormat::float32: return 4;
        case CommonFormat::float64: return 8;
        case CommonFormat::int16: return 2;
        case CommonFormat::int32: return 4;
    }
    return 4;
}

std::optional<AudioFormat> AudioFormat::make(CommonFormat commonFormat, double sampleRate, std::uint32_t channelCount,
                                             bool interleaved) {
    AudioFormat format{commonFormat, sampleRate, channelCount, interleaved};
    if (!format.isValid()) return std::nullopt;
    return format;
}

std::optional<AudioFormat> AudioFormat::standard(double sampleRate, std::uint32_t channelCount) {
    return make(CommonFormat::float32, sampleRate, channelCount, false);
}

bool AudioFormat::isValid() const {
    return std::isfinite(sampleRate) && sampleRate > 0 && channelCount >= 1 && channelCount <= maximumChannelCount;
}

std::string AudioFormat::description() const {
    char rate[32];
    auto end = std::to_chars(rate, rate + sizeof rate, sampleRate).ptr;
    const char* type = "float32";
    switch (commonFormat) {
        case CommonFormat::float32: type = "float32"; break;
        case CommonFormat::float64: type = "float64"; break;
        case CommonFormat::int16: type = "int16"; break;
        case CommonFormat::int32: type = "int32"; break;
    }
    return std::to_string(channelCount) + " ch, " + std::string(rate, end) + " Hz, " + type + ", " +
           (interleaved ? "interleaved" : "non-interleaved");
}

}  // namespace platform::audio
