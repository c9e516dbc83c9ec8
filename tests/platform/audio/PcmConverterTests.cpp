#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

#include "platform/audio/PcmConverter.h"

using namespace platform::audio;
using Status = PcmConverter::OutputStatus;

namespace {

PcmBuffer monoBuffer(const std::vector<float>& samples, double rate) {
    PcmBuffer buffer(*AudioFormat::standard(rate, 1), static_cast<std::uint32_t>(samples.size()));
    buffer.assignChannel(0, samples.data(), static_cast<std::uint32_t>(samples.size()));
    buffer.setFrameLength(static_cast<std::uint32_t>(samples.size()));
    return buffer;
}

std::vector<float> sine(double frequency, double rate, std::size_t count) {
    std::vector<float> v(count);
    for (std::size_t i = 0; i < count; ++i)
        v[i] = static_cast<float>(0.5 * std::sin(2.0 * std::numbers::pi * frequency * static_cast<double>(i) / rate));
    return v;
}

// Hands out the buffers one by one, then the end of the stream.
PcmConverter::InputBlock supplyOf(const std::vector<PcmBuffer>& buffers, std::size_t& next) {
    return [&buffers, &next](std::uint32_t) {
        if (next < buffers.size()) return PcmConverter::Input{PcmConverter::InputStatus::haveData, &buffers[next++]};
        return PcmConverter::Input{PcmConverter::InputStatus::endOfStream, nullptr};
    };
}

// Runs a converter to the end with output buffers of `capacity` frames.
std::vector<float> drain(PcmConverter& converter, const PcmConverter::InputBlock& supply, std::uint32_t capacity,
                         std::vector<std::uint32_t>* lengths = nullptr) {
    std::vector<float> result;
    PcmBuffer out(converter.outputFormat(), capacity);
    for (;;) {
        auto r = converter.convert(out, supply);
        EXPECT_NE(r.status, Status::error);
        if (r.status == Status::error) break;
        std::vector<float> part(out.frameLength());
        out.copyChannel(0, part.data(), out.frameLength());
        result.insert(result.end(), part.begin(), part.end());
        if (lengths) lengths->push_back(out.frameLength());
        if (r.status == Status::endOfStream) break;
    }
    return result;
}

}  // namespace

TEST(PcmConverter, DownmixesToTheMeanAndUpmixesByCopying) {
    auto stereo = *AudioFormat::make(CommonFormat::int16, 16000, 2, true);
    PcmBuffer input(stereo, 3);
    const std::vector<float> left = {0.5f, -0.5f, 0.25f}, right = {0.25f, 0.5f, -0.75f};
    input.assignChannel(0, left.data(), 3);
    input.assignChannel(1, right.data(), 3);
    input.setFrameLength(3);
    std::vector<PcmBuffer> inputs{input};
    std::size_t next = 0;
    auto toMono = PcmConverter::make(stereo, *AudioFormat::standard(16000, 1));
    ASSERT_TRUE(toMono);
    EXPECT_EQ(drain(*toMono, supplyOf(inputs, next), 8), (std::vector<float>{0.375f, 0.0f, -0.25f}));

    auto six = *AudioFormat::standard(16000, 6);
    PcmBuffer surround(six, 2);
    for (std::uint32_t c = 0; c < 6; ++c) {
        const std::vector<float> constant(2, static_cast<float>(c) / 8.0f);
        surround.assignChannel(c, constant.data(), 2);
    }
    surround.setFrameLength(2);
    std::vector<PcmBuffer> surroundInputs{surround};
    next = 0;
    auto sixToMono = PcmConverter::make(six, *AudioFormat::standard(16000, 1));
    EXPECT_EQ(drain(*sixToMono, supplyOf(surroundInputs, next), 8), (std::vector<float>{15.0f / 48.0f, 15.0f / 48.0f}));

    std::vector<PcmBuffer> monoInputs{monoBuffer({0.5f, -0.5f}, 16000)};
    next = 0;
    auto toStereo = PcmConverter::make(*AudioFormat::standard(16000, 1), *AudioFormat::standard(16000, 2));
    PcmBuffer out(toStereo->outputFormat(), 4);
    auto supply = supplyOf(monoInputs, next);
    EXPECT_EQ(toStereo->convert(out, supply).status, Status::endOfStream);
    std::vector<float> l(2), r(2);
    out.copyChannel(0, l.data(), 2);
    out.copyChannel(1, r.data(), 2);
    EXPECT_EQ(l, (std::vector<float>{0.5f, -0.5f}));
    EXPECT_EQ(r, l);

    EXPECT_FALSE(PcmConverter::make(*AudioFormat::standard(16000, 2), *AudioFormat::standard(16000, 3)));
    EXPECT_FALSE(PcmConverter::make(AudioFormat{}, *AudioFormat::standard(16000, 1)));
}

