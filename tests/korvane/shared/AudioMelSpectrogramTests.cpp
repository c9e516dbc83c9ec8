#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <stdexcept>
#include <string>
#include <vector>

#include "AudioFixtures.h"
#include "korvane/shared/AudioMelSpectrogram.h"

using korvane::AudioMelSpectrogram;
using Mode = AudioMelSpectrogram::LogFloorMode;
using Padding = AudioMelSpectrogram::PaddingMode;
namespace fx = audiofixtures;

namespace {

struct Config {
    int sampleRate = 16000, nMels = 128, nFFT = 512, hop = 160, win = 400;
    float preemph = 0.97f;
    int padTo = 1;
    float floor = 5.9604645e-8f;  // 2^-24
    Mode mode = Mode::additive;
    bool periodic = false;

    AudioMelSpectrogram make() const {
        return AudioMelSpectrogram({.sampleRate = sampleRate,
                                    .nMels = nMels,
                                    .nFFT = nFFT,
                                    .hopLength = hop,
                                    .winLength = win,
                                    .preemph = preemph,
                                    .padTo = padTo,
                                    .logFloor = floor,
                                    .logFloorMode = mode,
                                    .windowPeriodic = periodic});
    }
};

const Config kSpeech;  // the recognizer's and diarizer's configuration
Config lsEend() {
    Config c;
    c.preemph = 0;
    c.floor = 1e-10f;
    c.mode = Mode::clamped;
    c.periodic = true;
    return c;
}

// The same features by the book, in double precision: direct DFT, Slaney
// filters from their definition, no shortcuts.
class Reference {
public:
    explicit Reference(const Config& c) : c_(c) {
        const int n = c.win;
        const double d = c.periodic ? n : n - 1;
        for (int i = 0; i < n; ++i) window_.push_back(0.5 * (1.0 - std::cos(2.0 * std::numbers::pi * i / d)));
        auto toMel = [](double hz) { return hz >= 1000 ? 15.0 + std::log(hz / 1000) / (std::log(6.4) / 27) : hz * 3 / 200; };
        auto toHz = [](double mel) { return mel >= 15 ? 1000 * std::exp((mel - 15) * std::log(6.4) / 27) : mel * 200 / 3; };
        const double top = toMel(c.sampleRate / 2.0);
        std::vector<double> points;
        for (int i = 0; i < c.nMels + 2; ++i) points.push_back(toHz(top * i / (c.nMels + 1)));
        const int bins = c.nFFT / 2 + 1;
        filters_.assign(c.nMels, std::vector<double>(bins, 0.0));
        for (int m = 0; m < c.nMels; ++m) {
            const double l = points[m], mid = points[m + 1], r = points[m + 2];
            for (int k = 0; k < bins; ++k) {
                const double f = static_cast<double>(c.sampleRate) * k / c.nFFT;
                const double rise = (f - l) / (mid - l), fall = (r - f) / (r - mid);
                filters_[m][k] = std::max(0.0, std::min(rise, fall)) * 2.0 / (r - l);
            }
        }
    }

    const std::vector<std::vector<double>>& filters() const { return filters_; }

    // Log-mel of the nFFT-sample frame x[start ... start + nFFT), window centred.
    std::vector<double> frame(const std::vector<double>& x, long start) const {
        std::vector<double> samples(c_.nFFT, 0.0);
        const int offset = (c_.nFFT - c_.win) / 2;
        for (int t = 0; t < c_.win; ++t) {
            const long i = start + offset + t;
            if (i >= 0 && i < static_cast<long>(x.size())) samples[offset + t] = x[i] * window_[t];
        }
        return logMel(samples);
    }

    std::vector<double> logMel(const std::vector<double>& samples) const {
        const int bins = c_.nFFT / 2 + 1;
        std::vector<double> power(bins);
        for (int k = 0; k < bins; ++k) {
            std::complex<double> sum = 0;
            for (int j = 0; j < c_.nFFT; ++j) sum += samples[j] * std::polar(1.0, -2.0 * std::numbers::pi * ((long)k * j % c_.nFFT) / c_.nFFT);
            power[k] = std::norm(sum);
        }
        std::vector<double> out(c_.nMels);
        for (int m = 0; m < c_.nMels; ++m) {
            double e = 0;
            for (int k = 0; k < bins; ++k) e += filters_[m][k] * power[k];
            out[m] = c_.mode == Mode::additive ? std::log(e + c_.floor) : std::log(std::max(e, static_cast<double>(c_.floor)));
        }
        return out;
    }

