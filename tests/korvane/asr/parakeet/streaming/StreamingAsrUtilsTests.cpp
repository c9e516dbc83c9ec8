#include <gtest/gtest.h>

#include <numeric>
#include <stdexcept>

#include "korvane/asr/parakeet/streaming/EncoderCacheManager.h"
#include "korvane/asr/parakeet/streaming/StreamingAsrUtils.h"
#include "korvane/shared/AudioConverter.h"
#include "korvane/shared/AudioFixtures.h"
#include "support/ml/TinyBundle.h"

using korvane::EncoderCacheManager;
using korvane::StreamingAsrUtils;
using platform::ml::MultiArrayDataType;

namespace {

std::vector<float> ramp(std::size_t count, float start = 1) {
    std::vector<float> samples(count);
    std::iota(samples.begin(), samples.end(), start);
    return samples;
}

// Records every chunk it is handed.
struct Recorder {
    std::vector<std::vector<float>> chunks;
    StreamingAsrUtils::ChunkHandler handler() {
        return [this](std::span<const float> chunk) { chunks.emplace_back(chunk.begin(), chunk.end()); };
    }
};

}  // namespace

TEST(StreamingAsrUtils, RemainingAudioIsPaddedAndDecodedWhole) {
    Recorder empty;
    std::vector<float> buffer;
    EXPECT_FALSE(StreamingAsrUtils::processRemainingAudio(buffer, 17920, empty.handler()));
    EXPECT_TRUE(empty.chunks.empty());

    Recorder shortRest;
    buffer = ramp(100);
    EXPECT_TRUE(StreamingAsrUtils::processRemainingAudio(buffer, 17920, shortRest.handler()));
    ASSERT_EQ(shortRest.chunks.size(), 1u);
    std::vector<float> padded = ramp(100);
    padded.resize(17920, 0.0f);
    EXPECT_EQ(shortRest.chunks[0], padded);
    EXPECT_TRUE(buffer.empty());

    // More than a chunk: every sample is decoded, the tail padded in a second chunk.
    Recorder longRest;
    buffer = ramp(20000);
    EXPECT_TRUE(StreamingAsrUtils::processRemainingAudio(buffer, 17920, longRest.handler()));
    ASSERT_EQ(longRest.chunks.size(), 2u);
    EXPECT_EQ(longRest.chunks[0], ramp(17920));
    std::vector<float> tail = ramp(2080, 17921);
    tail.resize(17920, 0.0f);
    EXPECT_EQ(longRest.chunks[1], tail);
    EXPECT_TRUE(buffer.empty());
}

TEST(StreamingAsrUtils, RemainingOverlappingChunksStepByTheShift) {
    // Whole chunks at 0 and 1280, then the 1440 samples after the last shift, padded.
    Recorder recorder;
    std::vector<float> buffer = ramp(4000);
    EXPECT_TRUE(StreamingAsrUtils::processRemainingAudio(buffer, 2560, 1280, recorder.handler()));
    ASSERT_EQ(recorder.chunks.size(), 3u);
    EXPECT_EQ(recorder.chunks[1], ramp(2560, 1281));
    std::vector<float> tail = ramp(1440, 2561);
    tail.resize(2560, 0.0f);
    EXPECT_EQ(recorder.chunks[2], tail);
    EXPECT_TRUE(buffer.empty());
}

TEST(StreamingAsrUtils, AFailingChunkStaysInTheBuffer) {
    auto failing = [](std::span<const float>) { throw std::runtime_error("model failed"); };
    std::vector<float> buffer = ramp(100);
    EXPECT_THROW(StreamingAsrUtils::processRemainingAudio(buffer, 160, failing), std::runtime_error);
    std::vector<float> padded = ramp(100);
    padded.resize(160, 0.0f);
    EXPECT_EQ(buffer, padded);

    // The second of three whole chunks fails: the first is gone, the rest waits unpadded.
    int calls = 0;
    buffer = ramp(350);
    EXPECT_THROW(StreamingAsrUtils::processRemainingAudio(buffer, 100,
                                                          [&](std::span<const float>) {
                                                              if (++calls == 2) throw std::runtime_error("model failed");
                                                          }),
                 std::runtime_error);
    EXPECT_EQ(buffer, ramp(250, 101));
}

