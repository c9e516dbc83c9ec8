#include <gtest/gtest.h>

#include <limits>

#include "ScriptedDetector.h"
#include "korvane/vad/VadManager.h"
#include "support/TemporaryDirectory.h"
#include "support/diarization/DiarizationPrograms.h"
#include "support/diarization/TwoVoices.h"

using namespace korvane;
namespace diarization = testsupport::diarization;

namespace {

using Pairs = std::vector<std::pair<std::int64_t, std::int64_t>>;

Pairs segmentSamples(const std::vector<float>& probabilities, std::int64_t total, const VadSegmentationConfig& config = {}) {
    static vadtests::ScriptedDetector unused({});
    VadManager vad(VadConfig::defaultConfig(), unused.model);
    std::vector<VadResult> results;
    for (float p : probabilities) results.push_back(VadResult{p, false, 0, VadState::initial()});
    Pairs pairs;
    for (const auto& s : vad.segmentSpeech(results, total, config)) pairs.emplace_back(s.startSample(16000), s.endSample(16000));
    return pairs;
}

std::int64_t windows(int count) {
    return static_cast<std::int64_t>(count) * 4096;
}

VadSegmentationConfig with(void (*change)(VadSegmentationConfig&)) {
    VadSegmentationConfig config;
    change(config);
    return config;
}

}  // namespace

TEST(VadSegmentation, Rules) {
    struct Case {
        const char* name;
        std::vector<float> probabilities;
        std::int64_t total;
        VadSegmentationConfig config;
        Pairs expected;
    };
    const auto infinite = with([](auto& c) { c.maxSpeechDuration = std::numeric_limits<double>::infinity(); });
    const auto wide = with([](auto& c) {
        c.minSilenceDuration = 0;
        c.speechPadding = 0.3;
    });
    const auto latest = with([](auto& c) { c.useMaxPossibleSilenceAtMaxSpeech = false; });
    const auto explicitNegative = with([](auto& c) { c.negativeThreshold = 0.4f; });
    const Case cases[] = {
        {"all quiet", vadtests::runs({{0.5f, 10}}), windows(10), {}, {}},
        {"speech of the minimum length", vadtests::runs({{0.9f, 1}}), 2400, {}, {{0, 2400}}},
        {"speech below the minimum length", vadtests::runs({{0.9f, 1}}), 2399, {}, {}},
        {"speech as long as the maximum", vadtests::runs({{0.9f, 53}}), 216704, {}, {{0, 216704}}},
        {"one window then silence", vadtests::runs({{0.1f, 2}, {0.9f, 1}, {0.1f, 7}}), windows(10), {}, {{6592, 13888}}},
        {"speech opening at the last window", vadtests::runs({{0.1f, 2}, {0.9f, 1}}), windows(2) + 2400, {}, {{6592, 10592}}},
        {"too short at the last window", vadtests::runs({{0.1f, 2}, {0.9f, 1}}), windows(2) + 2399, {}, {}},
        {"between the thresholds", vadtests::runs({{0.9f, 1}, {0.8f, 5}, {0.1f, 4}}), windows(10), {}, {{0, 26176}}},
        {"between the thresholds never opens", vadtests::runs({{0.8f, 10}}), windows(10), {}, {}},
        {"close pairs share a short gap",
         vadtests::runs({{0.9f, 1}, {0.1f, 1}, {0.9f, 1}, {0.1f, 3}}),
         windows(6),
         wide,
         {{0, 6144}, {6144, 17088}}},
        {"default padding",
         vadtests::runs({{0.9f, 1}, {0.1f, 1}, {0.9f, 1}, {0.1f, 3}}),
         windows(6),
         with([](auto& c) { c.minSilenceDuration = 0; }),
         {{0, 5696}, {6592, 13888}}},
        {"continuous speech is cut at the window", vadtests::runs({{0.9f, 70}}), windows(70), {}, {{0, 218688}, {219584, 286720}}},
        {"no maximum", vadtests::runs({{0.9f, 70}}), windows(70), infinite, {{0, 286720}}},
        {"split at the quiet pause",
         vadtests::runs({{0.9f, 10}, {0.2f, 2}, {0.9f, 18}, {0.5f, 3}, {0.9f, 28}}),
         windows(61),
         {},
         {{0, 42560}, {47552, 249856}}},
        {"split at the longest pause",
         vadtests::runs({{0.9f, 10}, {0.5f, 3}, {0.9f, 17}, {0.5f, 2}, {0.9f, 29}}),
         windows(61),
         {},
         {{0, 42560}, {51648, 249856}}},
        {"split at the latest pause",
         vadtests::runs({{0.9f, 10}, {0.5f, 3}, {0.9f, 17}, {0.5f, 2}, {0.9f, 29}}),
         windows(61),
         latest,
         {{0, 124480}, {129472, 249856}}},
        {"split as the speech falls silent",
         vadtests::runs({{0.9f, 10}, {0.2f, 2}, {0.9f, 41}, {0.1f, 7}}),
         windows(60),
         {},
         {{0, 42560}, {47552, 218688}}},
        {"explicit negative threshold", vadtests::runs({{0.6f, 1}, {0.5f, 3}, {0.3f, 4}}), windows(8), explicitNegative, {{0, 17984}}},
    };
    for (const auto& c : cases) EXPECT_EQ(segmentSamples(c.probabilities, c.total, c.config), c.expected) << c.name;
}

TEST(VadSegmentation, EmptyInputsAndRefusedSettings) {
    EXPECT_TRUE(segmentSamples({}, 1000).empty());
    EXPECT_TRUE(segmentSamples({0.9f}, 0).empty());
    VadSegmentationConfig bad;
    bad.minSilenceDuration = std::numeric_limits<double>::quiet_NaN();
    EXPECT_THROW(segmentSamples({0.9f}, 4096, bad), std::invalid_argument);
    bad = {};
    bad.speechPadding = 1e300;
    EXPECT_THROW(segmentSamples({0.9f}, 4096, bad), std::invalid_argument);
}

TEST(VadSegmentation, SpokenTurnsWithPauses) {
    testsupport::TemporaryDirectory folder;
    VadManager vad(VadConfig::defaultConfig(), diarization::vadProgram().load(folder.path()));
    const auto& recording = diarization::conversation();
    const auto segments = vad.segmentSpeech(recording.samples, VadSegmentationConfig::defaultConfig());
    ASSERT_EQ(segments.size(), recording.turns.size());
    for (std::size_t i = 0; i < segments.size(); ++i) {
        // Within a window and the padding of the spoken turn.
        EXPECT_NEAR(segments[i].startTime, recording.turns[i].start(), 0.4) << i;
        EXPECT_NEAR(segments[i].endTime, recording.turns[i].end(), 0.4) << i;
    }
    const auto slices = vad.segmentSpeechAudio(recording.samples, VadSegmentationConfig::defaultConfig());
    ASSERT_EQ(slices.size(), segments.size());
    for (std::size_t i = 0; i < slices.size(); ++i) {
        const auto start = static_cast<std::size_t>(segments[i].startSample(16000));
        EXPECT_EQ(slices[i].size(), static_cast<std::size_t>(segments[i].sampleCount(16000)));
        EXPECT_TRUE(std::equal(slices[i].begin(), slices[i].end(), recording.samples.begin() + static_cast<std::ptrdiff_t>(start)));
    }
}
