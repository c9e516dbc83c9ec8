#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "korvane/diarizer/sortformer/SortformerError.h"
#include "korvane/diarizer/sortformer/SortformerStateUpdater.h"
#include "korvane/diarizer/sortformer/SortformerStreamingState.h"
#include "support/ThrownError.h"

using namespace korvane;
using testsupport::thrownError;

namespace {

constexpr std::size_t dims = 512, speakers = 4;
constexpr float inf = std::numeric_limits<float>::infinity();

// Rows of embeddings, every value of row i being firstId + i.
std::vector<float> rows(std::size_t count, float firstId) {
    std::vector<float> values;
    for (std::size_t i = 0; i < count; ++i) values.insert(values.end(), dims, firstId + static_cast<float>(i));
    return values;
}

// The id of each embedding row.
std::vector<float> ids(const std::vector<float>& embeddings) {
    std::vector<float> result;
    for (std::size_t i = 0; i < embeddings.size(); i += dims) result.push_back(embeddings[i]);
    return result;
}

// Drives the updater chunk by chunk: core frames get consecutive ids, context frames id -1, and
// `activity` gives each chunk frame's predictions (memory rows repeat the row's id as slot 0).
struct Stream {
    SortformerConfig config;
    SortformerStateUpdater updater{config};
    SortformerStreamingState state{config};
    float nextId = 0;
    std::function<std::vector<float>(float id)> activity = [](float) { return std::vector<float>{0.9f, 0, 0, 0}; };

    StreamingUpdateResult step(std::int64_t left, std::int64_t core, std::int64_t right) {
        std::vector<float> chunk = rows(static_cast<std::size_t>(left), -1);
        const auto coreRows = rows(static_cast<std::size_t>(core), nextId);
        chunk.insert(chunk.end(), coreRows.begin(), coreRows.end());
        const auto rightRows = rows(static_cast<std::size_t>(right), -1);
        chunk.insert(chunk.end(), rightRows.begin(), rightRows.end());
        std::vector<float> preds;
        for (std::int64_t i = 0; i < state.spkcacheLength + state.fifoLength; ++i) {
            const auto p = activity(1000 + static_cast<float>(i));
            preds.insert(preds.end(), p.begin(), p.end());
        }
        for (std::size_t f = 0; f < chunk.size() / dims; ++f) {
            const auto p = activity(chunk[f * dims]);
            preds.insert(preds.end(), p.begin(), p.end());
        }
        nextId += static_cast<float>(core);
        return updater.streamingUpdate(state, chunk, preds, left, right);
    }
};

SortformerConfig smallCache(int chunkLen, int fifoLen, int period) {
    return SortformerConfig({.chunkLen = chunkLen,
                             .chunkLeftContext = 0,
                             .chunkRightContext = 0,
                             .fifoLen = fifoLen,
                             .spkcacheLen = 16,
                             .spkcacheUpdatePeriod = period,
                             .silenceThreshold = 0.2f,
                             .spkcacheSilFramesPerSpk = 3});
}

}  // namespace

