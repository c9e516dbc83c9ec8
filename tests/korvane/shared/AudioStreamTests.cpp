#include <gtest/gtest.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

#include "AudioFixtures.h"
#include "korvane/shared/AudioStream.h"

using korvane::AudioStream;
using korvane::AudioStreamError;
using Chunking = korvane::AudioStreamChunkingStrategy;
using Startup = korvane::AudioStreamStartupStrategy;
namespace fx = audiofixtures;

namespace {

// Sample i holds the value i + 1 (exact in float), so a chunk shows where it came from.
std::vector<float> counting(std::size_t count, std::size_t from = 0) {
    std::vector<float> v(count);
    for (std::size_t i = 0; i < count; ++i) v[i] = static_cast<float>(from + i + 1);
    return v;
}

struct Seen {
    std::size_t size;
    double start;
    float first, last;
    friend bool operator==(const Seen&, const Seen&) = default;
};

std::ostream& operator<<(std::ostream& out, const Seen& s) {
    return out << "{" << s.size << " @" << s.start << " " << s.first << ".." << s.last << "}";
}

Seen seen(const std::vector<float>& chunk, double start) { return {chunk.size(), start, chunk.front(), chunk.back()}; }

// Binds a recorder and returns where it records.
std::shared_ptr<std::vector<Seen>> record(AudioStream& stream) {
    auto log = std::make_shared<std::vector<Seen>>();
    stream.bind([log](std::vector<float> chunk, double start) { log->push_back(seen(chunk, start)); });
    return log;
}

}  // namespace

TEST(AudioStream, ConstructionChecksSizes) {
    struct Case {
        double duration;
        std::optional<double> skip, capacity;
        AudioStreamError::Kind expected;
    };
    const Case cases[] = {
        {0.00001, std::nullopt, std::nullopt, AudioStreamError::Kind::invalidChunkDuration},
        {1.0, 1.5, std::nullopt, AudioStreamError::Kind::invalidChunkSkip},
        {1.0, 0.0, std::nullopt, AudioStreamError::Kind::invalidChunkSkip},
        {1.0, std::nullopt, 0.5, AudioStreamError::Kind::bufferTooSmall},
    };
    for (const auto& c : cases) {
        try {
            AudioStream(c.duration, c.skip, 0, Chunking::useFixedSkip, Startup::waitForFullChunk, 16000, c.capacity);
            ADD_FAILURE() << c.duration;
        } catch (const AudioStreamError& e) {
            EXPECT_EQ(e.kind(), c.expected);
        }
    }
    EXPECT_EQ(AudioStreamError::bufferTooSmall().description(), "The operation couldn’t be completed. (Korvane.AudioStreamError error 0.)");

    AudioStream stream(1.0, 0.25, 0, Chunking::useFixedSkip, Startup::waitForFullChunk, 16000);
    EXPECT_EQ(stream.chunkSize(), 16000);
    EXPECT_EQ(stream.skipSize(), 4000);
    EXPECT_EQ(stream.overlapSize(), 12000);
    EXPECT_DOUBLE_EQ(stream.chunkOverlap(), 0.75);
    EXPECT_FALSE(stream.hasNewChunk());
}

TEST(AudioStream, ChunkSequencesForEachStrategy) {
    struct Case {
        const char* name;
        std::optional<double> skip;
        Chunking chunking;
        Startup startup;
        std::optional<double> capacity;
        std::vector<std::size_t> writes;
        std::vector<Seen> expected;
    };
    const Case cases[] = {
        {"no overlap", std::nullopt, Chunking::useFixedSkip, Startup::waitForFullChunk, std::nullopt, {5000, 20000, 23000},
         {{16000, 0.0, 1, 16000}, {16000, 1.0, 16001, 32000}, {16000, 2.0, 32001, 48000}}},
        {"half overlap", 0.5, Chunking::useFixedSkip, Startup::waitForFullChunk, std::nullopt, {16000, 8000, 8000},
         {{16000, 0.0, 1, 16000}, {16000, 0.5, 8001, 24000}, {16000, 1.0, 16001, 32000}}},
        {"ramping up", 0.5, Chunking::useFixedSkip, Startup::rampUpChunkSize, std::nullopt, {8000, 8000, 8000, 8000},
         {{8000, 0.0, 1, 8000}, {16000, 0.0, 1, 16000}, {16000, 0.5, 8001, 24000}, {16000, 1.0, 16001, 32000}}},
        {"silent start", 0.5, Chunking::useFixedSkip, Startup::startSilent, std::nullopt, {8000, 8000},
         {{16000, -0.5, 0, 8000}, {16000, 0.0, 1, 16000}}},
        {"most recent only", 0.5, Chunking::useMostRecent, Startup::waitForFullChunk, 1.5, {40000, 8000},
         {{16000, 1.5, 24001, 40000}, {16000, 2.0, 32001, 48000}}},
        {"fixed skip drops the oldest when full", 0.5, Chunking::useFixedSkip, Startup::waitForFullChunk, std::nullopt, {40000},
         {{16000, 1.0, 16001, 32000}, {16000, 1.5, 24001, 40000}}},
    };
    for (const auto& c : cases) {
        AudioStream stream(1.0, c.skip, 0, c.chunking, c.startup, 16000, c.capacity);
        auto log = record(stream);
        std::size_t written = 0;
        for (std::size_t n : c.writes) {
            stream.write(counting(n, written));
            written += n;
        }
        EXPECT_EQ(*log, c.expected) << c.name;
        EXPECT_FALSE(stream.hasNewChunk()) << c.name;
    }
}