    // Padded and pre-emphasised signal.
    std::vector<double> prepare(const std::vector<float>& audio, float last, int pad) const {
        std::vector<double> x(audio.size() + 2 * pad, 0.0);
        for (std::size_t i = 0; i < audio.size(); ++i)
            x[pad + i] = audio[i] - c_.preemph * static_cast<double>(i == 0 ? last : audio[i - 1]);
        return x;
    }

private:
    Config c_;
    std::vector<double> window_;
    std::vector<std::vector<double>> filters_;
};

constexpr double kTolerance = 2e-4;  // in log units: about 0.02 % of the energy

}  // namespace

TEST(AudioMelSpectrogram, HannWindows) {
    auto periodic = AudioMelSpectrogram::createHannWindow(4, true);
    auto symmetric = AudioMelSpectrogram::createHannWindow(5, false);
    const std::vector<float> p = {0, 0.5f, 1, 0.5f}, s = {0, 0.5f, 1, 0.5f, 0};
    ASSERT_EQ(periodic.size(), 4u);
    ASSERT_EQ(symmetric.size(), 5u);
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(periodic[i], p[i], 1e-7);
    for (int i = 0; i < 5; ++i) EXPECT_NEAR(symmetric[i], s[i], 1e-7);
    EXPECT_TRUE(AudioMelSpectrogram::createHannWindow(0, true).empty());
    EXPECT_EQ(kSpeech.make().getHannWindow(), AudioMelSpectrogram::createHannWindow(400, false));
}

TEST(AudioMelSpectrogram, FilterbankMatchesTheSlaneyDefinition) {
    auto bank = AudioMelSpectrogram::createMelFilterbank(512, 128, 16000, 0, 8000);
    ASSERT_EQ(bank.size(), 128u);
    ASSERT_EQ(bank[0].size(), 257u);
    // Band 0 rises from exactly 0 Hz (bin 0 is 0) to 23.38 Hz and falls to 46.77 Hz: only bin 1 (31.25 Hz).
    EXPECT_EQ(bank[0][0], 0.0f);
    EXPECT_NEAR(bank[0][1], 0.02838f, 1e-5);
    for (std::size_t k = 2; k < 257; ++k) EXPECT_EQ(bank[0][k], 0.0f) << k;

    const Reference reference(kSpeech);
    for (std::size_t m = 0; m < 128; ++m)
        for (std::size_t k = 0; k < 257; ++k) EXPECT_NEAR(bank[m][k], reference.filters()[m][k], 2e-6) << m << "," << k;
    EXPECT_EQ(kSpeech.make().getFilterbank(), bank);
}

TEST(AudioMelSpectrogram, FrameCounts) {
    struct Case {
        const char* name;
        std::size_t samples;
        int padTo;
        Padding padding;
        int melLength, numFrames;
    };
    const Case cases[] = {
        {"one second", 16000, 1, Padding::center, 101, 101},
        {"one second, padded to 8", 16000, 8, Padding::center, 101, 104},
        {"short chunk", 100, 1, Padding::center, 2, 2},
        {"pre-padded, too short", 100, 1, Padding::prePadded, 0, 1},
        {"pre-padded, one frame", 400, 1, Padding::prePadded, 1, 1},
        {"pre-padded, a whole frame", 512, 1, Padding::prePadded, 1, 1},
        {"pre-padded, two", 672, 1, Padding::prePadded, 2, 2},
        {"empty", 0, 1, Padding::center, 0, 1},
    };
    for (const auto& c : cases) {
        Config config = kSpeech;
        config.padTo = c.padTo;
        auto mel = config.make();
        const auto audio = fx::noise(c.samples, 1);
        auto transposed = mel.computeFlatTransposed(audio, 0, c.padding);
        EXPECT_EQ(transposed.melLength, c.melLength) << c.name;
        EXPECT_EQ(transposed.numFrames, c.numFrames) << c.name;
        EXPECT_EQ(transposed.mel.size(), 128u * c.numFrames) << c.name;
        if (c.melLength == 0) {
            EXPECT_EQ(transposed.mel, std::vector<float>(128, 0.0f)) << c.name;
        }
        if (c.padding == Padding::center) {
            auto flat = mel.computeFlat(audio);
            EXPECT_EQ(flat.melLength, c.melLength) << c.name;
            EXPECT_EQ(flat.numFrames, c.numFrames) << c.name;
            // Padding frames are 0, not a logarithm.
            for (int j = 0; j < 128; ++j)
                for (int i = c.melLength; i < c.numFrames; ++i) {
                    EXPECT_EQ(flat.mel[j * c.numFrames + i], 0.0f);
                    EXPECT_EQ(transposed.mel[i * 128 + j], 0.0f);
                }
        }
    }
    auto mel = kSpeech.make();
    EXPECT_EQ(mel.compute(fx::noise(300, 2)).melLength, 1);
    EXPECT_EQ(mel.compute(fx::noise(300, 2)).mel.at(0).size(), 128u);
    EXPECT_EQ(mel.compute(fx::noise(200, 2)).melLength, 0);
    EXPECT_TRUE(mel.compute(fx::noise(200, 2)).mel.empty());
}

