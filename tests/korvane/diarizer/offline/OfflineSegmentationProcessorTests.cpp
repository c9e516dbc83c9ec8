#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <mutex>
#include <numeric>

#include "OfflineFixtures.h"
#include "korvane/diarizer/offline/core/OfflineDiarizationError.h"
#include "korvane/diarizer/offline/segmentation/OfflineSegmentationProcessor.h"
#include "korvane/shared/ANEMemoryOptimizer.h"
#include "korvane/shared/AudioSampleSource.h"
#include "platform/concurrency/Cancellation.h"
#include "platform/log/Log.h"
#include "platform/ml/ModelError.h"
#include "support/CapturingLog.h"
#include "support/TemporaryDirectory.h"
#include "support/ThrownError.h"

using korvane::ArrayAudioSampleSource;
using korvane::OfflineDiarizationError;
using korvane::OfflineSegmentationProcessor;
using korvane::SegmentationChunk;
using korvane::SegmentationChunkContinuation;
using korvane::SegmentationOutput;
using offlinetests::ramp;
using platform::ml::FeatureType;
using platform::ml::FeatureValue;
using platform::ml::MultiArray;
using testsupport::thrownError;
using Rows = std::vector<std::vector<float>>;

namespace {

const float minusInfinity = -std::numeric_limits<float>::infinity();

// [windows, frames, classes] holding the same frame rows for every window.
MultiArray tiled(std::size_t windows, const Rows& rows) {
    const std::size_t classes = rows.empty() ? 0 : rows[0].size();
    MultiArray array({windows, rows.size(), classes}, platform::ml::MultiArrayDataType::float32);
    std::size_t i = 0;
    for (std::size_t w = 0; w < windows; ++w) {
        for (const auto& row : rows) {
            for (float x : row) array.setValue(i++, x);
        }
    }
    return array;
}

// A scripted segmentation model with windows of W samples: records every call's input (values
// and the array itself) and answers through `respond` (by default `rows` for every window).
struct ScriptedSegmentation {
    using Respond = std::function<std::map<std::string, FeatureValue>(const MultiArray& audio, int call)>;

    explicit ScriptedSegmentation(std::size_t W, Respond respond = {},
                                  std::vector<std::pair<std::string, FeatureType>> outputs = {{"log_probs", FeatureType::multiArray}})
        : respond(std::move(respond)) {
        model = offlinetests::scriptedModel({{"audio", offlinetests::constraint({std::nullopt, 1, W}, {{1, 32}, {1, 1}, {W, W}})}},
                                            std::move(outputs), [this](const platform::ml::FeatureProvider& input) {
                                                const MultiArray audio = input.multiArray("audio");
                                                int call;
                                                {
                                                    std::lock_guard lock(mutex);
                                                    call = static_cast<int>(inputs.size());
                                                    inputs.push_back(audio);
                                                    values.push_back(testsupport::elements(audio));
                                                }
                                                if (this->respond) return this->respond(audio, call);
                                                return std::map<std::string, FeatureValue>{{"log_probs", tiled(audio.shape()[0], rows)}};
                                            });
    }

    Respond respond;
    Rows rows = Rows(10, {1, 0, 0, 0, 0, 0, 0});
    std::shared_ptr<platform::ml::FunctionModel> model;
    std::mutex mutex;
    std::vector<MultiArray> inputs;
    std::vector<std::vector<double>> values;
};

// A source that runs an action before every read.
class WatchedSource : public korvane::AudioSampleSource {
public:
    WatchedSource(std::vector<float> samples, std::function<void()> onRead) : source_(std::move(samples)), onRead_(std::move(onRead)) {}
    std::int64_t sampleCount() const override { return source_.sampleCount(); }
    void copySamples(float* destination, std::int64_t offset, std::int64_t count) const override {
        onRead_();
        source_.copySamples(destination, offset, count);
    }

private:
    ArrayAudioSampleSource source_;
    std::function<void()> onRead_;
};

class RecordingSignposts : public platform::log::SignpostSink {
public:
    void begin(std::string_view subsystem, std::string_view name) override {
        events.push_back("begin " + std::string(subsystem) + " " + std::string(name));
    }
    void end(std::string_view subsystem, std::string_view name) override {
        events.push_back("end " + std::string(subsystem) + " " + std::string(name));
    }
    std::vector<std::string> events;
};

}  // namespace

class OfflineSegmentationTest : public ::testing::Test {
protected:
    SegmentationOutput run(const std::vector<float>& samples, const korvane::OfflineDiarizerConfig& config,
                           const OfflineSegmentationProcessor::ChunkHandler& handler = {}, std::stop_token stop = {}) {
        return processor.process(ArrayAudioSampleSource(samples), *scripted.model, config, handler, stop);
    }

