#include "korvane/shared/AudioWAV.h"

#include <algorithm>
#include <cmath>

#include "platform/dsp/Vector.h"

namespace korvane {

namespace {

// Little-endian fields written at a moving position of a sized image.
struct Writer {
    std::uint8_t* at;
    void u16(std::uint16_t v) {
        *at++ = static_cast<std::uint8_t>(v & 0xFF);
        *at++ = static_cast<std::uint8_t>(v >> 8);
    }
    void u32(std::uint32_t v) {
        for (int shift = 0; shift < 32; shift += 8) *at++ = static_cast<std::uint8_t>((v >> shift) & 0xFF);
    }
    void tag(const char (&text)[5]) {
        for (int i = 0; i < 4; ++i) *at++ = static_cast<std::uint8_t>(text[i]);
    }
};

}  // namespace

std::vector<std::uint8_t> AudioWAV::data(std::span<const float> samples, double sampleRate) {
    const float peak = platform::dsp::maximumMagnitude(samples.data(), samples.size());
    const auto dataSize = static_cast<std::uint32_t>(2 * samples.size());

    std::vector<std::uint8_t> out(44 + static_cast<std::size_t>(dataSize));
    Writer w{out.data()};
    w.tag("RIFF");
    w.u32(36 + dataSize);
    w.tag("WAVE");
    w.tag("fmt ");
    w.u32(16);
    w.u16(1);  // integer PCM
    w.u16(1);  // one channel
    w.u32(static_cast<std::uint32_t>(sampleRate));
    w.u32(static_cast<std::uint32_t>(sampleRate * 2.0));
    w.u16(2);   // block align
    w.u16(16);  // bits per sample
    w.tag("data");
    w.u32(dataSize);

    const bool normalise = !samples.empty() && peak > 0;
    for (float sample : samples) {
        const float v = normalise ? sample / peak : sample;
        std::int16_t value = 0;
        if (std::isnan(v)) value = 0;  // a full-scale click otherwise
        else if (v < 1.0f) value = static_cast<std::int16_t>(std::max(v, -1.0f) * 32767.0f);
        else value = 32767;
        w.u16(static_cast<std::uint16_t>(value));
    }
    return out;
}

}  // namespace korvane