TEST(SortformerStateUpdater, FirstChunkFillsTheFifo) {
    Stream stream{SortformerConfig::defaultConfig()};
    stream.activity = [](float id) { return std::vector<float>{id, 0, 0, 0}; };
    const auto result = stream.step(0, 6, 7);
    EXPECT_EQ(result.numSpeakers, 4);
    EXPECT_EQ(result.confirmed, (std::vector<float>{0, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0, 4, 0, 0, 0, 5, 0, 0, 0}));
    EXPECT_EQ(result.tentativeFrameCount(), 7);
    EXPECT_EQ(ids(stream.state.fifo), (std::vector<float>{0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(stream.state.fifoLength, 6);
    EXPECT_EQ(stream.state.fifoPreds, result.confirmed);
    EXPECT_EQ(stream.state.spkcacheLength, 0);
    EXPECT_FALSE(stream.state.spkcachePreds);
}

TEST(SortformerStateUpdater, DefaultSpillScheduleAndFifoRefresh) {
    Stream stream{SortformerConfig::defaultConfig()};
    stream.step(0, 6, 7);
    for (int call = 2; call <= 6; ++call) stream.step(1, 6, 7);
    EXPECT_EQ(stream.state.fifoLength, 36);
    EXPECT_EQ(stream.state.spkcacheLength, 0);
    // The FIFO's predictions are replaced by the model's latest view of its rows (ids 1000...).
    stream.activity = [](float id) { return std::vector<float>{id >= 1000 ? 0.7f : 0.9f, 0, 0, 0}; };
    stream.step(1, 6, 7);
    EXPECT_EQ(stream.state.fifoLength, 11);
    EXPECT_EQ(stream.state.spkcacheLength, 31);
    EXPECT_EQ(ids(stream.state.spkcache).front(), 0);
    EXPECT_EQ(ids(stream.state.spkcache).back(), 30);
    EXPECT_EQ(ids(stream.state.fifo).front(), 31);
    EXPECT_FALSE(stream.state.spkcachePreds);
    ASSERT_EQ(stream.state.fifoPreds->size(), 11u * speakers);
    EXPECT_EQ(stream.state.fifoPreds->at(0), 0.7f);              // a refreshed row
    EXPECT_EQ(stream.state.fifoPreds->at(10 * speakers), 0.9f);  // this call's core
}

TEST(SortformerStateUpdater, SpillSizes) {
    struct Case {
        const char* what;
        int fifoLen, period;  // the period is set after construction, past its normalisation
        int calls;
        std::int64_t cached, kept;
    };
    const Case cases[] = {
        // 6 frames into a FIFO of 2: 4 spill; then 8, of which 6 are over the length.
        {"an overflow beyond the period spills the overflow", 2, 2, 2, 4 + 6, 2},
        {"a FIFO shorter than the period spills whole", 4, 10, 1, 6, 0},
        {"a FIFO within its length spills nothing", 8, 14, 1, 0, 6},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SortformerConfig config({.chunkLen = 6, .chunkLeftContext = 0, .chunkRightContext = 0, .fifoLen = c.fifoLen});
        config.spkcacheUpdatePeriod = c.period;
        Stream stream{config};
        for (int call = 0; call < c.calls; ++call) stream.step(0, 6, 0);
        EXPECT_EQ(stream.state.spkcacheLength, c.cached);
        EXPECT_EQ(stream.state.fifoLength, c.kept);
        EXPECT_FALSE(stream.state.spkcachePreds);
    }
}

TEST(SortformerStateUpdater, SilentSpilledFramesTeachTheSilenceProfile) {
    Stream stream{SortformerConfig(
        {.chunkLen = 3, .chunkLeftContext = 0, .chunkRightContext = 0, .fifoLen = 0, .spkcacheLen = 188, .spkcacheUpdatePeriod = 3})};
    // Sums 0.1 (silent), exactly the threshold 0.2 (not silent), 0.15 (silent).
    stream.activity = [](float id) {
        if (id == 0) return std::vector<float>{0.1f, 0, 0, 0};
        if (id == 1) return std::vector<float>{0.1f, 0.1f, 0, 0};
        return std::vector<float>{0.05f, 0.05f, 0.05f, 0};
    };
    stream.step(0, 3, 0);
    EXPECT_EQ(stream.state.spkcacheLength, 3);
    EXPECT_EQ(stream.state.silenceFrameCount, 2);
    EXPECT_EQ(stream.state.meanSilenceEmbedding, std::vector<float>(dims, 1.0f));  // ids 0 and 2
}

TEST(SortformerStateUpdater, FirstOverflowBuildsCachePredictionsAndCompresses) {
    Stream stream{smallCache(2, 2, 2)};
    stream.activity = [](float id) { return std::vector<float>{id >= 1000 ? 0.6f : 0.9f, 0, 0, 0}; };
    for (int call = 0; call < 9; ++call) stream.step(0, 2, 0);
    EXPECT_EQ(stream.state.spkcacheLength, 16);
    EXPECT_FALSE(stream.state.spkcachePreds);
    stream.step(0, 2, 0);
    EXPECT_EQ(stream.state.spkcacheLength, 16);
    ASSERT_TRUE(stream.state.spkcachePreds);
    EXPECT_EQ(stream.state.spkcachePreds->size(), 16u * speakers);
    EXPECT_EQ(stream.state.spkcache.size(), 16u * dims);
    // All 18 frames carry the model's last view of them (0.6, the spilled two from the FIFO's
    // refresh); compression keeps four of speaker 0's beside the twelve silence slots.
    const auto& preds = *stream.state.spkcachePreds;
    EXPECT_EQ(std::count(preds.begin(), preds.end(), 0.6f), 4);
    EXPECT_EQ(std::count(preds.begin(), preds.end(), 0.0f), static_cast<long>(16 * speakers - 4));
}

// A 16-frame cache holding more frames, compressed; the mean silence embedding is all -1.
SortformerStreamingState compressed(std::size_t frames, const std::function<std::vector<float>(std::size_t frame)>& preds) {
    const SortformerConfig config = smallCache(6, 40, 31);
    SortformerStreamingState state(config);
    state.spkcache = rows(frames, 0);
    state.spkcacheLength = static_cast<std::int64_t>(frames);
    state.spkcachePreds.emplace();
    for (std::size_t f = 0; f < frames; ++f) {
        const auto p = preds(f);
        state.spkcachePreds->insert(state.spkcachePreds->end(), p.begin(), p.end());
    }
    state.meanSilenceEmbedding.assign(dims, -1.0f);
    SortformerStateUpdater(config).compressSpkcache(state);
    return state;
}

TEST(SortformerStateUpdater, CompressionKeepsClearFramesPerSpeakerAndSilenceSlots) {
    // 20 frames: speaker 0 speaks alone in even frames, speaker 1 in odd ones.
    const auto state = compressed(20, [](std::size_t f) {
        std::vector<float> p(speakers, 0.0f);
        p[f % 2] = 0.9f;
        return p;
    });
    // One real frame per speaker budget ((16 / 4) - 3): the latest frames win by their boost,
    // the earlier of two equals takes the weak boost; every speaker gets three silence slots.
    EXPECT_EQ(state.spkcacheLength, 16);
    EXPECT_EQ(ids(state.spkcache), (std::vector<float>{16, 18, -1, -1, -1, 17, 19, -1, -1, -1, -1, -1, -1, -1, -1, -1}));
    const auto& preds = *state.spkcachePreds;
    EXPECT_EQ(preds[0], 0.9f);                 // frame 16, speaker 0
    EXPECT_EQ(preds[5 * speakers + 1], 0.9f);  // frame 17, speaker 1
    EXPECT_EQ(std::count(preds.begin(), preds.end(), 0.0f), static_cast<long>(16 * speakers - 4));
}

TEST(SortformerStateUpdater, SpeakersThatNeverSpeakGetOnlySilenceSlotsAndEmptySlotsComeLast) {
    const auto state = compressed(18, [](std::size_t) { return std::vector<float>(speakers, 0.3f); });  // nobody above 0.5
    EXPECT_EQ(ids(state.spkcache), std::vector<float>(16, -1.0f));
    EXPECT_EQ(*state.spkcachePreds, std::vector<float>(16 * speakers, 0.0f));
}

TEST(SortformerStateUpdater, TiesFavourTheLowerSpeakerThenTheEarlierFrame) {
    const SortformerConfig config({.spkcacheSilFramesPerSpk = 0});
    SortformerStateUpdater updater(config);
    // 3 frames x 4 speakers, all equal: the first four candidates in speaker-major order win.
    auto top = updater.getTopKIndices(std::vector<float>(12, 1.0f), 3, 4);
    EXPECT_EQ(top.indices, (std::vector<std::int64_t>{0, 1, 2, 0}));
    EXPECT_EQ(top.isDisabled, std::vector<bool>(4, false));
    // Disabled candidates leave empty slots at the end.
    std::vector<float> scores(12, -inf);
    scores[1 * 4 + 2] = 0.5f;  // frame 1, speaker 2
    top = updater.getTopKIndices(scores, 3, 3);
    EXPECT_EQ(top.indices, (std::vector<std::int64_t>{1, 0, 0}));
    EXPECT_EQ(top.isDisabled, (std::vector<bool>{false, true, true}));
    EXPECT_TRUE(updater.getTopKIndices(scores, 3, 0).indices.empty());

    // Boosting: per speaker, the earlier of equal frames; disabled frames are never boosted.
    std::vector<float> boosted{1, -inf, 0, 0, 1, -inf, 0, 0};
    updater.boostTopKScores(boosted, 2, 1, 2.0f);
    EXPECT_EQ(boosted, (std::vector<float>{3, -inf, 2, 2, 1, -inf, 0, 0}));
}

TEST(SortformerStateUpdater, LogPredictionScores) {
    SortformerStateUpdater updater(SortformerConfig::defaultConfig());
    // One speaker at 0.9, the rest silent: ln 0.9 - ln 0.25 + ln 2 + ln 0.25 = ln 1.8.
    const auto scores = updater.getLogPredScores(std::vector<float>{0.9f, 0, 0, 0}, 1);
    EXPECT_NEAR(scores[0], std::log(1.8), 1e-6);
    // Below the threshold a prediction counts as the threshold: ln 0.25 + ln 2 + ln 0.25.
    EXPECT_NEAR(scores[1], std::log(0.25 * 2 * 0.25), 1e-6);
}

TEST(SortformerStateUpdater, ShortInputsAreRefusedWithTheirTexts) {
    Stream stream{SortformerConfig::defaultConfig()};
    stream.step(0, 6, 7);  // 6 FIFO rows
    const SortformerStateUpdater& updater = stream.updater;
    auto& state = stream.state;
    const auto fifoBefore = state.fifo;
    const std::vector<float> chunk = rows(14, 0);  // left 1, core 6, right 7
    struct Case {
        std::size_t predValues;
        std::vector<float> chunk;
        const char* text;
    };
    const Case cases[] = {
        {20, chunk, "Insufficient preds length: Not enough predictions for FIFO in streaming update: 24 > 20"},
        {40, chunk, "Insufficient preds length: Not enough predictions for chunk in streaming update: 52 > 40"},
        {64, chunk, "Insufficient preds length: Not enough predictions for tentative predictions in streaming update: 80 > 64"},
        {(6 + 14) * 4, rows(5, 0), "Insufficient chunk length: Not enough chunk embeddings for streaming update: 4096 > 2560"},
    };
    for (const auto& c : cases) {
        const std::vector<float> preds(c.predValues, 0.75f);
        const auto error = thrownError<SortformerError>([&] { updater.streamingUpdate(state, c.chunk, preds, 1, 7); });
        EXPECT_EQ(error.description(), c.text);
        EXPECT_EQ(state.fifo, fifoBefore);
        EXPECT_EQ(state.fifoLength, 6);
    }
    // Only the FIFO's predictions were refreshed on the way.
    EXPECT_EQ(*state.fifoPreds, std::vector<float>(24, 0.75f));

    EXPECT_EQ(SortformerStateUpdater::applySigmoid(std::vector<float>{0, -1000}), (std::vector<float>{0.5f, 0.0f}));
}