    long logged(const std::string& prefix) const {
        const auto messages = log.messages();
        return std::count_if(messages.begin(), messages.end(), [&](const std::string& m) { return m.rfind(prefix, 0) == 0; });
    }

    testsupport::CapturingLog log;
    OfflineSegmentationProcessor processor;
    ScriptedSegmentation scripted{offlinetests::tinyWindowSamples};
};

TEST_F(OfflineSegmentationTest, AnEmptySourceHasNoSpeech) {
    const auto error = thrownError<OfflineDiarizationError>([&] { run({}, offlinetests::tinyConfig()); });
    EXPECT_EQ(error.kind(), OfflineDiarizationError::Kind::noSpeechDetected);
    EXPECT_TRUE(scripted.inputs.empty());
}

TEST_F(OfflineSegmentationTest, WindowsStepOverTheWholeRecordingWithZerosPastItsEnd) {
    // Steps below the window length take the shifting path, the others the full read; both must
    // give every window exactly its own samples.
    struct Case {
        double stepRatio;
        std::size_t samples;
        std::vector<double> offsets;
    };
    const std::vector<double> thirtyThree = [] {
        std::vector<double> offsets;
        for (int i = 0; i < 33; ++i) offsets.push_back(i * 32 / 160.0);
        return offsets;
    }();
    for (const Case& c : std::vector<Case>{{0.5, 70, {0}},
                                           {0.2, 160, {0, 0.2, 0.4, 0.6, 0.8}},
                                           {0.2, 33 * 32, thirtyThree},
                                           {0.7, 400, {0, 0.7, 1.4, 2.1}},
                                           {1.0, 333, {0, 1, 2}}}) {
        SCOPED_TRACE(std::to_string(c.stepRatio) + " over " + std::to_string(c.samples));
        scripted.inputs.clear();
        scripted.values.clear();
        const auto samples = ramp(c.samples);
        const auto output = run(samples, offlinetests::tinyConfig(c.stepRatio));

        EXPECT_EQ(output.chunkOffsets, c.offsets);
        EXPECT_EQ(output.numChunks, static_cast<int>(c.offsets.size()));
        std::vector<double> windows;  // every batch's windows after the warm-up, in order
        for (std::size_t call = 1; call < scripted.values.size(); ++call) {
            windows.insert(windows.end(), scripted.values[call].begin(), scripted.values[call].end());
        }
        ASSERT_EQ(windows.size(), c.offsets.size() * 160);
        for (std::size_t w = 0; w < c.offsets.size(); ++w) {
            const auto start = static_cast<std::size_t>(std::lround(c.offsets[w] * 160));
            for (std::size_t i = 0; i < 160; ++i) {
                ASSERT_EQ(windows[w * 160 + i], start + i < c.samples ? samples[start + i] : 0.0f) << "window " << w << " sample " << i;
            }
        }
    }
}

TEST_F(OfflineSegmentationTest, BatchesHoldAtMostThirtyTwoWindowsInPooledArrays) {
    auto signposts = std::make_shared<RecordingSignposts>();
    const auto previous = platform::log::setSignpostSink(signposts);
    std::vector<int> delivered;
    const auto output = run(ramp(33 * 32), offlinetests::tinyConfig(0.2), [&](const SegmentationChunk& chunk) {
        delivered.push_back(chunk.chunkIndex);
        return SegmentationChunkContinuation::proceed;
    });
    platform::log::setSignpostSink(previous);

    ASSERT_EQ(scripted.inputs.size(), 3u);  // the warm-up, then 32 and 1 windows
    auto& pool = processor.memoryOptimizer();
    const auto f32 = platform::ml::MultiArrayDataType::float32;
    EXPECT_TRUE(scripted.inputs[0].isSameObject(pool.getPooledBuffer("offline_segmentation_warmup_160", {1, 1, 160}, f32)));
    EXPECT_EQ(scripted.values[0], std::vector<double>(160, 0.0));
    EXPECT_TRUE(scripted.inputs[1].isSameObject(pool.getPooledBuffer("offline_segmentation_audio_32_160", {32, 1, 160}, f32)));
    EXPECT_TRUE(scripted.inputs[2].isSameObject(pool.getPooledBuffer("offline_segmentation_audio_1_160", {1, 1, 160}, f32)));
    EXPECT_EQ(pool.pooledBufferCount(), 3u);

    std::vector<int> expected(33);
    std::iota(expected.begin(), expected.end(), 0);
    EXPECT_EQ(delivered, expected);
    EXPECT_EQ(output.numChunks, 33);
    const std::string interval = "com.korvane.diarization Segmentation Model Prediction";
    EXPECT_EQ(signposts->events,
              (std::vector<std::string>{"begin " + interval, "end " + interval, "begin " + interval, "end " + interval}));

    // A second run reuses the same arrays.
    scripted.inputs.clear();
    run(ramp(33 * 32), offlinetests::tinyConfig(0.2));
    EXPECT_TRUE(scripted.inputs[1].isSameObject(pool.getPooledBuffer("offline_segmentation_audio_32_160", {32, 1, 160}, f32)));
    EXPECT_EQ(pool.pooledBufferCount(), 3u);
}

