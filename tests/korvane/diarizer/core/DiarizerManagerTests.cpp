#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <limits>
#include <set>

#include "korvane/diarizer/core/DiarizationDER.h"
#include "korvane/diarizer/core/DiarizerError.h"
#include "korvane/diarizer/core/DiarizerManager.h"
#include "platform/ml/FunctionModel.h"
#include "support/CapturingLog.h"
#include "support/TemporaryDirectory.h"
#include "support/ThrownError.h"
#include "support/diarization/DiarizationPrograms.h"
#include "support/diarization/TwoVoices.h"

using namespace korvane;
using testsupport::thrownError;
namespace diarization = testsupport::diarization;
namespace ml = platform::ml;

namespace {

constexpr std::size_t frames = 589;
using Activity = std::vector<std::array<int, 3>>;  // one row of three local speakers per frame

ml::FeatureDescription arrayFeature(const std::string& name, std::vector<std::size_t> shape) {
    return {name, ml::FeatureType::multiArray, false,
            ml::MultiArrayConstraint{ml::MultiArrayDataType::float32, {shape.begin(), shape.end()}, {}, {}}};
}

std::vector<float> floats(const ml::MultiArray& array) {
    std::vector<float> values(array.count());
    for (std::size_t i = 0; i < values.size(); ++i) values[i] = static_cast<float>(array.value(i));
    return values;
}

// Models that answer from scripts and remember what they were given: the segmentation model
// turns each call's activity (the last one repeats) into powerset scores; the embedding model
// hands out its embeddings in call order (the last one repeats).
struct ScriptedModels {
    std::deque<Activity> activities;
    std::deque<std::vector<float>> embeddings;
    std::vector<std::vector<float>> audioSeen;
    std::vector<std::vector<float>> masksSeen;  // row 0 of each mask input

    DiarizerModels models(double compilationDuration = 0) {
        DiarizerModels set;
        set.compilationDuration = compilationDuration;
        ml::ModelDescription segmentation{{arrayFeature("audio", {1, 1, 160000})}, {arrayFeature("segments", {1, frames, 7})}, {}, {}};
        set.segmentationModel =
            std::make_shared<ml::FunctionModel>(segmentation, [this](const ml::FeatureProvider& input, ml::ModelState*) {
                audioSeen.push_back(floats(input.multiArray("audio")));
                const Activity activity = activities.size() > 1 ? pop(activities) : activities.front();
                ml::MultiArray scores({1, frames, 7}, ml::MultiArrayDataType::float32);
                for (std::size_t f = 0; f < frames; ++f) scores.setValue(f * 7 + powersetClass(activity.at(f)), 1.0);
                return ml::DictionaryFeatureProvider(std::map<std::string, ml::FeatureValue>{{"segments", scores}});
            });
        ml::ModelDescription embedding{
            {arrayFeature("waveform", {3, 160000}), arrayFeature("mask", {3, frames})}, {arrayFeature("embedding", {1, 256})}, {}, {}};
        set.embeddingModel = std::make_shared<ml::FunctionModel>(embedding, [this](const ml::FeatureProvider& input, ml::ModelState*) {
            auto mask = floats(input.multiArray("mask"));
            masksSeen.emplace_back(mask.begin(), mask.begin() + frames);
            const auto values = embeddings.size() > 1 ? pop(embeddings) : embeddings.front();
            ml::MultiArray out({1, 256}, ml::MultiArrayDataType::float32);
            for (std::size_t i = 0; i < 256; ++i) out.setValue(i, values[i]);
            return ml::DictionaryFeatureProvider(std::map<std::string, ml::FeatureValue>{{"embedding", out}});
        });
        return set;
    }

    template <typename T>
    static T pop(std::deque<T>& queue) {
        T front = std::move(queue.front());
        queue.pop_front();
        return front;
    }

