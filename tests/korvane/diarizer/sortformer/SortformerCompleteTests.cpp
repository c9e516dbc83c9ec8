#include <gtest/gtest.h>

#include <fstream>

#include "SortformerFixtures.h"
#include "korvane/diarizer/DiarizerSpeaker.h"
#include "korvane/diarizer/DiarizerTimeline.h"
#include "korvane/diarizer/sortformer/SortformerDiarizer.h"
#include "korvane/shared/AudioWAV.h"
#include "support/CapturingLog.h"
#include "support/TemporaryDirectory.h"
#include "support/diarization/TwoVoices.h"

using namespace korvane;
namespace diarization = testsupport::diarization;

namespace {

struct Progress {
    std::int64_t processed, total, chunks;
    bool operator==(const Progress&) const = default;
};

std::vector<float> joined(std::initializer_list<std::vector<float>> parts) {
    std::vector<float> samples;
    for (const auto& part : parts) samples.insert(samples.end(), part.begin(), part.end());
    return samples;
}

const std::vector<float>& lowVoice() {
    return diarization::utterance(0, "I never knew he owned a yellow van");
}
const std::vector<float>& highVoice() {
    return diarization::utterance(1, "we were away all morning in the valley");
}

std::map<std::int64_t, std::optional<std::string>> names(const DiarizerTimeline& timeline) {
    std::map<std::int64_t, std::optional<std::string>> result;
    for (const auto& [index, speaker] : timeline.speakers()) result[index] = speaker->name();
    return result;
}

class SortformerCompleteTest : public ::testing::Test {
protected:
    SortformerCompleteTest() { diarizer.initialize(sortformertest::tinyModels()); }
    SortformerDiarizer diarizer;
};

}  // namespace

TEST_F(SortformerCompleteTest, TenSecondsReportProgressPerChunk) {
    const auto audio = joined({lowVoice(), highVoice(), std::vector<float>(160000 - lowVoice().size() - highVoice().size(), 0.0f)});
    ASSERT_EQ(audio.size(), 160000u);
    std::vector<Progress> progress;
    const auto timeline = diarizer.processComplete(audio, std::nullopt, std::nullopt, false, [&](auto processed, auto total, auto chunks) {
        progress.push_back({processed, total, chunks});
    });
    EXPECT_EQ(timeline, diarizer.timeline());
    ASSERT_EQ(progress.size(), 19u);
    EXPECT_EQ(progress.front(), (Progress{7680, 160000, 1}));
    EXPECT_EQ(progress.back(), (Progress{19 * 48 * 160, 160000, 19}));
    EXPECT_EQ(diarizer.numFramesProcessed(), 121);
    EXPECT_EQ(timeline->numFinalizedFrames(), 114);
    EXPECT_EQ(timeline->numTentativeFrames(), 7);
    EXPECT_EQ(names(*timeline).size(), 2u);

    diarizer.processComplete(audio, std::nullopt, std::nullopt, true, {});
    EXPECT_EQ(timeline->numFinalizedFrames(), 121);
    EXPECT_EQ(timeline->numTentativeFrames(), 0);

    // Too little audio for one chunk with its right context: no progress and no predictions.
    progress.clear();
    diarizer.processComplete(std::vector<float>(audio.begin(), audio.begin() + 16367), std::nullopt, std::nullopt, true,
                             [&](auto processed, auto total, auto chunks) {
                                 progress.push_back({processed, total, chunks});
                             });
    EXPECT_TRUE(progress.empty());
    EXPECT_EQ(timeline->numFrames(), 0);
    EXPECT_EQ(diarizer.numFramesProcessed(), 0);
}

