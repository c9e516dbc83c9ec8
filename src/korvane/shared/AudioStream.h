#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <ranges>
#include <shared_mutex>
#include <span>
#include <string_view>
#include <type_traits>
#include <vector>

#include "korvane/shared/AudioConverter.h"
#include "platform/audio/PcmBuffer.h"
#include "platform/audio/SampleBuffer.h"
#include "platform/sys/Error.h"

namespace korvane {

// The two live inputs of the package.
enum class AudioSource { microphone, system };

// The case name: "microphone" or "system".
std::string_view name(AudioSource source);

enum class AudioStreamChunkingStrategy {
    useFixedSkip,   // a chunk every skipSize samples; when full the oldest samples go
    useMostRecent,  // the latest chunkSize samples; when full all but the latest chunk go
};

enum class AudioStreamStartupStrategy {
    startSilent,       // as if chunkSize - skipSize samples of silence had arrived
    rampUpChunkSize,   // chunks of skipSize, 2·skipSize, ... until chunkSize
    waitForFullChunk,  // the first chunk once chunkSize samples have arrived
};

class AudioStreamError : public platform::Error {
public:
    enum class Kind { bufferTooSmall, invalidChunkSkip, invalidChunkDuration };

    static AudioStreamError bufferTooSmall() { return AudioStreamError(Kind::bufferTooSmall); }
    static AudioStreamError invalidChunkSkip() { return AudioStreamError(Kind::invalidChunkSkip); }
    static AudioStreamError invalidChunkDuration() { return AudioStreamError(Kind::invalidChunkDuration); }

    Kind kind() const { return kind_; }
    friend bool operator==(const AudioStreamError& a, const AudioStreamError& b) { return a.kind_ == b.kind_; }

private:
    explicit AudioStreamError(Kind kind);
    Kind kind_;
};

// Cuts live audio, arriving in blocks of any length from any thread, into
// fixed-length chunks that overlap by a set amount, each stamped with the
// stream time of its first sample. Time stamps on writes repair gaps (silence)
// and overlaps (overwriting); memory is bounded by a fixed capacity.
class AudioStream {
public:
    using Callback = std::function<void(std::vector<float> chunk, double chunkStartTime)>;
    struct Chunk {
        std::vector<float> chunk;
        double chunkStartTime;
    };
    enum class TaskPriority { high, medium, low, userInitiated, utility, background };

    // chunkSkip defaults to chunkDuration (no overlap), bufferCapacitySeconds to
    // chunkDuration + chunkSkip. Throws AudioStreamError.
    AudioStream(double chunkDuration, std::optional<double> chunkSkip, double streamStartTime,
                AudioStreamChunkingStrategy chunkingStrategy, AudioStreamStartupStrategy startupStrategy,
                double sampleRate, std::optional<double> bufferCapacitySeconds = std::nullopt);
    AudioStream(const AudioStream&) = delete;
    AudioStream& operator=(const AudioStream&) = delete;

    double sampleRate() const { return sampleRate_; }
    double chunkDuration() const { return chunkDuration_; }
    double chunkSkip() const { return chunkSkip_; }
    std::int64_t chunkSize() const { return chunkSize_; }
    std::int64_t skipSize() const { return skipSize_; }
    AudioStreamChunkingStrategy chunkingStrategy() const { return chunkingStrategy_; }
    double chunkOverlap() const { return chunkDuration_ - chunkSkip_; }
    std::int64_t overlapSize() const { return chunkSize_ - skipSize_; }
    bool hasNewChunk() const;

    // Every completed chunk goes to the callback on the writing thread; an
    // error it throws ends that write.
    void bind(Callback callback);
    template <class C>
    void bind(std::function<void(C, double)> callback) {
        bind(Callback([callback = std::move(callback)](std::vector<float> chunk, double time) {
            callback(C(chunk.begin(), chunk.end()), time);
        }));
    }
    // Every completed chunk goes to a new detached thread of that priority; the
    // writer does not wait, and such calls may overlap and finish in any order.
    void bind(TaskPriority priority, Callback callback);
    template <class C>
    void bind(TaskPriority priority, std::function<void(C, double)> callback) {
        bind(priority, Callback([callback = std::move(callback)](std::vector<float> chunk, double time) {
                 callback(C(chunk.begin(), chunk.end()), time);
             }));
    }
    void unbind();

    // Samples at the stream's rate; a time places the block so that it ends at
    // that stream time.
    void write(std::span<const float> samples, std::optional<double> time = std::nullopt);
    template <std::ranges::input_range R>
        requires(!std::ranges::contiguous_range<R> && std::is_convertible_v<std::ranges::range_value_t<R>, float>)
    void write(const R& samples, std::optional<double> time = std::nullopt) {
        const std::vector<float> copy(std::ranges::begin(samples), std::ranges::end(samples));
        write(std::span<const float>(copy), time);
    }
    // Converted to mono float at the stream's rate first (the converter's
    // errors are thrown before anything is written).
    void write(const platform::audio::PcmBuffer& buffer, std::optional<double> time = std::nullopt);
    void write(const platform::audio::SampleBuffer& sampleBuffer, std::optional<double> time = std::nullopt);

    std::optional<Chunk> readChunkIfAvailable();
    // The next chunk, as C, handed to the body; an absent result (false for a
    // body without result) when no chunk is complete.
    template <class C = std::vector<float>, class Body>
    auto withChunkIfAvailable(Body&& body) {
        using Result = std::invoke_result_t<Body&, C, double>;
        auto next = readChunkIfAvailable();
        if constexpr (std::is_void_v<Result>) {
            if (!next) return false;
            body(C(next->chunk.begin(), next->chunk.end()), next->chunkStartTime);
            return true;
        } else {
            if (!next) return std::optional<Result>();
            return std::optional<Result>(body(C(next->chunk.begin(), next->chunk.end()), next->chunkStartTime));
        }
    }

private:
    using SharedCallback = std::shared_ptr<const Callback>;

    SharedCallback currentCallback() const;
    void deliver();
    // The rest run with the lock held exclusively.
    std::int64_t makeRoom(std::int64_t count, std::int64_t cap, std::int64_t target);
    void forgetOldest(std::int64_t count);
    void appendSamples(std::span<const float> samples);
    void appendZeros(std::int64_t count, std::int64_t blockSize);
    void place(std::int64_t blockSize, double time);
    std::optional<Chunk> extractChunk();

    const double sampleRate_;
    const double chunkDuration_;
    const double chunkSkip_;
    std::int64_t chunkSize_ = 0;
    std::int64_t skipSize_ = 0;
    const AudioStreamChunkingStrategy chunkingStrategy_;
    std::int64_t writeIndex_ = 0;
    SharedCallback callback_;
    std::int64_t temporaryChunkSize_ = 0;
    double bufferStartTime_ = 0;
    std::vector<float> buffer_;
    mutable std::shared_mutex queue_;  // writers exclusive, readers of state shared
    std::unique_ptr<AudioConverter> converter_;
};

}  // namespace korvane