    static std::size_t powersetClass(const std::array<int, 3>& row) {
        static const std::map<std::array<int, 3>, std::size_t> classes = {{{0, 0, 0}, 0}, {{1, 0, 0}, 1}, {{0, 1, 0}, 2}, {{0, 0, 1}, 3},
                                                                          {{1, 1, 0}, 4}, {{1, 0, 1}, 5}, {{0, 1, 1}, 6}};
        return classes.at(row);
    }
};

// Local speaker `speaker` active over [first, end) frames.
void mark(Activity& activity, std::size_t speaker, std::size_t first, std::size_t end) {
    for (std::size_t f = first; f < end; ++f) activity[f][speaker] = 1;
}

std::vector<float> axis(std::size_t index, float length = 1) {
    std::vector<float> v(256, 0.0f);
    v[index] = length;
    return v;
}

std::vector<float> seconds(double duration) {
    return std::vector<float>(static_cast<std::size_t>(duration * 16000), 0.1f);
}

// Local speaker 0 speaks in every frame of every chunk.
std::unique_ptr<DiarizerManager> chunkedManager(ScriptedModels& script, float chunkDuration, float chunkOverlap) {
    Activity everyFrame(frames);
    mark(everyFrame, 0, 0, frames);
    script.activities = {everyFrame};
    script.embeddings = {axis(0)};
    DiarizerConfig config;
    config.chunkDuration = chunkDuration;
    config.chunkOverlap = chunkOverlap;
    auto manager = std::make_unique<DiarizerManager>(config);
    manager->initialize(script.models());
    return manager;
}

}  // namespace

TEST(DiarizerManager, ChunksOfTenSecondsWithTheLastOnePadded) {
    ScriptedModels script;
    Activity everyFrame(frames);
    mark(everyFrame, 0, 0, frames);
    script.activities = {everyFrame};
    script.embeddings = {axis(0, 3)};
    DiarizerManager manager;
    manager.initialize(script.models());
    std::vector<float> audio(400000);
    for (std::size_t i = 0; i < audio.size(); ++i) audio[i] = static_cast<float>(i / 160000 + 1);

    const auto result = manager.performCompleteDiarization(audio, 16000, 100);
    ASSERT_EQ(script.audioSeen.size(), 3u);
    const auto& last = script.audioSeen[2];
    EXPECT_EQ(std::count(last.begin(), last.begin() + 80000, 3.0f), 80000);
    EXPECT_EQ(std::count(last.begin() + 80000, last.end(), 0.0f), 80000);
    ASSERT_EQ(result.segments.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        const auto& segment = result.segments[i];
        EXPECT_EQ(segment.speakerId, "1");
        EXPECT_EQ(segment.startTimeSeconds, static_cast<float>(100.0 + 10.0 * static_cast<double>(i)));
        EXPECT_EQ(segment.endTimeSeconds, static_cast<float>(100.0 + 10.0 * static_cast<double>(i) + 589 * 0.016875));
        EXPECT_EQ(segment.embedding, axis(0, 3));     // as the extractor gave it
        EXPECT_FLOAT_EQ(segment.qualityScore, 0.3f);  // 589 / 589 × min(3 / 10, 1)
    }
    EXPECT_FALSE(result.speakerDatabase);
    EXPECT_FALSE(result.timings);
    EXPECT_EQ(manager.speakerManager().speakerCount(), 1u);
}

