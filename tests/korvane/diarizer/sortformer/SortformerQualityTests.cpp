// The two-voice recording through the tiny program, streamed and whole, scored against its turns.
#include <gtest/gtest.h>

#include "SortformerFixtures.h"
#include "korvane/diarizer/DiarizerSpeaker.h"
#include "korvane/diarizer/DiarizerTimeline.h"
#include "korvane/diarizer/core/DiarizationDER.h"
#include "korvane/diarizer/sortformer/SortformerDiarizer.h"
#include "support/diarization/TwoVoices.h"

using namespace korvane;
namespace diarization = testsupport::diarization;

namespace {

std::vector<DERSpeakerSegment> hypothesis(const DiarizerTimeline& timeline) {
    std::vector<DERSpeakerSegment> segments;
    for (const auto& [index, speaker] : timeline.speakers()) {
        for (const auto& segment : speaker->finalizedSegments()) {
            segments.push_back({"slot" + std::to_string(index), segment.startTime(), segment.endTime()});
        }
    }
    return segments;
}

}  // namespace

TEST(SortformerQuality, TwoVoiceRecordingStreamedAndWhole) {
    const auto& recording = diarization::longConversation();
    const auto reference = diarization::referenceTurns(recording);

    SortformerDiarizer streamed;
    streamed.initialize(sortformertest::tinyModels());
    for (std::size_t at = 0; at < recording.samples.size(); at += 1600) {
        const std::size_t n = std::min<std::size_t>(1600, recording.samples.size() - at);
        streamed.process(std::span<const float>(recording.samples).subspan(at, n), std::nullopt);
    }
    streamed.finalizeSession();

    SortformerDiarizer whole;
    whole.initialize(sortformertest::tinyModels());
    whole.processComplete(recording.samples, std::nullopt, std::nullopt, true, {});

    for (const auto* diarizer : {&streamed, &whole}) {
        SCOPED_TRACE(diarizer == &streamed ? "streamed in 100 ms pieces" : "whole");
        const auto der = DiarizationDER::compute(reference, hypothesis(*diarizer->timeline()), 0.01, 0.5);
        EXPECT_LE(der.der, 0.2);
        EXPECT_EQ(der.mapping, (std::map<std::string, std::string>{{"slot0", "speaker0"}, {"slot1", "speaker1"}}));
    }
}