TEST_F(SortformerCompleteTest, AudioFilesAreDecodedAndConverted) {
    testsupport::TemporaryDirectory folder;
    const auto bytes = AudioWAV::data(joined({lowVoice(), std::vector<float>(160000 - lowVoice().size(), 0.0f)}), 16000);
    std::ofstream(folder / "clip.wav", std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    diarizer.processComplete(folder / "clip.wav", std::nullopt, true, {});
    EXPECT_EQ(diarizer.numFramesProcessed(), 121);
    EXPECT_EQ(names(*diarizer.timeline()).count(0), 1u);
    EXPECT_ANY_THROW(diarizer.processComplete(folder / "missing.wav", std::nullopt, true, {}));
    EXPECT_EQ(diarizer.numFramesProcessed(), 121);
}

TEST(SortformerComplete, DebugLineOnlyInDebugMode) {
    for (const bool debug : {true, false}) {
        auto config = SortformerConfig::defaultConfig();
        config.debugMode = debug;
        SortformerDiarizer diarizer(config);
        diarizer.initialize(sortformertest::tinyModels());
        testing::internal::CaptureStdout();
        diarizer.processComplete(sortformertest::tone(10), std::nullopt, std::nullopt, true, {});
        EXPECT_EQ(testing::internal::GetCapturedStdout(),
                  debug ? "[DEBUG] Phase 2 complete: diarizerChunks=19, totalProbs=484, totalFrames=121\n" : "");
    }
}

TEST_F(SortformerCompleteTest, EnrollmentNamesTheSpeakerThatSpokeMost) {
    testsupport::CapturingLog log;
    // A clip mostly in the high voice, with a little of the low one, which is not kept.
    const auto clip = joined({highVoice(), std::vector<float>(8000, 0.0f), diarization::utterance(0, "ready when you are")});
    const auto speaker = diarizer.enrollSpeaker(clip, std::nullopt, "Bo", false);
    ASSERT_TRUE(speaker);
    EXPECT_EQ(speaker->name(), "Bo");
    EXPECT_EQ(speaker->index(), 1);
    EXPECT_EQ(names(*diarizer.timeline()), (std::map<std::int64_t, std::optional<std::string>>{{1, "Bo"}}));
    EXPECT_FALSE(diarizer.timeline()->hasSegments());
    EXPECT_EQ(diarizer.timeline()->numFrames(), 0);
    EXPECT_EQ(diarizer.numFramesProcessed(), 0);
    const auto state = diarizer.state();
    EXPECT_GT(state.fifoLength, 0);
    char seconds[16];
    std::snprintf(seconds, sizeof seconds, "%.1f", static_cast<double>(clip.size()) / 16000);
    EXPECT_TRUE(log.contains("Enrolled speaker named 'Bo' with " + std::to_string(clip.size()) + " samples (" + seconds +
                             "s), spkcache=" + std::to_string(state.spkcacheLength) + ", fifo=" + std::to_string(state.fifoLength)));

    // The next stream keeps the enrolled speaker and finds the voice in its slot.
    const auto timeline = diarizer.processComplete(joined({lowVoice(), highVoice()}), std::nullopt, std::nullopt, true, {});
    EXPECT_EQ(names(*timeline), (std::map<std::int64_t, std::optional<std::string>>{{0, std::nullopt}, {1, "Bo"}}));
    EXPECT_FALSE(timeline->speakers().at(1)->finalizedSegments().empty());
}

TEST_F(SortformerCompleteTest, EnrollmentThatMeetsANamedSpeaker) {
    ASSERT_TRUE(diarizer.enrollSpeaker(highVoice(), std::nullopt, "Bo", false));
    testsupport::CapturingLog log;
    EXPECT_FALSE(diarizer.enrollSpeaker(highVoice(), std::nullopt, "Cy", false));
    EXPECT_TRUE(
        log.contains("Failed to enroll speaker named 'Cy': diarizer matched existing speaker 'Bo' at index 1 and "
                     "overwritingAssignedSpeakerName=false"));
    EXPECT_EQ(names(*diarizer.timeline()), (std::map<std::int64_t, std::optional<std::string>>{{1, "Bo"}}));
    EXPECT_EQ(diarizer.numFramesProcessed(), 0);

    const auto renamed = diarizer.enrollSpeaker(highVoice(), std::nullopt, "Cy", true);
    ASSERT_TRUE(renamed);
    EXPECT_EQ(renamed->name(), "Cy");
    EXPECT_TRUE(log.contains("Newly-enrolled speaker named 'Cy' will overwrite the old one named Bo at index 1"));

    // Without a name the slot's speaker is enrolled nameless.
    const auto nameless = diarizer.enrollSpeaker(lowVoice(), std::nullopt, std::nullopt, false);
    ASSERT_TRUE(nameless);
    EXPECT_EQ(nameless->name(), std::nullopt);
    EXPECT_TRUE(log.contains("Enrolled speaker (no name) with "));
}

TEST_F(SortformerCompleteTest, EnrollmentWithoutUsableSpeech) {
    testsupport::CapturingLog log;
    SortformerDiarizer unloaded;
    EXPECT_FALSE(unloaded.enrollSpeaker({}, std::nullopt, "A", false));
    EXPECT_TRUE(log.contains("Failed to enroll speaker named 'A' because no speech detected"));
    EXPECT_FALSE(diarizer.enrollSpeaker({}, std::nullopt, std::nullopt, false));
    EXPECT_TRUE(log.contains("Failed to enroll speaker (no name) because no speech detected"));

    // Too short: the clip is dropped rather than left to start the next stream.
    log.clear();
    EXPECT_FALSE(diarizer.enrollSpeaker(sortformertest::tone(0.5), std::nullopt, "A", false));
    EXPECT_TRUE(
        log.contains("Failed to enroll speaker named 'A': not enough audio was provided. Please provide at least 1.04 seconds of speech."));
    diarizer.addAudio(sortformertest::tone(1.0));
    EXPECT_FALSE(diarizer.process());

    auto high = SortformerConfig::highContextV2();
    SortformerDiarizer wide(high);
    wide.initialize(SortformerModels(high, sortformertest::loadedProgram(), 0));
    EXPECT_FALSE(wide.enrollSpeaker(sortformertest::tone(0.5), std::nullopt, "A", false));
    EXPECT_TRUE(log.contains("Please provide at least 30.40 seconds of speech."));

    // Silence: nobody speaks, and nothing of the clip stays in the timeline.
    log.clear();
    EXPECT_FALSE(diarizer.enrollSpeaker(std::vector<float>(32000, 0.0f), std::nullopt, "A", false));
    EXPECT_TRUE(log.contains("Failed to enroll speaker named 'A' because no speech detected"));
    EXPECT_TRUE(diarizer.timeline()->speakers().empty());
    EXPECT_EQ(diarizer.numFramesProcessed(), 0);
}

TEST_F(SortformerCompleteTest, WholeRecordingsKeepAnEnrollmentOnlyWhenNothingWasStreamed) {
    const auto shortClip = sortformertest::tone(0.5);  // no chunk: the state stays as it was
    const auto enroll = [&] { ASSERT_TRUE(diarizer.enrollSpeaker(highVoice(), std::nullopt, "Bo", false)); };
    const auto primed = [&] { return diarizer.state().fifoLength > 0; };

    enroll();
    diarizer.processComplete(shortClip, std::nullopt, std::nullopt, true, {});
    EXPECT_TRUE(primed());
    EXPECT_EQ(names(*diarizer.timeline()), (std::map<std::int64_t, std::optional<std::string>>{{1, "Bo"}}));

    diarizer.reset();
    enroll();
    diarizer.addAudio(shortClip);
    diarizer.processComplete(shortClip, std::nullopt, std::nullopt, true, {});
    EXPECT_FALSE(primed());
    EXPECT_TRUE(diarizer.timeline()->speakers().empty());

    diarizer.reset();
    enroll();
    diarizer.processComplete(shortClip, std::nullopt, false, true, {});
    EXPECT_FALSE(primed());
    EXPECT_TRUE(diarizer.timeline()->speakers().empty());
}