TEST(StreamingAsrUtils, WholeChunksAdvanceByTheShift) {
    struct Case {
        std::size_t samples, chunk, shift, handled, left;
    };
    const Case cases[] = {
        {17919, 17920, 17920, 0, 17919}, {17920, 17920, 17920, 1, 0},
        {40000, 17920, 17920, 2, 4160},  {5120, 2560, 1280, 3, 1280},  // overlapping chunks at 0, 1280 and 2560
        {2559, 2560, 1280, 0, 2559},
    };
    for (const auto& c : cases) {
        Recorder recorder;
        std::vector<float> buffer = ramp(c.samples);
        EXPECT_EQ(StreamingAsrUtils::processWholeChunks(buffer, c.chunk, c.shift, recorder.handler()), c.handled) << c.samples;
        EXPECT_EQ(buffer, ramp(c.left, static_cast<float>(c.samples - c.left + 1))) << c.samples;
        for (std::size_t i = 0; i < recorder.chunks.size(); ++i)
            EXPECT_EQ(recorder.chunks[i], ramp(c.chunk, static_cast<float>(i * c.shift + 1))) << c.samples << " chunk " << i;
    }
}

TEST(StreamingAsrUtils, AppendAndResetSharedState) {
    std::vector<float> buffer{9.0f};
    StreamingAsrUtils::appendAudio(audiofixtures::buffer({{0.25f, -0.5f, 1.0f}}, 16000), korvane::AudioConverter(), buffer);
    EXPECT_EQ(buffer, (std::vector<float>{9.0f, 0.25f, -0.5f, 1.0f}));

    std::vector<int> tokens{1, 2};
    int chunks = 7;
    StreamingAsrUtils::resetSharedState(buffer, tokens, chunks);
    EXPECT_TRUE(buffer.empty());
    EXPECT_TRUE(tokens.empty());
    EXPECT_EQ(chunks, 0);
}

TEST(EncoderCacheManager, InitialCachesAreZeroArraysOfTheGivenShapes) {
    const auto caches = EncoderCacheManager::createInitialCaches({{1, 24, 70, 1024}, {1, 24, 1024, 8}, {1}});
    EXPECT_EQ(caches.channel.count(), 1720320u);
    EXPECT_EQ(caches.time.count(), 196608u);
    EXPECT_EQ(caches.len.count(), 1u);
    EXPECT_EQ(caches.channel.dataType(), MultiArrayDataType::float32);
    EXPECT_EQ(caches.time.dataType(), MultiArrayDataType::float32);
    EXPECT_EQ(caches.len.dataType(), MultiArrayDataType::int32);
    for (const auto* array : {&caches.channel, &caches.time, &caches.len}) {
        const auto values = testsupport::elements(*array);
        EXPECT_TRUE(std::all_of(values.begin(), values.end(), [](double v) { return v == 0; }));
    }
}

TEST(EncoderCacheManager, ExtractsOnlyTheArraysPresent) {
    platform::ml::DictionaryFeatureProvider output(
        {{"time_out", testsupport::makeArray({2}, {1, 2})}, {"len_out", platform::ml::FeatureValue::fromInt64(3)}});
    const auto caches = EncoderCacheManager::extractCachesFromOutput(output, "channel_out", "time_out", "len_out");
    EXPECT_FALSE(caches.channel);
    ASSERT_TRUE(caches.time);
    EXPECT_EQ(testsupport::elements(*caches.time), (std::vector<double>{1, 2}));
    EXPECT_FALSE(caches.len);
}