TEST(DiarizerManager, ChunkSettings) {
    struct Case {
        float duration, overlap;
        std::vector<float> offsets;  // of the chunks the segmentation model saw
    };
    for (const auto& c : std::vector<Case>{
             {10.4f, 0, {0, 10, 20}}, {10, 2, {0, 8, 16, 24}}, {5, 0.4f, {0, 5, 10, 15, 20}}, {10, 12, {}}, {0, -1, {0, 1, 2}}}) {
        ScriptedModels script;
        auto manager = chunkedManager(script, c.duration, c.overlap);
        const auto result = manager->performCompleteDiarization(seconds(c.duration == 0 ? 2.5 : 25));
        EXPECT_EQ(script.audioSeen.size(), c.offsets.size()) << c.duration << " " << c.overlap;
        std::vector<float> starts;
        for (const auto& s : result.segments) starts.push_back(s.startTimeSeconds);
        if (c.duration > 0) {
            EXPECT_EQ(starts, c.offsets) << c.duration << " " << c.overlap;
        }
    }

    struct Refusal {
        float duration, overlap;
        std::int64_t rate;
        const char* text;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (const auto& r : std::vector<Refusal>{
             {10, 0, 44100, "Processing failed: sampleRate 44100 is not supported; the audio must be 16000 Hz"},
             {10.5f, 0, 16000, "Processing failed: chunkDuration 10.5 is longer than the model's 10 s window"},
             {7.6f, 8.4f, 16000, "Processing failed: chunkOverlap 8.4 with chunkDuration 7.6 leaves a chunk step of zero samples"},
             {nan, 0, 16000, "Processing failed: chunkDuration and chunkOverlap must be finite"},
             {-1, -3, 16000, "Processing failed: chunkDuration -1.0 gives chunks of negative length"}}) {
        ScriptedModels script;
        auto manager = chunkedManager(script, r.duration, r.overlap);
        const auto error = thrownError<DiarizerError>([&] { manager->performCompleteDiarization(seconds(3), r.rate); });
        EXPECT_EQ(error.kind(), DiarizerError::Kind::processingFailed);
        EXPECT_EQ(error.description(), r.text);
        EXPECT_TRUE(script.audioSeen.empty());
    }
}

TEST(DiarizerManager, FrameRulesForLabelsMasksAndSegments) {
    ScriptedModels script;
    Activity activity(frames);
    mark(activity, 0, 0, 10);     // exactly the minimum activity: no label
    mark(activity, 1, 100, 159);  // 59 frames, 0.995625 s: too short for a segment
    mark(activity, 1, 200, 260);  // 60 frames: one segment
    mark(activity, 2, 230, 300);  // overlaps speaker 1 on frames 230-259
    script.activities = {activity};
    script.embeddings = {axis(0), axis(1, 20), axis(2, 5)};
    DiarizerManager manager;
    manager.initialize(script.models());
    const auto result = manager.performCompleteDiarization(seconds(10));

    // The frames where two speak are left out of both masks.
    ASSERT_EQ(script.masksSeen.size(), 3u);
    const auto& mask1 = script.masksSeen[1];
    const auto& mask2 = script.masksSeen[2];
    EXPECT_EQ(std::count(mask1.begin(), mask1.end(), 1.0f), 59 + 30);
    EXPECT_EQ(mask1[229], 1);
    EXPECT_EQ(mask1[230], 0);
    EXPECT_EQ(std::count(mask2.begin(), mask2.end(), 1.0f), 40);

    ASSERT_EQ(result.segments.size(), 2u);
    const auto& first = result.segments[0];
    EXPECT_EQ(first.speakerId, "1");
    EXPECT_EQ(first.startTimeSeconds, static_cast<float>(200 * 0.016875));
    EXPECT_EQ(first.endTimeSeconds, static_cast<float>(260 * 0.016875));
    EXPECT_FLOAT_EQ(first.qualityScore, 119.0f / 60.0f);  // activity 119 over 60 frames × min(20 / 10, 1)
    const auto& second = result.segments[1];
    EXPECT_EQ(second.speakerId, "2");
    EXPECT_EQ(second.startTimeSeconds, static_cast<float>(230 * 0.016875));
    EXPECT_FLOAT_EQ(second.qualityScore, 0.5f);  // 70 / 70 × 5 / 10
    EXPECT_EQ(manager.speakerManager().speakerIds(), (std::vector<std::string>{"1", "2"}));
    EXPECT_FLOAT_EQ(manager.speakerManager().getSpeaker("1")->duration, 119 * 0.016875f);
}

TEST(DiarizerManager, InvalidEmbeddingsAndShortSpeechGetNoLabel) {
    ScriptedModels script;
    Activity activity(frames);
    mark(activity, 0, 0, 100);
    mark(activity, 1, 200, 250);  // 0.84 s: too little speech for a new speaker
    script.activities = {activity};
    std::vector<float> broken = axis(0);
    broken[5] = std::numeric_limits<float>::quiet_NaN();
    script.embeddings = {broken, axis(1)};
    DiarizerManager manager;
    manager.initialize(script.models());
    EXPECT_TRUE(manager.performCompleteDiarization(seconds(10)).segments.empty());
    EXPECT_EQ(manager.speakerManager().speakerCount(), 0u);
}

TEST(DiarizerManager, DebugResultListsEveryKnownSpeakerAndTheTimings) {
    ScriptedModels script;
    Activity activity(frames);
    mark(activity, 0, 0, 300);
    script.activities = {activity};
    script.embeddings = {axis(0)};
    DiarizerConfig config;
    config.debugMode = true;
    auto ticks = std::make_shared<int>(0);
    DiarizerManager manager(config, [ticks] { return std::chrono::steady_clock::time_point(std::chrono::seconds((*ticks)++)); });
    manager.initialize(script.models(2.5));
    manager.initializeKnownSpeakers({Speaker({.id = "alice", .currentEmbedding = axis(9), .duration = 3, .isPermanent = true})});

    const auto result = manager.performCompleteDiarization(seconds(12));
    ASSERT_TRUE(result.speakerDatabase);
    EXPECT_EQ(result.speakerDatabase->size(), 2u);
    EXPECT_EQ(result.speakerDatabase->at("alice"), axis(9));
    EXPECT_EQ(result.speakerDatabase->at("1"), axis(0));
    ASSERT_TRUE(result.timings);
    // Two chunks, each reading the clock twice per stage; post-processing reads it twice.
    EXPECT_EQ(result.timings->modelCompilationSeconds(), 2.5);
    EXPECT_EQ(result.timings->audioLoadingSeconds(), 0);
    EXPECT_EQ(result.timings->segmentationSeconds(), 2);
    EXPECT_EQ(result.timings->embeddingExtractionSeconds(), 2);
    EXPECT_EQ(result.timings->speakerClusteringSeconds(), 2);
    EXPECT_EQ(result.timings->postProcessingSeconds(), 1);
}

TEST(DiarizerManager, LifecycleAndWholeStretchEmbedding) {
    testsupport::CapturingLog log;
    DiarizerConfig config;
    config.clusteringThreshold = 0.5f;
    DiarizerManager manager(config);
    EXPECT_EQ(manager.speakerManager().speakerThreshold, 1.2f * 0.5f);
    EXPECT_EQ(manager.speakerManager().embeddingThreshold, 0.8f * 0.5f);
    EXPECT_EQ(DiarizerManager().speakerManager().speakerThreshold, 1.2f * 0.7f);
    EXPECT_FALSE(manager.isAvailable());
    EXPECT_EQ(thrownError<DiarizerError>([&] { manager.performCompleteDiarization(seconds(1)); }).kind(),
              DiarizerError::Kind::notInitialized);
    EXPECT_EQ(thrownError<DiarizerError>([&] { manager.extractSpeakerEmbedding(seconds(1)); }).kind(), DiarizerError::Kind::notInitialized);

    ScriptedModels script;
    script.activities = {Activity(frames)};
    script.embeddings = {axis(4, 7)};
    manager.initialize(script.models());
    EXPECT_TRUE(manager.isAvailable());
    EXPECT_TRUE(manager.segmentationModel());
    EXPECT_TRUE(log.contains("Initializing diarization system"));
    EXPECT_TRUE(log.contains("EmbeddingExtractor initialized with embedding model"));
    EXPECT_EQ(manager.extractSpeakerEmbedding(seconds(3)), axis(4, 7));
    ASSERT_EQ(script.masksSeen.size(), 1u);
    EXPECT_EQ(script.masksSeen[0], std::vector<float>(frames, 1.0f));

    manager.cleanup();
    EXPECT_TRUE(log.contains("Diarization resources cleaned up"));
    EXPECT_FALSE(manager.isAvailable());
    EXPECT_TRUE(manager.embeddingExtractor());
    EXPECT_EQ(thrownError<DiarizerError>([&] { manager.performCompleteDiarization(seconds(1)); }).kind(),
              DiarizerError::Kind::notInitialized);

    // A set without its models once ran into a null model.
    for (const auto& missing : {&DiarizerModels::segmentationModel, &DiarizerModels::embeddingModel}) {
        DiarizerModels partial = script.models();
        partial.*missing = nullptr;
        manager.initialize(partial);
        EXPECT_FALSE(manager.isAvailable());
        EXPECT_EQ(thrownError<DiarizerError>([&] { manager.performCompleteDiarization(seconds(1)); }).kind(),
                  DiarizerError::Kind::notInitialized);
        EXPECT_EQ(thrownError<DiarizerError>([&] { manager.extractSpeakerEmbedding(seconds(1)); }).kind(),
                  DiarizerError::Kind::notInitialized);
    }

    // A segmentation model whose output shape leaves the frame count open.
    DiarizerModels open = script.models();
    ml::ModelDescription description{{arrayFeature("audio", {1, 1, 160000})}, {}, {}, {}};
    description.outputs.push_back({"segments", ml::FeatureType::multiArray, false,
                                   ml::MultiArrayConstraint{ml::MultiArrayDataType::float32, {1, std::nullopt, 7}, {}, {}}});
    open.segmentationModel =
        std::make_shared<ml::FunctionModel>(description, [](const auto&, auto*) { return ml::DictionaryFeatureProvider(); });
    manager.initialize(open);
    const auto error = thrownError<DiarizerError>([&] { manager.extractSpeakerEmbedding(seconds(1)); });
    EXPECT_EQ(error.description(), "Processing failed: Cannot determine segmentation frame count from model output shape");
}

TEST(DiarizerManager, TwoVoiceRecordingEndToEnd) {
    testsupport::TemporaryDirectory folder;
    DiarizerModels models;
    models.segmentationModel = diarization::segmentationProgram().load(folder.path() / "segmentation");
    models.embeddingModel = diarization::embeddingProgram().load(folder.path() / "embedding");
    DiarizerManager manager;
    manager.initialize(models);
    const auto& recording = diarization::longConversation();
    ASSERT_GT(recording.samples.size(), 20u * 16000);

    std::vector<std::string> firstRunIds;
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(testing::Message() << "run " << run);
        const auto result = manager.performCompleteDiarization(recording.samples);
        std::vector<DERSpeakerSegment> hypothesis;
        std::set<std::string> ids;
        std::set<int> chunks;
        for (const auto& segment : result.segments) {
            hypothesis.push_back({segment.speakerId, segment.startTimeSeconds, segment.endTimeSeconds});
            ids.insert(segment.speakerId);
            chunks.insert(static_cast<int>(segment.startTimeSeconds / 10));
        }
        EXPECT_EQ(ids, (std::set<std::string>{"1", "2"}));
        EXPECT_EQ(chunks, (std::set<int>{0, 1, 2}));
        EXPECT_EQ(manager.speakerManager().speakerCount(), 2u);
        const auto der = DiarizationDER::compute(diarization::referenceTurns(recording), hypothesis, 0.01, 0.5);
        EXPECT_LE(der.der, 0.2);
        EXPECT_EQ(der.mapping, (std::map<std::string, std::string>{{"1", "speaker0"}, {"2", "speaker1"}}));
    }
}
