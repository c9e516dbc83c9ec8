#include <gtest/gtest.h>

#include "RecordingModel.h"
#include "korvane/diarizer/core/DiarizerError.h"
#include "korvane/diarizer/core/SegmentationProcessor.h"
#include "support/TemporaryDirectory.h"
#include "support/ThrownError.h"
#include "support/diarization/DiarizationPrograms.h"
#include "support/diarization/TwoVoices.h"

using namespace korvane;
using diarizertests::RecordingModel;
using testsupport::thrownError;
namespace diarization = testsupport::diarization;

namespace {

platform::ml::MultiArray scores(std::vector<std::size_t> shape, double value = 0) {
    platform::ml::MultiArray array(std::move(shape), platform::ml::MultiArrayDataType::float32);
    for (std::size_t i = 0; i < array.count(); ++i) array.setValue(i, value);
    return array;
}

RecordingModel segmentation(platform::ml::MultiArray output, const std::string& name = "segments") {
    return RecordingModel({{"audio", {1, 1, 160000}}}, {{name, output}});
}

}  // namespace

TEST(SegmentationProcessor, PowersetConversion) {
    struct Case {
        std::vector<float> row;
        std::vector<float> speakers;
    };
    const Case cases[] = {
        {{0, 0, 0, 0, 5, 0, 0}, {1, 1, 0}}, {{9, 0, 0, 0, 5, 0, 0}, {0, 0, 0}}, {{0, 0, 0, 0, 0, 0, 1}, {0, 1, 1}},
        {{0, 0, 3, 0, 0, 3, 0}, {0, 1, 0}},  // a tie goes to the lower class
        {{0, 2, 0, 0, 0, 0, 0}, {1, 0, 0}}, {{0, 0, 0, 1, 0, 0, 0}, {0, 0, 1}}, {{-1, -1, -1, -1, -1, 0, -1}, {1, 0, 1}},
    };
    SegmentationProcessor::Activity input(2);
    for (const auto& c : cases) {
        input[0].push_back(c.row);
        input[1].push_back(c.row);
    }
    const auto result = SegmentationProcessor::powersetConversion(input);
    ASSERT_EQ(result.size(), 2u);
    for (std::size_t f = 0; f < std::size(cases); ++f) {
        EXPECT_EQ(result[0][f], cases[f].speakers) << f;
        EXPECT_EQ(result[1][f], cases[f].speakers) << f;
    }
    EXPECT_TRUE(SegmentationProcessor::powersetConversion({}).empty());
}

TEST(SegmentationProcessor, AudioIsPaddedOrCutToTheChunk) {
    auto output = scores({1, 3, 7});
    output.setValue(7 + 4, 1);  // frame 1: class 4
    auto model = segmentation(output);
    std::vector<float> audio(48000, 0.25f);
    const auto result = SegmentationProcessor().getSegments(audio, *model.model, 160000);
    const auto& fed = model.calls->at(0).at("audio");
    EXPECT_EQ(std::count(fed.begin(), fed.begin() + 48000, 0.25), 48000);
    EXPECT_EQ(std::count(fed.begin() + 48000, fed.end(), 0.0), 112000);
    EXPECT_EQ(result.segments, (SegmentationProcessor::Activity{{{0, 0, 0}, {1, 1, 0}, {0, 0, 0}}}));
    EXPECT_TRUE(result.featureProvider.featureValue("segments"));

    std::vector<float> longer(170000, 0.5f);
    longer[159999] = 0.75f;
    SegmentationProcessor().getSegments(longer, *model.model, 160000);
    EXPECT_EQ(model.calls->at(1).at("audio").back(), 0.75);
}

TEST(SegmentationProcessor, ScoresAreReadInLogicalOrderWhateverTheirLayout) {
    // Frames whose best classes are 6, 4 and 0.
    const std::vector<std::size_t> best = {6, 4, 0};
    const auto fill = [&](platform::ml::MultiArray array) {
        for (std::size_t f = 0; f < best.size(); ++f) array.setValue(f * 7 + best[f], 1);
        return array;
    };
    const platform::ml::MultiArray padded({1, 3, 8}, platform::ml::MultiArrayDataType::float32);
    const std::pair<const char*, platform::ml::MultiArray> layouts[] = {
        {"dense floats", fill(scores({1, 3, 7}))},
        {"doubles", fill(platform::ml::MultiArray({1, 3, 7}, platform::ml::MultiArrayDataType::float64))},
        {"padded rows", fill(padded.view(0, {1, 3, 7}, {24, 8, 1}))},
    };
    for (const auto& [name, output] : layouts) {
        SCOPED_TRACE(name);
        auto model = segmentation(output);
        const auto result = SegmentationProcessor().getSegments(std::vector<float>(10), *model.model, 160000);
        EXPECT_EQ(result.segments, (SegmentationProcessor::Activity{{{0, 1, 1}, {1, 1, 0}, {0, 0, 0}}}));
    }
}

TEST(SegmentationProcessor, OutputsAreCheckedBeforeTheyAreRead) {
    const std::pair<RecordingModel, std::string> cases[] = {
        {segmentation(scores({1, 3, 7}), "scores"), "Processing failed: Missing segments output from segmentation model"},
        {segmentation(scores({1, 3, 5})), "Processing failed: Unexpected segments output shape [1, 3, 5]"},
        {segmentation(scores({1, 0, 7})), "Processing failed: Unexpected segments output shape [1, 0, 7]"},
        {segmentation(scores({21})), "Processing failed: Unexpected segments output shape [21]"},
    };
    for (const auto& [recording, text] : cases) {
        const RecordingModel& model = recording;  // clang 14 cannot capture a structured binding
        auto error = thrownError<DiarizerError>([&] { SegmentationProcessor().getSegments(std::vector<float>(10), *model.model, 160000); });
        EXPECT_EQ(error.kind(), DiarizerError::Kind::processingFailed);
        EXPECT_EQ(error.description(), text);
    }
}

TEST(SegmentationProcessor, TinyProgramFindsWhoSpeaksWhen) {
    testsupport::TemporaryDirectory folder;
    auto model = diarization::segmentationProgram().load(folder.path());
    const auto& recording = diarization::conversation();
    const auto result = SegmentationProcessor().getSegments(recording.samples, *model, 160000);
    const auto& frames = result.segments.at(0);
    ASSERT_EQ(frames.size(), diarization::frames);
    auto frameOf = [](double seconds) { return static_cast<std::size_t>(seconds * 16000 / diarization::frameStep); };
    for (const auto& turn : recording.turns) {
        std::size_t own = 0, other = 0, total = 0;
        for (std::size_t f = frameOf(turn.start()); f < std::min(frameOf(turn.end()), frames.size()); ++f, ++total) {
            own += frames[f][static_cast<std::size_t>(turn.speaker)] == 1;
            other += frames[f][static_cast<std::size_t>(1 - turn.speaker)] == 1;
        }
        EXPECT_GT(own, total * 6 / 10) << turn.start();
        EXPECT_LT(other, total * 2 / 10) << turn.start();
    }
    // The pauses between turns are silence.
    for (std::size_t i = 1; i < recording.turns.size(); ++i) {
        for (std::size_t f = frameOf(recording.turns[i - 1].end()) + 5; f + 4 < frameOf(recording.turns[i].start()); ++f) {
            EXPECT_EQ(frames[f], (std::vector<float>{0, 0, 0})) << f;
        }
    }
}