TEST_F(OfflineSegmentationTest, AFailedWarmupIsOnlyLogged) {
    scripted.respond = [&](const MultiArray& audio, int call) -> std::map<std::string, FeatureValue> {
        if (call == 0) throw platform::ml::ModelError::predictionFailed("not ready");
        return {{"log_probs", tiled(audio.shape()[0], scripted.rows)}};
    };
    const auto output = run(ramp(160), offlinetests::tinyConfig());
    EXPECT_EQ(output.numChunks, 2);
    EXPECT_EQ(logged("Segmentation warmup skipped due to error: " + platform::ml::ModelError::predictionFailed("not ready").description()),
              1);
}

TEST_F(OfflineSegmentationTest, FramesTakeTheSpeakersOfTheirArgMaxClass) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        std::string name;
        Rows rows;
        Rows weights;
        bool rank2 = false;
    };
    const std::vector<Case> cases = {
        {"ties keep the lowest class", {{2, 5, 5, 1, 1, 1, 1}, {0, 0, 0, 0, 3, 3, 3}}, {{1, 0, 0}, {1, 1, 0}}},
        {"class 0 everywhere", {{9, 1, 1, 1, 1, 1, 1}, {0, -1, -1, -1, -1, -1, -1}}, {{0, 0, 0}, {0, 0, 0}}},
        {"NaN never wins", {{nan, 1, 3, 2, 0, 0, 0}, {nan, nan, nan, nan, nan, nan, 4}}, {{0, 1, 0}, {0, 1, 1}}},
        {"nine classes",
         {{0, 0, 0, 0, 0, 0, 0, 5, 0}, {0, 0, 0, 0, 0, 0, 0, 0, 5}, {0, 0, 0, 5, 0, 0, 0, 0, 0}},
         {{1, 1, 1}, {1, 1, 1}, {0, 0, 1}}},
        {"no classes", {{}, {}}, {{0, 0, 0}, {0, 0, 0}}},
        {"rank 2 decodes the first window only", {{0, 0, 0, 0, 0, 1, 0}}, {{1, 0, 1}}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log.clear();
        scripted.respond = [&](const MultiArray& audio, int) -> std::map<std::string, FeatureValue> {
            MultiArray block = tiled(c.rank2 ? 1 : audio.shape()[0], c.rows);
            if (c.rank2) block = block.view(0, {block.shape()[1], block.shape()[2]}, {block.shape()[2], 1});
            return {{"log_probs", block}};
        };
        // Three windows in one batch.
        const auto output = run(ramp(200), offlinetests::tinyConfig());
        const std::size_t windows = c.rank2 ? 1 : 3;
        ASSERT_EQ(output.numChunks, static_cast<int>(windows));
        EXPECT_EQ(output.chunkOffsets.size(), windows);
        EXPECT_EQ(output.numFrames, static_cast<int>(c.rows.size()));
        EXPECT_DOUBLE_EQ(output.frameDuration, 1.0 / static_cast<double>(c.rows.size()));
        for (std::size_t w = 0; w < windows; ++w) {
            EXPECT_EQ(output.speakerWeights[w], c.weights);
            for (std::size_t f = 0; f < c.rows.size(); ++f) {
                const auto& y = output.logProbs[w][f];
                ASSERT_EQ(y.size(), c.rows[f].size());
                if (y.empty() || std::isnan(y[0]) || std::isnan(c.rows[f][0])) continue;
                float total = 0;
                for (float value : y) total += std::exp(value);
                EXPECT_NEAR(total, 1.0f, 1e-6f);
            }
        }
        // Once per batch, not per window.
        EXPECT_EQ(logged("Segmentation model returned 9 classes but only 8 powerset entries available"), c.rows[0].size() == 9 ? 1 : 0);
    }
}

