#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

#include "korvane/shared/AudioWAV.h"

using korvane::AudioWAV;

namespace {

std::vector<std::uint8_t> header(std::uint32_t rate, std::uint32_t byteRate, std::uint32_t dataSize) {
    std::vector<std::uint8_t> h;
    auto tag = [&](const char* t) { h.insert(h.end(), t, t + 4); };
    auto u32 = [&](std::uint32_t v) { for (int s = 0; s < 32; s += 8) h.push_back(static_cast<std::uint8_t>(v >> s)); };
    auto u16 = [&](std::uint16_t v) { h.push_back(static_cast<std::uint8_t>(v)); h.push_back(static_cast<std::uint8_t>(v >> 8)); };
    tag("RIFF"); u32(36 + dataSize); tag("WAVE"); tag("fmt "); u32(16); u16(1); u16(1);
    u32(rate); u32(byteRate); u16(2); u16(16); tag("data"); u32(dataSize);
    return h;
}

std::vector<std::uint8_t> withSamples(std::vector<std::uint8_t> bytes, const std::vector<std::int16_t>& samples) {
    for (std::int16_t s : samples) {
        bytes.push_back(static_cast<std::uint8_t>(static_cast<std::uint16_t>(s) & 0xFF));
        bytes.push_back(static_cast<std::uint8_t>(static_cast<std::uint16_t>(s) >> 8));
    }
    return bytes;
}

}  // namespace

TEST(AudioWAV, WritesTheExactImage) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* name;
        std::vector<float> samples;
        double rate;
        std::vector<std::int16_t> expected;
        std::uint32_t headerRate, byteRate;
    };
    const Case cases[] = {
        {"empty", {}, 16000, {}, 16000, 32000},
        {"normalised to the peak", {0.5f, -0.25f}, 24000, {32767, -16383}, 24000, 48000},
        {"silence stays silence", {0.0f, 0.0f, -0.0f}, 16000, {0, 0, 0}, 16000, 32000},
        {"not a number is silent and not the peak", {nan, 0.5f, -0.25f}, 16000, {0, 32767, -16383}, 16000, 32000},
        {"negative peak gives -32767", {0.1f, -0.4f}, 16000, {8191, -32767}, 16000, 32000},
        {"fractional rates truncate", {1.0f}, 22050.9, {32767}, 22050, 44101},
    };
    for (const auto& c : cases) {
        const auto dataSize = static_cast<std::uint32_t>(2 * c.expected.size());
        EXPECT_EQ(AudioWAV::data(c.samples, c.rate), withSamples(header(c.headerRate, c.byteRate, dataSize), c.expected))
            << c.name;
    }
    EXPECT_EQ(AudioWAV::data({}, 16000).size(), 44u);
}