TEST(PcmConverter, StreamingResamplingDeliversTheRoundedLengthWhateverTheBlockSizes) {
    struct Case {
        double from, to;
        std::vector<std::size_t> blocks;
        std::uint32_t outputCapacity;
        std::size_t expected;
    };
    const Case cases[] = {
        {48000, 16000, {4800}, 1600, 1600},
        {48000, 16000, {1000, 3800}, 4096, 1600},
        {44100, 16000, {16384, 16384, 11332}, 5945, 16000},  // 44100 frames
        {22050, 16000, {12345}, 100, 8958},                   // 8957.8 rounds up
        {16000, 24000, {999, 1}, 64, 1500},
        {48000, 16000, {2}, 16, 1},
    };
    for (const auto& c : cases) {
        std::vector<PcmBuffer> inputs;
        for (std::size_t n : c.blocks) inputs.push_back(monoBuffer(std::vector<float>(n, 0.25f), c.from));
        std::size_t next = 0;
        auto converter = PcmConverter::make(*AudioFormat::standard(c.from, 1), *AudioFormat::standard(c.to, 1));
        ASSERT_TRUE(converter);
        auto out = drain(*converter, supplyOf(inputs, next), c.outputCapacity);
        EXPECT_EQ(out.size(), c.expected) << c.from << " -> " << c.to;
        // A constant stays constant away from the edges.
        if (out.size() > 200) {
            EXPECT_NEAR(out[out.size() / 2], 0.25f, 1e-4f);
        }

        // After the end nothing more comes, and the supply is not asked again.
        PcmBuffer after(converter->outputFormat(), 16);
        auto r = converter->convert(after, [](std::uint32_t) -> PcmConverter::Input {
            ADD_FAILURE() << "asked for input after the end";
            return {};
        });
        EXPECT_EQ(r.status, Status::endOfStream);
        EXPECT_EQ(after.frameLength(), 0u);
    }
}

TEST(PcmConverter, ResampledToneMatchesTheToneAtTheNewRate) {
    std::vector<PcmBuffer> inputs{monoBuffer(sine(1000, 48000, 48000), 48000)};
    std::size_t next = 0;
    auto converter = PcmConverter::make(*AudioFormat::standard(48000, 1), *AudioFormat::standard(16000, 1));
    auto out = drain(*converter, supplyOf(inputs, next), 4096);
    ASSERT_EQ(out.size(), 16000u);
    const auto expected = sine(1000, 16000, 16000);
    double worst = 0;
    for (std::size_t i = 1000; i < 15000; ++i) worst = std::max(worst, static_cast<double>(std::fabs(out[i] - expected[i])));
    EXPECT_LT(worst, 1e-4);
}

