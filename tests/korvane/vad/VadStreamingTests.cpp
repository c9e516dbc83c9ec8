#include <gtest/gtest.h>

#include <limits>
#include <stdexcept>

#include "ScriptedDetector.h"
#include "korvane/vad/VadManager.h"

using namespace korvane;
using Kind = VadStreamEvent::Kind;

namespace {

struct Seen {
    std::size_t chunk;
    VadStreamEvent event;
    bool operator==(const Seen&) const = default;
};

void PrintTo(const Seen& s, std::ostream* os) {
    *os << "chunk " << s.chunk << (s.event.isStart() ? " start " : " end ") << s.event.sampleIndex << " time "
        << (s.event.time ? std::to_string(*s.event.time) : "none");
}

struct Stream {
    explicit Stream(std::vector<float> probabilities)
        : detector(std::move(probabilities)), vad(VadConfig::defaultConfig(), detector.model) {}

    // One 4096-sample chunk per probability; the events with the chunk that gave them.
    std::vector<Seen> run(std::size_t chunks, bool returnSeconds = true, int timeResolution = 2) {
        std::vector<Seen> seen;
        for (std::size_t i = 0; i < chunks; ++i) {
            auto result = vad.processStreamingChunk(std::vector<float>(4096, 0.1f), state, config, returnSeconds, timeResolution);
            if (result.event) seen.push_back({i, *result.event});
            history.push_back(result.state);
            state = result.state;
        }
        return seen;
    }

    vadtests::ScriptedDetector detector;
    VadManager vad;
    VadSegmentationConfig config;
    VadStreamState state = VadStreamState::initial();
    std::vector<VadStreamState> history;
};

}  // namespace

TEST(VadStreaming, TransitionTable) {
    struct Case {
        const char* name;
        std::vector<float> probabilities;
        std::vector<Seen> expected;
    };
    const Case cases[] = {
        {"speech from the first chunk", vadtests::runs({{0.9f, 3}}), {{0, {Kind::speechStart, 0, 0.0}}}},
        {"speech, then silence from chunk 20",
         vadtests::runs({{0.1f, 10}, {0.9f, 10}, {0.1f, 6}}),
         {{10, {Kind::speechStart, 39360, 2.46}}, {23, {Kind::speechEnd, 83520, 5.22}}}},
        {"speech at chunk 22 clears the pending end",
         vadtests::runs({{0.1f, 10}, {0.9f, 10}, {0.1f, 2}, {0.9f, 1}, {0.1f, 4}}),
         {{10, {Kind::speechStart, 39360, 2.46}}, {26, {Kind::speechEnd, 95808, 5.99}}}},
        {"a chunk between the thresholds keeps the pending end",
         vadtests::runs({{0.1f, 10}, {0.9f, 10}, {0.1f, 1}, {0.8f, 1}, {0.1f, 4}}),
         {{10, {Kind::speechStart, 39360, 2.46}}, {23, {Kind::speechEnd, 83520, 5.22}}}},
        {"between the thresholds starts nothing", vadtests::runs({{0.8f, 5}}), {}},
    };
    for (const auto& c : cases) {
        Stream stream(c.probabilities);
        EXPECT_EQ(stream.run(c.probabilities.size()), c.expected) << c.name;
    }
}

TEST(VadStreaming, StateAcrossChunks) {
    Stream stream(vadtests::runs({{0.1f, 10}, {0.9f, 10}, {0.1f, 6}}));
    stream.run(26);
    EXPECT_EQ(stream.history[19].triggered, true);
    EXPECT_EQ(stream.history[20].tempEndSample, 86016);
    EXPECT_EQ(stream.history[22].tempEndSample, 86016);
    EXPECT_EQ(stream.history[23].tempEndSample, std::nullopt);
    EXPECT_FALSE(stream.history[23].triggered);
    EXPECT_EQ(stream.history[25].processedSamples, 26 * 4096);
    // The model state of each chunk goes into the next one.
    EXPECT_EQ(stream.history[25].modelState.hiddenState, std::vector<float>(128, 26.0f));
    EXPECT_EQ(stream.detector.calls->at(25).hidden, std::vector<float>(128, 25.0f));
    EXPECT_EQ(stream.vad.makeStreamState(), VadStreamState::initial());
}

TEST(VadStreaming, TimesAndEmptyChunks) {
    Stream seconds(vadtests::runs({{0.1f, 10}, {0.9f, 1}}));
    EXPECT_EQ(seconds.run(11, false), (std::vector<Seen>{{10, {Kind::speechStart, 39360, std::nullopt}}}));
    Stream whole(vadtests::runs({{0.1f, 10}, {0.9f, 1}}));
    EXPECT_EQ(whole.run(11, true, 0), (std::vector<Seen>{{10, {Kind::speechStart, 39360, 2.0}}}));

    Stream empty(vadtests::runs({{0.9f, 1}}));
    empty.state.processedSamples = 8192;
    auto result = empty.vad.processStreamingChunk({}, empty.state, empty.config, false, 2);
    EXPECT_EQ(result.state.processedSamples, 8192);
    EXPECT_EQ(empty.detector.calls->at(0).audio, std::vector<float>(4160, 0.0f));
    // Start = end - padding - n with n = 0.
    ASSERT_TRUE(result.event);
    EXPECT_EQ(result.event->sampleIndex, 8192 - 1600);

    auto unrepresentable = empty.config;
    unrepresentable.speechPadding = std::numeric_limits<double>::infinity();
    EXPECT_THROW(empty.vad.processStreamingChunk({}, empty.state, unrepresentable, false, 2), std::invalid_argument);
}