TEST_F(OfflineSegmentationTest, OutputsAreChosenByNameThenAsTheFirstArray) {
    // Each array output marks itself by the class its frame wins: 1 (speaker 0), 2 (speaker 1) or 3.
    const auto marked = [](int winner) {
        std::vector<float> row(7, 0.0f);
        row[winner] = 1.0f;
        return FeatureValue(tiled(3, {row}));
    };
    const auto number = FeatureValue::fromDouble(1.0);
    struct Case {
        std::string name;
        std::map<std::string, FeatureValue> outputs;
        std::vector<float> weights;  // of the first frame; empty when an error is expected
        std::string error;
    };
    const std::vector<Case> cases = {
        {"segments first", {{"segments", marked(1)}, {"log_probs", marked(2)}}, {1, 0, 0}, ""},
        {"log_probs when segments is no array", {{"segments", number}, {"log_probs", marked(2)}, {"alpha", marked(3)}}, {0, 1, 0}, ""},
        {"then the first array by name", {{"log_probs", number}, {"zeta", marked(1)}, {"alpha", marked(3)}}, {0, 0, 1}, ""},
        {"no array at all",
         {{"segments", number}, {"other", number}},
         {},
         "Segmentation model missing expected multiarray output. Available: [\"other\", \"segments\"]"},
        {"rank 1",
         {{"log_probs", FeatureValue(MultiArray({589}, platform::ml::MultiArrayDataType::float32))}},
         {},
         "Unexpected segmentation output shape [589]"},
        {"rank 4",
         {{"log_probs", FeatureValue(MultiArray({3, 1, 10, 7}, platform::ml::MultiArrayDataType::float32))}},
         {},
         "Unexpected segmentation output shape [3, 1, 10, 7]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::pair<std::string, FeatureType>> outputs;
        for (const auto& [name, value] : c.outputs) outputs.emplace_back(name, value.type());
        ScriptedSegmentation model(
            160, [&](const MultiArray&, int) { return c.outputs; }, outputs);
        const auto segment = [&] { return processor.process(ArrayAudioSampleSource(ramp(200)), *model.model, offlinetests::tinyConfig()); };
        if (c.error.empty()) {
            EXPECT_EQ(segment().speakerWeights[0][0], c.weights);
        } else {
            const auto error = thrownError<OfflineDiarizationError>(segment);
            EXPECT_EQ(error.kind(), OfflineDiarizationError::Kind::processingFailed);
            EXPECT_EQ(error.message(), c.error);
        }
    }
}

TEST_F(OfflineSegmentationTest, AHandlerThatStopsSeesNoMoreWindowsButTheOutputHoldsThemAll) {
    std::vector<int> delivered;
    const auto output = run(ramp(480), offlinetests::tinyConfig(), [&](const SegmentationChunk& chunk) {
        delivered.push_back(chunk.chunkIndex);
        EXPECT_EQ(chunk.speakerWeights.rows(), Rows(10, {0, 0, 0}));
        EXPECT_DOUBLE_EQ(chunk.chunkOffsetSeconds, chunk.chunkIndex * 0.5);
        EXPECT_DOUBLE_EQ(chunk.frameDuration, 0.1);
        return chunk.chunkIndex == 3 ? SegmentationChunkContinuation::stop : SegmentationChunkContinuation::proceed;
    });
    EXPECT_EQ(delivered, (std::vector<int>{0, 1, 2, 3}));
    EXPECT_EQ(output.numChunks, 6);
    EXPECT_EQ(output.speakerWeights.size(), 6u);
}

TEST_F(OfflineSegmentationTest, CancellationIsCheckedBeforeTheBatchesBeforeEachPredictionAndAfterEachBatch) {
    enum class When { warmup, preparingTheFirstBatch, handlingTheFirstBatch };
    for (const auto& [stage, predictions, delivered] : std::vector<std::tuple<When, std::size_t, int>>{
             {When::warmup, 1, 0}, {When::preparingTheFirstBatch, 1, 0}, {When::handlingTheFirstBatch, 2, 32}}) {
        const When when = stage;  // clang 14 cannot capture a structured binding
        SCOPED_TRACE(static_cast<int>(when));
        std::stop_source stop;
        scripted.inputs.clear();
        scripted.respond = [&](const MultiArray& audio, int call) -> std::map<std::string, FeatureValue> {
            if (call == 0 && when == When::warmup) stop.request_stop();
            return {{"log_probs", tiled(audio.shape()[0], scripted.rows)}};
        };
        const WatchedSource source(ramp(33 * 32), [&] {
            if (when == When::preparingTheFirstBatch) stop.request_stop();
        });
        int seen = 0;
        const auto handler = [&](const SegmentationChunk&) {
            if (when == When::handlingTheFirstBatch) stop.request_stop();
            ++seen;
            return SegmentationChunkContinuation::proceed;
        };
        EXPECT_THROW(processor.process(source, *scripted.model, offlinetests::tinyConfig(0.2), handler, stop.get_token()),
                     platform::concurrency::CancellationError);
        EXPECT_EQ(scripted.inputs.size(), predictions);
        EXPECT_EQ(seen, delivered);
    }
}

TEST_F(OfflineSegmentationTest, DiagnosticsAndTimingsAreLoggedAndTheTimingsProfiled) {
    // Two 2 s windows of four frames: nobody (0.95), speaker 0 (0.85), speaker 1 (0.6) and both (1.0).
    const auto ln = [](float p) { return std::log(p); };
    const float o = minusInfinity;
    int ticks = 0;
    OfflineSegmentationProcessor timed([&] { return std::chrono::steady_clock::time_point(std::chrono::microseconds(1250 * ticks++)); });
    ScriptedSegmentation model(320, [&](const MultiArray& audio, int) -> std::map<std::string, FeatureValue> {
        return {{"log_probs", tiled(audio.shape()[0], {{ln(0.95f), ln(0.05f), o, o, o, o, o},
                                                       {ln(0.15f), ln(0.85f), o, o, o, o, o},
                                                       {ln(0.4f), o, ln(0.6f), o, o, o, o},
                                                       {o, o, o, o, 0, o, o}})}};
    });
    auto config = offlinetests::tinyConfig();
    config.segmentation.windowDurationSeconds = 2.0;
    timed.process(ArrayAudioSampleSource(ramp(320)), *model.model, config);

    const auto messages = log.messages();
    const std::vector<std::string> expected = {
        "Offline segmentation: chunkSize=320, stepSize=160, totalSamples=320",
        "Chunk 0 speaker frame counts: [2, 2, 0]",
        "Segmentation histogram: speechFrames=6 totalFrames=8 speechRatio=0.750 avgNonSpeechProb=0.375",
        "Segmentation mask speech frames = 6 / 8 (ratio=0.750, speechSeconds≈3.0s)",
        "Winning speaker probability stats: count=6, avg=0.817, min=0.600, max=1.000",
        "Winning probability distribution ≥0.500:6, ≥0.700:4, ≥0.800:4, ≥0.900:2, ≥0.950:2, ≥0.980:2, ≥0.990:2, ≥0.995:2, ≥0.999:2",
        "Empty-class probability on speech frames: avg=0.183",
        "Segmentation timings: windows=2 prepareTotal=1.25ms (perWindow=0.6250ms) predictionTotal=1.25ms (perWindow=0.6250ms)",
    };
    EXPECT_EQ(messages, expected);
    EXPECT_EQ(log.stderrLines(), std::vector<std::string>{"[Profiling] " + expected.back() + "\n"});

    // A profiling line that cannot be written only costs a warning.
    log.clear();
    log.failStandardError("Broken pipe");
    EXPECT_NO_THROW(timed.process(ArrayAudioSampleSource(ramp(320)), *model.model, config));
    EXPECT_EQ(logged("Failed to write profiling log: Broken pipe"), 1);
}

TEST_F(OfflineSegmentationTest, TheTinyModelTellsTwoOffsetsApart) {
    // +1 for speaker 0, −1 for speaker 1, +2 for both, then silence.
    testsupport::TemporaryDirectory folder;
    const auto model = offlinetests::segmentationBundle().load(folder.path());
    const auto samples = offlinetests::offsets(480, {{0, 160, 1.0f}, {160, 320, -1.0f}, {320, 400, 2.0f}});
    const auto output = processor.process(ArrayAudioSampleSource(samples), *model, offlinetests::tinyConfig());

    const Rows speaker0(5, {1, 0, 0}), speaker1(5, {0, 1, 0}), both(5, {1, 1, 0}), nobody(5, {0, 0, 0});
    const auto join = [](const Rows& a, const Rows& b) {
        Rows rows = a;
        rows.insert(rows.end(), b.begin(), b.end());
        return rows;
    };
    const std::vector<Rows> expected = {join(speaker0, speaker0), join(speaker0, speaker1), join(speaker1, speaker1),
                                        join(speaker1, both),     join(both, nobody),       join(nobody, nobody)};
    EXPECT_EQ(output.speakerWeights, expected);
    EXPECT_EQ(output.chunkOffsets, (std::vector<double>{0, 0.5, 1, 1.5, 2, 2.5}));
    EXPECT_EQ(output.numFrames, 10);
    EXPECT_EQ(output.numSpeakers, 3);
    EXPECT_DOUBLE_EQ(output.frameDuration, 0.1);
}