TEST(AudioStream, SilentStartChunkBeginsWithZeros) {
    AudioStream stream(1.0, 0.5, 0, Chunking::useFixedSkip, Startup::startSilent, 16000);
    stream.write(counting(8000));
    auto chunk = stream.readChunkIfAvailable();
    ASSERT_TRUE(chunk);
    EXPECT_EQ(std::vector<float>(chunk->chunk.begin(), chunk->chunk.begin() + 8000), std::vector<float>(8000, 0.0f));
    EXPECT_EQ(std::vector<float>(chunk->chunk.begin() + 8000, chunk->chunk.end()), counting(8000));
    EXPECT_DOUBLE_EQ(chunk->chunkStartTime, -0.5);
}

TEST(AudioStream, TimeStampsInsertSilenceAndOverwrite) {
    AudioStream stream(1.0, std::nullopt, 0, Chunking::useFixedSkip, Startup::waitForFullChunk, 16000);
    stream.write(counting(1600), 0.2);  // ends at 0.2 s: 1,600 zeros first
    stream.write(counting(1600, 5000), 0.1);  // ends at 0.1 s: back to 0, overwriting
    stream.write(counting(14400, 9000));
    auto chunk = stream.readChunkIfAvailable();
    ASSERT_TRUE(chunk);
    EXPECT_DOUBLE_EQ(chunk->chunkStartTime, 0.0);
    EXPECT_EQ(std::vector<float>(chunk->chunk.begin(), chunk->chunk.begin() + 1600), counting(1600, 5000));
    EXPECT_EQ(std::vector<float>(chunk->chunk.begin() + 1600, chunk->chunk.end()), counting(14400, 9000));

    // A gap beyond the capacity (2 s) keeps the last second of silence and the
    // block, and moves the time origin.
    AudioStream far(1.0, std::nullopt, 0, Chunking::useFixedSkip, Startup::waitForFullChunk, 16000);
    far.write(counting(16000), 10.0);
    chunk = far.readChunkIfAvailable();
    ASSERT_TRUE(chunk);
    EXPECT_DOUBLE_EQ(chunk->chunkStartTime, 8.0);
    EXPECT_EQ(chunk->chunk, std::vector<float>(16000, 0.0f));
    chunk = far.readChunkIfAvailable();
    ASSERT_TRUE(chunk);
    EXPECT_DOUBLE_EQ(chunk->chunkStartTime, 9.0);
    EXPECT_EQ(chunk->chunk, counting(16000));
}

TEST(AudioStream, DeliveryRules) {
    AudioStream stream(0.1, std::nullopt, 0, Chunking::useFixedSkip, Startup::waitForFullChunk, 16000, 1.0);
    stream.write(counting(1600));  // no callback yet: the chunk waits
    auto log = record(stream);
    stream.write(std::vector<float>{});
    EXPECT_TRUE(log->empty()) << "an empty write delivers nothing";
    EXPECT_TRUE(stream.hasNewChunk());
    stream.write(counting(1, 1600));
    EXPECT_EQ(log->size(), 1u);

    // Unbinding inside the callback stops after the current chunk.
    int calls = 0;
    stream.bind([&](std::vector<float>, double) {
        ++calls;
        stream.unbind();
    });
    stream.write(counting(4800, 1601));
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(stream.readChunkIfAvailable());
    EXPECT_TRUE(stream.readChunkIfAvailable());
    EXPECT_FALSE(stream.readChunkIfAvailable());

    // A failing callback fails the write; its chunk is consumed, the others stay.
    AudioStream failing(0.1, std::nullopt, 0, Chunking::useFixedSkip, Startup::waitForFullChunk, 16000, 1.0);
    failing.bind([](std::vector<float>, double) { throw std::runtime_error("consumer broke"); });
    EXPECT_THROW(failing.write(counting(3200)), std::runtime_error);
    failing.unbind();
    auto left = failing.readChunkIfAvailable();
    ASSERT_TRUE(left);
    EXPECT_DOUBLE_EQ(left->chunkStartTime, 0.1);
}