TEST(AudioMelSpectrogram, CentredFeaturesMatchTheDirectComputation) {
    // Noise keeps every band well above the floor; a tone adds a peak.
    auto audio = fx::noise(3200, 3, 0.3f);
    const auto tone = fx::sine(1234, 16000, 3200);
    for (std::size_t i = 0; i < audio.size(); ++i) audio[i] += tone[i];
    const float last = 0.4f;

    auto mel = kSpeech.make();
    auto flat = mel.computeFlat(audio, last);
    ASSERT_EQ(flat.melLength, 21);
    const Reference reference(kSpeech);
    const auto x = reference.prepare(audio, last, 256);
    for (int i = 0; i < flat.melLength; ++i) {
        const auto expected = reference.frame(x, i * 160L);
        for (int j = 0; j < 128; ++j) EXPECT_NEAR(flat.mel[j * flat.numFrames + i], expected[j], kTolerance) << i << "," << j;
    }

    // The transposed layout holds the very same numbers.
    auto transposed = mel.computeFlatTransposed(audio, last);
    ASSERT_EQ(transposed.melLength, flat.melLength);
    for (int i = 0; i < flat.melLength; ++i)
        for (int j = 0; j < 128; ++j) ASSERT_EQ(transposed.mel[i * 128 + j], flat.mel[j * flat.numFrames + i]);
}

TEST(AudioMelSpectrogram, PrePaddedClampedPeriodicFeaturesMatchTheDirectComputation) {
    const Config config = lsEend();
    auto mel = config.make();
    const auto audio = fx::noise(512 + 160 * 5, 4, 0.3f);
    auto result = mel.computeFlatTransposed(audio, 123.0f, Padding::prePadded);  // no pre-emphasis: the last sample is unused
    ASSERT_EQ(result.melLength, 6);
    const Reference reference(config);
    const auto x = reference.prepare(audio, 0, 0);
    for (int i = 0; i < 6; ++i) {
        const auto expected = reference.frame(x, i * 160L);
        for (int j = 0; j < 128; ++j) EXPECT_NEAR(result.mel[i * 128 + j], expected[j], kTolerance) << i << "," << j;
    }
}

TEST(AudioMelSpectrogram, FramesBeyondTheAudioHoldTheFloorsLogarithm) {
    struct Case {
        Config config;
        float expected;
    };
    for (const auto& c : {Case{kSpeech, -16.635532f}, Case{lsEend(), -23.02585f}}) {
        auto mel = c.config.make();
        auto result = mel.computeFlatTransposed(fx::noise(600, 5), 0, Padding::prePadded, 10);
        ASSERT_EQ(result.melLength, 10);
        // (600 - 512) / 160 + 1 = 1 frame of audio; frames 4 to 9 start beyond it.
        for (int i = 4; i < 10; ++i)
            for (int j = 0; j < 128; ++j) EXPECT_NEAR(result.mel[i * 128 + j], c.expected, 1e-5) << i;
        EXPECT_GT(result.mel[0], c.expected + 1);
    }
}

