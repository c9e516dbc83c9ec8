// The chunk layout, silence-aligned starts, seam merging and dual-decode choice; whole chunked
// transcriptions through tiny programs on disk.
#include <gtest/gtest.h>

#include <cmath>
#include <condition_variable>
#include <mutex>
#include <numbers>
#include <stdexcept>
#include <thread>

#include "korvane/asr/parakeet/ASRError.h"
#include "korvane/asr/parakeet/tdt/AsrManager.h"
#include "korvane/asr/parakeet/tdt/AsrModels.h"
#include "korvane/asr/parakeet/tdt/ChunkProcessor.h"
#include "korvane/shared/AudioSampleSource.h"
#include "korvane/shared/MLModelConfigurationUtils.h"
#include "platform/concurrency/Cancellation.h"
#include "platform/dsp/ComputeThreads.h"
#include "platform/ml/FunctionModel.h"
#include "platform/ml/ModelConfiguration.h"
#include "support/CapturingLog.h"
#include "support/TemporaryDirectory.h"
#include "support/ThrownError.h"
#include "support/ml/TdtProgramModels.h"

using korvane::ASRError;
using korvane::AsrManager;
using korvane::AsrModels;
using korvane::AsrModelVersion;
using korvane::ChunkProcessor;
using korvane::ChunkToken;
using Starts = std::vector<ChunkProcessor::ChunkStartDecision>;
using Tokens = ChunkProcessor::Tokens;
using tdttest::CodedToken;

namespace {

// The samples in memory; remembers every read and can fail the read at one offset.
class RecordingSource final : public korvane::AudioSampleSource {
public:
    struct Read {
        std::int64_t offset, count;
        bool operator==(const Read&) const = default;
    };

    explicit RecordingSource(std::vector<float> samples, std::optional<std::int64_t> failingOffset = std::nullopt)
        : inner_(std::move(samples)), failingOffset_(failingOffset) {}

    std::int64_t sampleCount() const override { return inner_.sampleCount(); }
    void copySamples(float* destination, std::int64_t offset, std::int64_t count) const override {
        {
            std::lock_guard lock(mutex_);
            reads_.push_back({offset, count});
        }
        if (offset == failingOffset_) throw std::runtime_error("read failed");
        inner_.copySamples(destination, offset, count);
    }
    // Reads longer than the silence search makes: whole windows.
    std::vector<Read> windowReads() const {
        std::lock_guard lock(mutex_);
        std::vector<Read> windows;
        for (const Read& read : reads_) {
            if (read.count > 3200) windows.push_back(read);
        }
        return windows;
    }

private:
    korvane::ArrayAudioSampleSource inner_;
    std::optional<std::int64_t> failingOffset_;
    mutable std::mutex mutex_;
    mutable std::vector<Read> reads_;
};

ChunkProcessor processorOver(const korvane::AudioSampleSource& source) {
    return ChunkProcessor{.sampleSource = source, .totalSamples = source.sampleCount()};
}

ChunkToken token(int id, int frame) { return {id, frame, 1.0f, 1}; }

std::vector<int> idsOf(const Tokens& tokens) {
    std::vector<int> ids;
    for (const auto& t : tokens) ids.push_back(t.token);
    return ids;
}

// A 1 kHz tone of amplitude 0.5 with silence over [from, to) for each gap; every 2560-sample
// stretch of pure tone has the same energy.
std::vector<float> toneWithGaps(std::size_t count, std::vector<std::pair<std::size_t, std::size_t>> gaps) {
    std::vector<float> samples(count);
    for (std::size_t i = 0; i < count; ++i) samples[i] = 0.5f * static_cast<float>(std::sin(2 * std::numbers::pi * 1000.0 * i / 16000.0));
    for (const auto& [from, to] : gaps) std::fill(samples.begin() + from, samples.begin() + std::min(to, count), 0.0f);
    return samples;
}

}  // namespace