TEST(PcmConverter, ReportsADrySupplyAndFormatMismatches) {
    auto mono48 = *AudioFormat::standard(48000, 1);
    auto converter = PcmConverter::make(mono48, *AudioFormat::standard(16000, 1));
    PcmBuffer out(converter->outputFormat(), 16);
    auto dry = [](std::uint32_t) { return PcmConverter::Input{PcmConverter::InputStatus::noDataNow, nullptr}; };
    EXPECT_EQ(converter->convert(out, dry).status, Status::inputRanDry);
    EXPECT_EQ(out.frameLength(), 0u);

    PcmBuffer wrongInput(*AudioFormat::standard(44100, 1), 4);
    wrongInput.setFrameLength(4);
    auto wrong = [&](std::uint32_t) { return PcmConverter::Input{PcmConverter::InputStatus::haveData, &wrongInput}; };
    auto r = converter->convert(out, wrong);
    EXPECT_EQ(r.status, Status::error);
    ASSERT_TRUE(r.error);
    EXPECT_EQ(r.error->domain(), "AudioConverter");

    PcmBuffer wrongOutput(mono48, 16);
    EXPECT_EQ(converter->convert(wrongOutput, dry).status, Status::error);
}

// Resampling from a rate too low to be speech would multiply a file's few frames into gigabytes,
// and from or to a rate far above any audio's the resampler's set-up never ends: such a converter
// is never made, and the refusal names the rate. Equal rates copy, and a low target only shrinks
// the audio.
TEST(PcmConverter, RefusesToResampleFromBelow1000HzOrBeyond768kHz) {
    const double largest = std::numeric_limits<double>::max(), infinity = std::numeric_limits<double>::infinity();
    const struct {
        double from, to;
        const char* refusal;
    } cases[] = {
        {1, 16000, "The sample rate 1 Hz is below the lowest supported rate of 1000 Hz."},
        {999.5, 1000, "The sample rate 999.5 Hz is below the lowest supported rate of 1000 Hz."},
        {std::nan(""), 16000, "The sample rate nan Hz is below the lowest supported rate of 1000 Hz."},
        {-infinity, 16000, "The sample rate -inf Hz is below the lowest supported rate of 1000 Hz."},
        {768000.5, 16000, "The sample rate 768000.5 Hz is above the highest supported rate of 768000 Hz."},
        {1e15, 16000, "The sample rate 1000000000000000 Hz is above the highest supported rate of 768000 Hz."},
        {1e300, 16000, "The sample rate 1e+300 Hz is above the highest supported rate of 768000 Hz."},
        {largest, 16000, "The sample rate 1.7976931348623157e+308 Hz is above the highest supported rate of 768000 Hz."},
        {infinity, 16000, "The sample rate inf Hz is above the highest supported rate of 768000 Hz."},
        {16000, 1e15, "The sample rate 1000000000000000 Hz is above the highest supported rate of 768000 Hz."},
        {1000, 16000, nullptr},
        {768000, 16000, nullptr},
        {16000, 768000, nullptr},
        {1, 1, nullptr},
        {1e15, 1e15, nullptr},
        {48000, 500, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.from) + " -> " + std::to_string(c.to));
        const auto refused = PcmConverter::refusedRate(c.from, c.to);
        ASSERT_EQ(refused.has_value(), c.refusal != nullptr);
        if (!refused) {
            EXPECT_TRUE(PcmConverter::make(*AudioFormat::standard(c.from, 1), *AudioFormat::standard(c.to, 2)));
            continue;
        }
        EXPECT_EQ(refused->domain(), "AudioConverter");
        EXPECT_EQ(refused->code(), -50);
        EXPECT_EQ(refused->description(), c.refusal);
        if (AudioFormat::standard(c.from, 2) && AudioFormat::standard(c.to, 1)) {
            try {
                PcmConverter::make(*AudioFormat::standard(c.from, 2), *AudioFormat::standard(c.to, 1));
                ADD_FAILURE() << "made";
            } catch (const platform::SystemError& error) {
                EXPECT_EQ(error.description(), c.refusal);
            }
        }
    }
}