TEST(AudioMelSpectrogram, SimplePathWindowsEachFrameFromItsStart) {
    auto mel = kSpeech.make();
    const auto audio = fx::noise(1000, 6, 0.3f);
    auto result = mel.compute(audio);
    ASSERT_EQ(result.melLength, 4);  // (1000 - 400) / 160 + 1
    ASSERT_EQ(result.mel.size(), 1u);
    ASSERT_EQ(result.mel[0].size(), 128u);
    Config plain = kSpeech;
    plain.preemph = 0;
    const Reference reference(plain);
    std::vector<double> x(audio.begin(), audio.end());
    for (int i = 0; i < 4; ++i) {
        // The window sits at the frame's start: shift the centred reference back by its offset.
        const auto expected = reference.frame(x, i * 160L - 56);
        for (int j = 0; j < 128; ++j) EXPECT_NEAR(result.mel[0][j][i], expected[j], kTolerance) << i << "," << j;
    }
}

TEST(AudioMelSpectrogram, LengthsWithoutATransformGiveTheFloor) {
    Config config = kSpeech;
    config.nFFT = 400;  // not a power of two
    auto mel = config.make();
    auto result = mel.computeFlat(fx::noise(1600, 7));
    ASSERT_EQ(result.melLength, 11);
    for (float v : result.mel) EXPECT_NEAR(v, -16.635532f, 1e-5);
}

TEST(AudioMelSpectrogram, PowerSpectrumInPlaceUsesTheFrameScratch) {
    auto mel = kSpeech.make();
    auto frame = mel.frame();
    ASSERT_EQ(frame.size(), 512u);
    for (std::size_t i = 0; i < frame.size(); ++i) frame[i] = std::cos(2.0f * std::numbers::pi_v<float> * 8.0f * i / 512.0f);
    mel.computePowerSpectrumInPlace();
    ASSERT_EQ(mel.powerSpec().size(), 257u);
    EXPECT_NEAR(mel.powerSpec()[8], 256.0f * 256.0f, 1.0f);
    EXPECT_LT(mel.powerSpec()[9], 1e-4f);
    EXPECT_EQ(mel.computePowerSpectrum(std::vector<float>(frame.begin(), frame.end())),
              std::vector<float>(mel.powerSpec().begin(), mel.powerSpec().end()));
}

// A window longer than the transform once overflowed the frame on the heap and a hop of 0
// divided by zero; sizes and rates below 1 have no filterbank either, and sizes from a model's
// metadata could once ask for terabytes of filterbank.
TEST(AudioMelSpectrogram, ConfigurationsThatCannotWorkAreRefused) {
    const struct {
        const char* what;
        void (*change)(Config&);
        const char* message;
    } cases[] = {
        {"window past the transform", [](Config& c) { c.win = 600; }, "winLength 600 is longer than the transform (nFFT 512)"},
        {"no transform", [](Config& c) { c.nFFT = 0; }, "winLength 400 is longer than the transform (nFFT 0)"},
        {"hop of 0", [](Config& c) { c.hop = 0; }, "hopLength must be at least 1, not 0"},
        {"negative hop", [](Config& c) { c.hop = -160; }, "hopLength must be at least 1, not -160"},
        {"empty window", [](Config& c) { c.win = 0; }, "winLength must be at least 1, not 0"},
        {"no bands", [](Config& c) { c.nMels = 0; }, "nMels must be at least 1, not 0"},
        {"negative bands", [](Config& c) { c.nMels = -1; }, "nMels must be at least 1, not -1"},
        {"no sample rate", [](Config& c) { c.sampleRate = 0; }, "sampleRate must be at least 1, not 0"},
        {"a huge transform", [](Config& c) { c.nFFT = 1 << 20; }, "nFFT 1048576 is above the limit of 65536"},
        // 2^20 bands of 257 bins would be a gigabyte of weights, twice over.
        {"a huge filterbank", [](Config& c) { c.nMels = 1 << 20; },
         "nMels 1048576 makes a filterbank of 269484032 weights, above the limit of 4194304"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Config config = kSpeech;
        c.change(config);
        try {
            config.make();
            ADD_FAILURE() << "accepted";
        } catch (const std::invalid_argument& error) {
            EXPECT_EQ(std::string(error.what()), std::string("AudioMelSpectrogram: ") + c.message);
        }
    }
    // The edges that do work: a window as long as the transform, a hop of one sample.
    Config edge = kSpeech;
    edge.win = 512;
    edge.hop = 1;
    EXPECT_EQ(edge.make().computeFlat(fx::noise(600, 3)).melLength, 601);
}