TEST(ChunkProcessor, LayoutOfWindowStrideContextAndWarmup) {
    const korvane::ArrayAudioSampleSource source(std::vector<float>(1000));
    ChunkProcessor processor = processorOver(source);
    using Layout = ChunkProcessor::Layout;
    EXPECT_EQ(processor.chunkLayout(true, AsrModelVersion::v3), (Layout{238080, 206080, 1280, 0}));
    EXPECT_EQ(processor.chunkLayout(true, std::nullopt), (Layout{238080, 206080, 1280, 0}));
    EXPECT_EQ(processor.chunkLayout(false, AsrModelVersion::v3), (Layout{239360, 207360, 0, 0}));
    EXPECT_EQ(processor.chunkLayout(false, AsrModelVersion::v2), (Layout{239360, 207360, 0, 0}));
    EXPECT_EQ(processor.strideSamples(2560), 1280);
    EXPECT_EQ(processor.strideSamples(1280), 1280);

    const ChunkProcessor warm{.sampleSource = source, .totalSamples = source.sampleCount(), .noMelWarmupPrefixFrames = 7};
    EXPECT_EQ(warm.chunkLayout(false, AsrModelVersion::v3), (Layout{239360, 207360, 0, 8960}));
    EXPECT_EQ(warm.chunkLayout(false, std::nullopt).warmupPrefixSamples, 0);
    EXPECT_EQ(warm.chunkLayout(true, AsrModelVersion::v3).warmupPrefixSamples, 0);
}

