#include "korvane/shared/AudioStream.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <mutex>
#include <thread>

#include "korvane/shared/AppLogger.h"

namespace korvane {

std::string_view name(AudioSource source) {
    return source == AudioSource::microphone ? "microphone" : "system";
}

namespace {

// Nearest, halves away from zero; saturated well inside 64 bits so that sums
// of a few such values cannot overflow.
std::int64_t rounded(double value) {
    constexpr double limit = 4.0e18;
    if (std::isnan(value)) return 0;
    if (value >= limit) return static_cast<std::int64_t>(limit);
    if (value <= -limit) return -static_cast<std::int64_t>(limit);
    return std::llround(value);
}

int niceness(AudioStream::TaskPriority priority) {
    switch (priority) {
        case AudioStream::TaskPriority::background: return 10;
        case AudioStream::TaskPriority::low:
        case AudioStream::TaskPriority::utility: return 5;
        default: return 0;
    }
}

}  // namespace

AudioStreamError::AudioStreamError(Kind kind)
    : platform::Error("The operation couldn’t be completed. (Korvane.AudioStreamError error " +
                      std::to_string(static_cast<int>(kind)) + ".)"),
      kind_(kind) {}

AudioStream::AudioStream(double chunkDuration, std::optional<double> chunkSkip, double streamStartTime,
                         AudioStreamChunkingStrategy chunkingStrategy, AudioStreamStartupStrategy startupStrategy,
                         double sampleRate, std::optional<double> bufferCapacitySeconds)
    : sampleRate_(sampleRate),
      chunkDuration_(chunkDuration),
      chunkSkip_(chunkSkip.value_or(chunkDuration)),
      chunkingStrategy_(chunkingStrategy) {
    chunkSize_ = rounded(chunkDuration_ * sampleRate_);
    skipSize_ = rounded(chunkSkip_ * sampleRate_);
    if (chunkSize_ < 1) throw AudioStreamError::invalidChunkDuration();
    if (skipSize_ < 1 || skipSize_ > chunkSize_) throw AudioStreamError::invalidChunkSkip();
    const std::int64_t capacity = rounded(sampleRate_ * bufferCapacitySeconds.value_or(chunkDuration_ + chunkSkip_));
    if (capacity < chunkSize_) throw AudioStreamError::bufferTooSmall();

    buffer_.assign(static_cast<std::size_t>(capacity), 0.0f);
    converter_ = std::make_unique<AudioConverter>(sampleRate_);
    switch (startupStrategy) {
        case AudioStreamStartupStrategy::startSilent:
            writeIndex_ = chunkSize_ - skipSize_;  // the buffer's zeros are the silence
            temporaryChunkSize_ = chunkSize_;
            bufferStartTime_ = streamStartTime - (chunkDuration_ - chunkSkip_);
            break;
        case AudioStreamStartupStrategy::rampUpChunkSize:
            temporaryChunkSize_ = skipSize_;
            bufferStartTime_ = streamStartTime;
            break;
        case AudioStreamStartupStrategy::waitForFullChunk:
            temporaryChunkSize_ = chunkSize_;
            bufferStartTime_ = streamStartTime;
            break;
    }
}

bool AudioStream::hasNewChunk() const {
    std::shared_lock lock(queue_);
    return writeIndex_ >= temporaryChunkSize_;
}

void AudioStream::bind(Callback callback) {
    auto shared = std::make_shared<const Callback>(std::move(callback));
    std::unique_lock lock(queue_);
    callback_ = std::move(shared);
}

void AudioStream::bind(TaskPriority priority, Callback callback) {
    auto target = std::make_shared<const Callback>(std::move(callback));
    bind([target, priority](std::vector<float> chunk, double time) {
        std::thread([target, priority, chunk = std::move(chunk), time]() mutable {
            if (const int nice = niceness(priority))
                ::setpriority(PRIO_PROCESS, static_cast<id_t>(::syscall(SYS_gettid)), nice);
            try {
                (*target)(std::move(chunk), time);
            } catch (const std::exception& error) {
                AppLogger("AudioStream").error("Chunk callback failed: " + platform::describe(error));
            }
        }).detach();
    });
}

void AudioStream::unbind() {
    std::unique_lock lock(queue_);
    callback_.reset();
}

AudioStream::SharedCallback AudioStream::currentCallback() const {
    std::shared_lock lock(queue_);
    return callback_;
}

void AudioStream::write(std::span<const float> samples, std::optional<double> time) {
    if (samples.empty()) return;
    {
        std::unique_lock lock(queue_);
        if (time) place(static_cast<std::int64_t>(samples.size()), *time);
        appendSamples(samples);
    }
    deliver();
}

void AudioStream::write(const platform::audio::PcmBuffer& buffer, std::optional<double> time) {
    const std::vector<float> samples = converter_->resampleBuffer(buffer);
    write(std::span<const float>(samples), time);
}

void AudioStream::write(const platform::audio::SampleBuffer& sampleBuffer, std::optional<double> time) {
    const std::vector<float> samples =
        converter_->convertBuffer(converter_->extractAVAudioPCMBuffer(sampleBuffer), converter_->targetFormat());
    write(std::span<const float>(samples), time);
}

void AudioStream::deliver() {
    // Re-read after each call so that an unbind from inside the callback stops
    // further deliveries; a callback may itself write to the stream.
    for (SharedCallback callback = currentCallback(); callback; callback = currentCallback()) {
        std::optional<Chunk> next;
        {
            std::unique_lock lock(queue_);
            next = extractChunk();
        }
        if (!next) return;
        (*callback)(std::move(next->chunk), next->chunkStartTime);
    }
}

std::optional<AudioStream::Chunk> AudioStream::readChunkIfAvailable() {
    std::unique_lock lock(queue_);
    return extractChunk();
}

void AudioStream::place(std::int64_t blockSize, double time) {
    const std::int64_t expectedEnd = rounded(bufferStartTime_ * sampleRate_) + writeIndex_ + blockSize;
    const std::int64_t actualEnd = rounded(sampleRate_ * time);
    const std::int64_t gap = actualEnd - expectedEnd;
    if (gap > 0) {
        appendZeros(gap, blockSize);
    } else if (gap < 0) {
        writeIndex_ += gap;
        if (writeIndex_ < 0) {
            bufferStartTime_ += static_cast<double>(writeIndex_) / sampleRate_;
            writeIndex_ = 0;
        }
    }
}

std::int64_t AudioStream::makeRoom(std::int64_t count, std::int64_t cap, std::int64_t target) {
    std::int64_t end = writeIndex_ + count;
    if (end > cap) {
        forgetOldest(end - target);
        end = target;
    }
    if (end < 1) {
        writeIndex_ = end;
        return 0;
    }
    if (writeIndex_ >= 0) return count;
    const std::int64_t added = count + writeIndex_;
    writeIndex_ = 0;
    return added;
}

void AudioStream::forgetOldest(std::int64_t count) {
    if (count < writeIndex_)
        std::memmove(buffer_.data(), buffer_.data() + count, static_cast<std::size_t>(writeIndex_ - count) * sizeof(float));
    writeIndex_ -= count;
    bufferStartTime_ += static_cast<double>(count) / sampleRate_;
}

void AudioStream::appendSamples(std::span<const float> samples) {
    const auto capacity = static_cast<std::int64_t>(buffer_.size());
    const std::int64_t target = chunkingStrategy_ == AudioStreamChunkingStrategy::useFixedSkip ? capacity : temporaryChunkSize_;
    const auto count = static_cast<std::int64_t>(samples.size());
    const std::int64_t added = makeRoom(count, capacity, target);
    if (added > 0) {
        std::memcpy(buffer_.data() + writeIndex_, samples.data() + (count - added), static_cast<std::size_t>(added) * sizeof(float));
        writeIndex_ += added;
    }
}

void AudioStream::appendZeros(std::int64_t count, std::int64_t blockSize) {
    const auto capacity = static_cast<std::int64_t>(buffer_.size());
    const std::int64_t target =
        (chunkingStrategy_ == AudioStreamChunkingStrategy::useFixedSkip ? capacity : temporaryChunkSize_) - blockSize;
    const std::int64_t added = makeRoom(count, capacity - blockSize, target);
    if (added >= 1) {
        std::fill_n(buffer_.data() + writeIndex_, added, 0.0f);
        writeIndex_ += added;
    }
}

std::optional<AudioStream::Chunk> AudioStream::extractChunk() {
    if (writeIndex_ < temporaryChunkSize_) return std::nullopt;
    const std::int64_t first =
        chunkingStrategy_ == AudioStreamChunkingStrategy::useFixedSkip ? 0 : writeIndex_ - temporaryChunkSize_;
    Chunk chunk{std::vector<float>(buffer_.begin() + first, buffer_.begin() + first + temporaryChunkSize_),
                bufferStartTime_ + static_cast<double>(first) / sampleRate_};
    if (temporaryChunkSize_ == chunkSize_) {
        forgetOldest(chunkingStrategy_ == AudioStreamChunkingStrategy::useFixedSkip ? skipSize_
                                                                                   : writeIndex_ - (chunkSize_ - skipSize_));
    } else {
        temporaryChunkSize_ = std::min(chunkSize_, temporaryChunkSize_ + skipSize_);
    }
    return chunk;
}

}  // namespace korvane