TEST(AudioStream, ChunksAsOtherCollections) {
    AudioStream stream(0.1, std::nullopt, 0, Chunking::useFixedSkip, Startup::waitForFullChunk, 16000, 1.0);
    EXPECT_FALSE(stream.withChunkIfAvailable([](std::vector<float>, double) { ADD_FAILURE(); }));
    const auto values = counting(3200);
    const std::deque<float> samples(values.begin(), values.end());
    stream.write(samples);  // any collection of floats
    auto size = stream.withChunkIfAvailable<std::deque<float>>([](std::deque<float> chunk, double start) {
        EXPECT_EQ(start, 0.0);
        return chunk.size();
    });
    EXPECT_EQ(size, std::optional<std::size_t>(1600));

    std::vector<std::size_t> sizes;
    stream.bind<std::deque<float>>(std::function<void(std::deque<float>, double)>(
        [&](std::deque<float> chunk, double) { sizes.push_back(chunk.size()); }));
    stream.write(counting(1));
    EXPECT_EQ(sizes, std::vector<std::size_t>{1600});
}

TEST(AudioStream, DetachedCallbacksRunOffTheWritingThread) {
    AudioStream stream(0.1, std::nullopt, 0, Chunking::useFixedSkip, Startup::waitForFullChunk, 16000, 1.0);
    // Shared with the detached threads, which may outlive this test's frame.
    struct State {
        std::mutex mutex;
        std::condition_variable done;
        std::set<double> starts;
        bool onWriter = false;
    };
    auto state = std::make_shared<State>();
    const auto writer = std::this_thread::get_id();
    stream.bind(AudioStream::TaskPriority::background, [state, writer](std::vector<float> chunk, double start) {
        std::lock_guard lock(state->mutex);
        state->onWriter = state->onWriter || std::this_thread::get_id() == writer;
        if (chunk.size() == 1600) state->starts.insert(start);
        state->done.notify_all();
    });
    stream.write(counting(4800));
    std::unique_lock lock(state->mutex);
    ASSERT_TRUE(state->done.wait_for(lock, std::chrono::seconds(10), [&] { return state->starts.size() == 3; }));
    EXPECT_EQ(state->starts, (std::set<double>{0.0, 0.1, 0.2}));
    EXPECT_FALSE(state->onWriter);
}

TEST(AudioStream, PlatformBuffersAreConvertedFirst) {
    AudioStream stream(0.1, std::nullopt, 0, Chunking::useFixedSkip, Startup::waitForFullChunk, 16000, 1.0);
    const auto tone = fx::sine(440, 48000, 4800);
    stream.write(fx::buffer({tone, tone}, 48000));  // 0.1 s
    auto chunk = stream.readChunkIfAvailable();
    ASSERT_TRUE(chunk);
    EXPECT_EQ(chunk->chunk.size(), 1600u);

    stream.write(platform::audio::SampleBuffer::of(fx::buffer({fx::exactRamp(1600, 3)}, 16000)));
    chunk = stream.readChunkIfAvailable();
    ASSERT_TRUE(chunk);
    EXPECT_EQ(chunk->chunk, fx::exactRamp(1600, 3));

    platform::audio::SampleBuffer broken = platform::audio::SampleBuffer::of(fx::buffer({counting(1600)}, 16000));
    broken.formatDescription.reset();
    EXPECT_THROW(stream.write(broken), korvane::AudioConverterError);
    EXPECT_FALSE(stream.hasNewChunk());
}

TEST(AudioStream, ConcurrentWritersLoseNoSamples) {
    AudioStream stream(0.1, std::nullopt, 0, Chunking::useFixedSkip, Startup::waitForFullChunk, 16000, 10.0);
    std::mutex mutex;
    std::size_t delivered = 0;
    stream.bind([&](std::vector<float> chunk, double) {
        std::lock_guard lock(mutex);
        delivered += chunk.size();
    });
    std::vector<std::thread> writers;
    for (int t = 0; t < 4; ++t)
        writers.emplace_back([&] {
            for (int i = 0; i < 100; ++i) stream.write(counting(160));
        });
    for (auto& w : writers) w.join();
    EXPECT_EQ(delivered, 4u * 100u * 160u);
}