TEST(ChunkProcessor, StartsMoveToQuietFramesNearTheNominalOnes) {
    struct Case {
        const char* name;
        std::vector<float> samples;
        bool canUseWarmupPrefix;
        Starts expected;
    } cases[] = {
        // Every candidate is silent: the earliest of the wide search wins.
        {"silence", std::vector<float>(500000), false, {{0, false}, {143360, false}, {350720, false}}},
        // No quiet place: the nominal start.
        {"tone", toneWithGaps(300000, {}), true, {{0, false}, {207360, false}}},
        // A quiet frame followed by sound wants a warm-up prefix; a longer quiet stretch does not.
        {"gap before sound", toneWithGaps(300000, {{216320, 218880}}), true, {{0, false}, {217600, true}}},
        {"gap without warm-up", toneWithGaps(300000, {{216320, 218880}}), false, {{0, false}, {217600, false}}},
        {"long gap", toneWithGaps(300000, {{216320, 221000}}), true, {{0, false}, {217600, false}}},
        // An early warm-up start gives way when both the nominal start and its window's end are loud.
        {"early gap", toneWithGaps(500000, {{165120, 167680}}), true, {{0, false}, {207360, false}, {414720, false}}},
        {"early gap without warm-up", toneWithGaps(500000, {{165120, 167680}}), false, {{0, false}, {166400, false}, {398080, false}}},
        // Close to the end the rest of the audio is assumed to need a warm-up, however quiet.
        {"quiet end", toneWithGaps(209360, {{206000, 209360}}), true, {{0, false}, {207360, true}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const korvane::ArrayAudioSampleSource source(c.samples);
        const ChunkProcessor processor = processorOver(source);
        EXPECT_EQ(processor.silenceAlignedChunkStarts(239360, 207360, c.canUseWarmupPrefix), c.expected);
    }

    const korvane::ArrayAudioSampleSource source(std::vector<float>(500000));
    EXPECT_EQ(processorOver(source).regularChunkStarts(207360), (Starts{{0, false}, {207360, false}, {414720, false}}));

    const RecordingSource failing(std::vector<float>(500000), 143360 - 1280);
    EXPECT_THROW(processorOver(failing).silenceAlignedChunkStarts(239360, 207360, false), std::runtime_error);
}

TEST(ChunkProcessor, MergesNeighbouringWindowsAtTheirSeam) {
    const korvane::ArrayAudioSampleSource source(std::vector<float>(1000));
    const ChunkProcessor processor = processorOver(source);
    const auto tokens = [](std::vector<std::pair<int, int>> idsAndFrames) {
        Tokens list;
        for (const auto& [id, frame] : idsAndFrames) list.push_back(token(id, frame));
        return list;
    };
    struct Case {
        const char* name;
        Tokens left, right;
        std::vector<int> ids;
    } cases[] = {
        {"empty left", {}, tokens({{1, 5}}), {1}},
        {"empty right", tokens({{1, 5}}), {}, {1}},
        {"no time overlap", tokens({{1, 90}, {2, 100}}), tokens({{3, 102}}), {1, 2, 3}},
        {"long run", tokens({{5, 200}, {6, 210}, {7, 220}, {8, 230}}), tokens({{6, 211}, {7, 221}, {8, 231}, {9, 240}}), {5, 6, 7, 8, 9}},
        {"common subsequence, fuller right gap", tokens({{1, 200}, {2, 205}, {3, 210}, {4, 215}}),
         tokens({{2, 206}, {8, 208}, {9, 210}, {4, 216}, {5, 222}}), {1, 2, 8, 9, 4, 5}},
        {"nothing matches: midpoint cut", tokens({{1, 100}, {2, 105}}), tokens({{3, 100}, {4, 110}}), {1, 4}},
        {"too far apart to match", tokens({{5, 200}, {6, 210}, {7, 220}, {8, 230}}), tokens({{6, 225}, {7, 235}, {8, 245}, {9, 250}}),
         {5, 6, 7, 7, 8, 9}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(idsOf(processor.mergeChunks(c.left, c.right)), c.ids);
    }

    // Matched tokens come from the left window.
    const Tokens left{{5, 200, 0.25f, 3}, {6, 210, 0.25f, 3}};
    const Tokens merged = processor.mergeChunks(left, {{5, 201, 1.0f, 1}, {6, 211, 1.0f, 1}, {7, 240, 1.0f, 1}});
    EXPECT_EQ(merged, (Tokens{left[0], left[1], {7, 240, 1.0f, 1}}));
}

TEST(ChunkProcessor, WindowTokensPairUpTheHypothesisLists) {
    korvane::TdtHypothesis hypothesis;
    EXPECT_TRUE(ChunkProcessor::windowTokens(hypothesis, 188).empty());
    hypothesis.ySequence = {1, 2, 3};
    hypothesis.timestamps = {10, 11, 12};
    hypothesis.tokenConfidences = {0.5f, 0.75f, 1.0f};
    hypothesis.tokenDurations = {1, 2};
    EXPECT_EQ(ChunkProcessor::windowTokens(hypothesis, 188), (Tokens{{1, 10, 0.5f, 0}, {2, 11, 0.75f, 0}, {3, 12, 1.0f, 0}}));
    EXPECT_TRUE(ChunkProcessor::windowTokens(hypothesis, 0).empty());
    hypothesis.timestamps.pop_back();
    const auto error = testsupport::thrownError<ASRError>([&] { ChunkProcessor::windowTokens(hypothesis, 188); });
    EXPECT_EQ(error.message(), "Token, timestamp, and confidence arrays are misaligned");
}

TEST(ChunkProcessor, DualDecodeChoiceFollowsItsRules) {
    // A: 100 tokens of mean confidence 0.8; B and C vary.
    const auto probe = [](int countB, float meanB, int countC, float meanC, int matched) {
        ChunkProcessor::ProbeStatistics s;
        s.countA = 100;
        s.confidenceSumA = 80.0f;
        s.countB = countB;
        s.confidenceSumB = meanB * static_cast<float>(countB);
        s.countC = countC;
        s.confidenceSumC = meanC * static_cast<float>(countC);
        s.matchedA = matched;
        return s;
    };
    struct Case {
        const char* name;
        ChunkProcessor::ProbeStatistics statistics;
        char choice;
    } cases[] = {
        {"B barely better", probe(85, 0.8005f, 100, 0.8f, 100), 'A'},
        {"B clearly better", probe(85, 0.802f, 100, 0.8f, 100), 'B'},
        {"B far fewer tokens", probe(55, 0.9f, 100, 0.8f, 100), 'A'},
        {"B about as many", probe(95, 0.9f, 100, 0.8f, 100), 'A'},
        {"C more tokens, agreeing", probe(100, 0.8f, 120, 0.78f, 80), 'C'},
        {"C less confident", probe(85, 0.802f, 120, 0.76f, 80), 'B'},
        {"C disagreeing", probe(100, 0.8f, 120, 0.8f, 70), 'A'},
        {"A empty", ChunkProcessor::ProbeStatistics{0, 50, 90, 0, 45, 80, 0}, 'A'},
    };
    for (const auto& c : cases) EXPECT_EQ(ChunkProcessor::arbitrate(c.statistics).choice, c.choice) << c.name;

    const auto empty = ChunkProcessor::arbitrate({});
    EXPECT_EQ(empty.meanA, -std::numeric_limits<float>::infinity());
    EXPECT_EQ(empty.ratioBA, 1.0f);
    EXPECT_EQ(empty.agreement, 1.0f);
}

// Chunked transcriptions through the coded programs, whose joint answers the token coded into a
// frame's audio in every window that holds the frame.
class ChunkedTranscription : public ::testing::Test {
protected:
    static constexpr int words = 9;

    void SetUp() override {
        std::map<int, std::string> vocabulary;
        for (int id = 1; id <= words; ++id) vocabulary[id] = "\u2581w" + std::to_string(id);
        models = AsrModels::load(tdttest::writeCodedModelSet(dir.path(), vocabulary, true),
                                 korvane::MLModelConfigurationUtils::defaultConfiguration(platform::ml::ComputeUnits::cpuOnly),
                                 AsrModelVersion::v3, korvane::ParakeetEncoderPrecision::int8);
    }

    // Tokens 1, 2, 3 ... at the given frames.
    static std::vector<float> recording(const std::vector<int>& frames, std::size_t samples, int blankDurationBin = 1) {
        std::vector<CodedToken> tokens;
        for (std::size_t k = 0; k < frames.size(); ++k) tokens.push_back({frames[k], static_cast<int>(k) + 1, 1.0f, 1});
        return tdttest::codedRecording(tokens, samples, blankDurationBin);
    }

    static void expectTokensAt(const korvane::ASRResult& result, const std::vector<int>& frames) {
        ASSERT_TRUE(result.tokenTimings);
        std::vector<int> ids, found;
        for (const auto& timing : *result.tokenTimings) {
            ids.push_back(timing.tokenId);
            found.push_back(static_cast<int>(std::lround(timing.startTime / 0.08)));
        }
        std::vector<int> expectedIds;
        for (std::size_t k = 0; k < frames.size(); ++k) expectedIds.push_back(static_cast<int>(k) + 1);
        EXPECT_EQ(ids, expectedIds);
        EXPECT_EQ(found, frames);
        std::string text;
        for (int id : expectedIds) text += (text.empty() ? "w" : " w") + std::to_string(id);
        EXPECT_EQ(result.text, text);
    }

    korvane::ASRResult transcribeWithDualDecode(const korvane::AudioSampleSource& source, std::vector<double>& progress) {
        korvane::ASRConfig config;
        config.melChunkContext = false;
        config.dualDecodeArbitration = true;
        AsrManager manager(config, models);
        return processorOver(source).process(manager, manager.now(), [&](double value) { progress.push_back(value); }, std::nullopt);
    }

    testsupport::CapturingLog log;
    testsupport::TemporaryDirectory dir;
    AsrModels models;
};

TEST_F(ChunkedTranscription, WindowsReadTheirSpansAndPlaceTheirTokens) {
    using Read = RecordingSource::Read;
    struct Case {
        std::size_t samples;
        std::vector<int> frames;
        std::vector<Read> reads;
        std::vector<double> progress;
    } cases[] = {
        // Tokens in both overlaps come out once; the last one lies in the recording's last, partial frame.
        {500000,
         {10, 100, 170, 180, 250, 330, 340, 360, 390},
         {{0, 238080}, {204800, 239360}, {410880, 89120}},
         {238080.0 / 500000, 444160.0 / 500000}},
        {240001, {30, 175, 187}, {{0, 238080}, {204800, 35201}}, {238080.0 / 240001}},
        {100000, {5, 78}, {{0, 100000}}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.samples);
        const RecordingSource source(recording(c.frames, c.samples));
        AsrManager manager(korvane::ASRConfig::defaultConfig(), models);
        std::vector<double> progress;
        const auto result =
            processorOver(source).process(manager, manager.now(), [&](double value) { progress.push_back(value); }, std::nullopt);
        EXPECT_EQ(source.windowReads(), c.reads);
        EXPECT_EQ(progress, c.progress);
        expectTokensAt(result, c.frames);
        EXPECT_EQ(result.confidence, 1.0f);
        EXPECT_EQ(result.duration, static_cast<double>(c.samples) / 16000);
    }
}

namespace {

// Holds every prediction of a model until the test lets it through (when closed), and counts them.
class Turnstile {
public:
    explicit Turnstile(bool open) : open_(open) {}

    void enter() {
        std::unique_lock lock(mutex_);
        ++entered_;
        peak_ = std::max(peak_, entered_ - left_);
        changed_.notify_all();
        changed_.wait(lock, [&] { return open_ || allowed_ > 0; });
        if (!open_) --allowed_;
    }
    void leave() {
        std::lock_guard lock(mutex_);
        ++left_;
    }
    void waitForEntries(int count) {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return entered_ >= count; });
    }
    void letOneThrough() {
        std::lock_guard lock(mutex_);
        ++allowed_;
        changed_.notify_all();
    }
    void open() {
        std::lock_guard lock(mutex_);
        open_ = true;
        changed_.notify_all();
    }
    // Most predictions entered and not yet finished at one time.
    int peak() const {
        std::lock_guard lock(mutex_);
        return peak_;
    }
    int running() const {
        std::lock_guard lock(mutex_);
        return entered_ - left_;
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    int entered_ = 0, left_ = 0, peak_ = 0, allowed_ = 0;
    bool open_;
};

// The model behind the turnstile, with `check` run on every input first.
std::shared_ptr<platform::ml::Model> gated(std::shared_ptr<platform::ml::Model> model, Turnstile& turnstile,
                                           std::function<void(const platform::ml::FeatureProvider&)> check = {}) {
    platform::ml::ModelDescription description = model->description();
    return std::make_shared<platform::ml::FunctionModel>(
        description, [model, &turnstile, check](const platform::ml::FeatureProvider& input, platform::ml::ModelState*) {
            turnstile.enter();
            struct Leave {
                Turnstile& turnstile;
                ~Leave() { turnstile.leave(); }
            } leave{turnstile};
            if (check) check(input);
            return model->predict(input);
        });
}

}  // namespace

// Sets the compute thread budget for one test.
struct BudgetOf {
    std::size_t saved = platform::dsp::computeThreadBudget();
    explicit BudgetOf(std::size_t threads) { platform::dsp::setComputeThreadBudget(threads); }
    ~BudgetOf() { platform::dsp::setComputeThreadBudget(saved); }
};

TEST_F(ChunkedTranscription, AtMostOneWindowPerWorkerIsInFlight) {
    const BudgetOf budget(8);  // more than the four workers, whatever the machine has
    Turnstile turnstile(false);
    models.preprocessor = gated(models.preprocessor, turnstile);
    const std::vector<int> frames{10, 200, 400, 600, 740};
    const RecordingSource source(recording(frames, 960000));
    AsrManager manager(korvane::ASRConfig::defaultConfig(), models);

    std::optional<korvane::ASRResult> result;
    std::jthread transcription([&] { result = processorOver(source).process(manager, manager.now(), {}, std::nullopt); });
    turnstile.waitForEntries(4);
    EXPECT_EQ(source.windowReads().size(), 4u) << "the fifth window waits for a free worker";
    turnstile.letOneThrough();
    turnstile.waitForEntries(5);
    EXPECT_EQ(source.windowReads().size(), 5u);
    turnstile.open();
    transcription.join();

    EXPECT_EQ(turnstile.peak(), 4);
    expectTokensAt(*result, frames);
    EXPECT_TRUE(log.contains("ChunkProcessor using worker pool of size 4"));

    log.clear();
    korvane::ASRConfig single;
    single.parallelChunkConcurrency = 1;
    AsrManager alone(single, models);
    expectTokensAt(processorOver(source).process(alone, alone.now(), {}, std::nullopt), frames);
    EXPECT_FALSE(log.contains("worker pool"));
}

TEST_F(ChunkedTranscription, WorkersStayWithinTheComputeThreadBudget) {
    const BudgetOf budget(2);
    Turnstile turnstile(false);
    models.preprocessor = gated(models.preprocessor, turnstile);
    const std::vector<int> frames{10, 200, 400, 600, 740};
    const RecordingSource source(recording(frames, 960000));
    AsrManager manager(korvane::ASRConfig::defaultConfig(), models);
    std::optional<korvane::ASRResult> result;
    std::jthread transcription([&] { result = processorOver(source).process(manager, manager.now(), {}, std::nullopt); });
    turnstile.waitForEntries(2);
    EXPECT_EQ(source.windowReads().size(), 2u) << "four workers are asked for, two threads are allowed";
    turnstile.open();
    transcription.join();
    EXPECT_EQ(turnstile.peak(), 2);
    expectTokensAt(*result, frames);
    EXPECT_TRUE(log.contains("ChunkProcessor using worker pool of size 2"));
}

TEST_F(ChunkedTranscription, AFailureCancelsAndWaitsForEveryWindow) {
    Turnstile turnstile(true);
    int failingLength = 0;
    models.preprocessor = gated(models.preprocessor, turnstile, [&](const platform::ml::FeatureProvider& input) {
        if (input.multiArray("audio_length")[0] == failingLength) throw std::invalid_argument("model failed");
    });
    const auto samples = recording({10, 200, 400, 600, 740}, 960000);
    AsrManager manager(korvane::ASRConfig::defaultConfig(), models);

    // A read error at the third window.
    const RecordingSource unreadable(samples, 410880);
    EXPECT_THROW(processorOver(unreadable).process(manager, manager.now(), {}, std::nullopt), std::runtime_error);
    EXPECT_EQ(turnstile.running(), 0);
    EXPECT_EQ(unreadable.windowReads().size(), 3u);

    // An inference error of the second window.
    failingLength = 239360;
    const RecordingSource source(samples);
    EXPECT_THROW(processorOver(source).process(manager, manager.now(), {}, std::nullopt), std::invalid_argument);
    EXPECT_EQ(turnstile.running(), 0);

    // A stop requested while the first window is handed out.
    failingLength = 0;
    std::stop_source stop;
    const RecordingSource cancelled(samples);
    EXPECT_THROW(processorOver(cancelled).process(manager, manager.now(), [&](double) { stop.request_stop(); }, std::nullopt,
                                                  stop.get_token()),
                 platform::concurrency::CancellationError);
    EXPECT_EQ(turnstile.running(), 0);
    EXPECT_EQ(cancelled.windowReads().size(), 1u);
}

TEST_F(ChunkedTranscription, DualDecodeProbesThreeLayoutsAndCoversTheWholeRecording) {
    // Silent but for the tokens, so that the second window starts 50 frames early, at frame 112;
    // the token at frame 113 makes that start want a warm-up prefix.
    const std::vector<int> frames{20, 108, 113, 150, 200, 310};
    const RecordingSource source(recording(frames, 400000, 0));
    std::vector<double> progress;
    const auto result = transcribeWithDualDecode(source, progress);

    using Read = RecordingSource::Read;
    // The first window; A, B (with its warm-up) and C of the probe; then the tail after A's last window.
    EXPECT_EQ(source.windowReads(),
              (std::vector<Read>{{0, 239360}, {143360, 239360}, {134400, 239360}, {207360, 192640}, {350720, 49280}}));
    EXPECT_TRUE(log.contains("[dual-decode probe] A=(n=3, conf=1.0) B=(n=3, conf=1.0) C=(n=2, conf=1.0) B/A=1.0 C/A=0.6666667 "
                             "C-agree=0.33333334 -> A"));
    EXPECT_EQ(progress, (std::vector<double>{0.5, 1.0, 1.0}));
    expectTokensAt(result, frames);
}

TEST_F(ChunkedTranscription, DualDecodeOfASingleWindowLogsAnEmptyProbe) {
    const RecordingSource source(recording({5, 100}, 150000));
    std::vector<double> progress;
    const auto result = transcribeWithDualDecode(source, progress);
    EXPECT_TRUE(log.contains("[dual-decode probe] A=(n=0, conf=-inf) B=(n=0, conf=-inf) C=(n=0, conf=-inf) B/A=1.0 C/A=1.0 "
                             "C-agree=1.0 -> A"));
    EXPECT_EQ(progress, (std::vector<double>{1.0}));
    expectTokensAt(result, {5, 100});
}
