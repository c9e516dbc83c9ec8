#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

#include "korvane/diarizer/lseend/LSEENDInput.h"
#include "korvane/diarizer/lseend/LSEENDMetadata.h"
#include "korvane/diarizer/lseend/LSEENDState.h"
#include "korvane/diarizer/lseend/StreamingChunkQueue.h"

namespace korvane {

class AudioConverter;
class AudioMelSpectrogram;

// Turns audio in pieces of any length and rate into the inputs of the LS-EEND step model:
// samples at the model rate are cut into steps with the overlap the mel front end needs, become
// base-10 log-mel frames normalised by their running mean, and are cut into the overlapping
// windows one step consumes. Each window goes into the one LSEENDInput this stream owns, with its
// slice of the decoder mask (the stream's first convDelay output frames are masked) and its
// warm-up count.
//
// Every operation holds the stream's lock; the input it hands out is used after the lock is
// released and overwritten by the next window, so one caller drives a stream at a time.
class LSEENDFeatureProvider {
public:
    // Everything a stream holds, its model state deep-copied.
    struct Snapshot {
        LSEENDState state;
        StreamingChunkQueue melQueue;
        StreamingChunkQueue audioQueue;
        std::vector<float> cmnMean;
        std::int64_t cmnCount = 0;
        std::int64_t decoderMaskEnd = 0;
    };

    // A fresh stream, or one continuing from a snapshot (whose state becomes the live state).
    // Allocation errors pass on.
    explicit LSEENDFeatureProvider(const LSEENDMetadata& metadata, std::optional<Snapshot> restoringFrom = std::nullopt);
    ~LSEENDFeatureProvider();
    LSEENDFeatureProvider(const LSEENDFeatureProvider&) = delete;
    LSEENDFeatureProvider& operator=(const LSEENDFeatureProvider&) = delete;

    // Whole windows ready in the mel queue.
    std::int64_t readyChunks() const;

    // Samples at `sampleRate` (none: already at the model rate) are converted and queued; with
    // eagerPreprocessing they become mel frames at once. Conversion errors pass on, nothing queued.
    void enqueueAudio(std::span<const float> samples, std::optional<double> sampleRate, bool eagerPreprocessing);
    // Decodes and converts the file, queues its samples and makes mel frames; the sample count.
    // Audio with an unusable sample is refused whole (NonFiniteAudioError), nothing queued.
    std::int64_t enqueueAudioFile(const std::filesystem::path& file);
    // Ends the stream with silence: the right half of the last analysis windows, the last
    // windows' right context and the convDelay frames the model lags by, up to a whole step.
    void drainRightContextWithSilence(bool flush);
    // The next window in the stream's input; none when no whole window is buffered.
    LSEENDInput* emitNextChunk();

    Snapshot takeSnapshot() const;
    // Restores queues, running mean and mask position; the model state too unless keepingState.
    void rollback(Snapshot snapshot, bool keepingState);
    // As a fresh stream, keeping the reserved room, the front end and the input object.
    void reset();

    const LSEENDInput& input() const { return *input_; }
    // For inspection: copies taken under the lock.
    StreamingChunkQueue audioQueue() const;
    StreamingChunkQueue melQueue() const;

private:
    // The caller holds the lock.
    void computeFeatures();

    const LSEENDMetadata metadata_;
    const float log10Scale_ = 0.4342945f;
    const std::vector<float> decoderMask_;
    const std::int64_t flushSampleCount_;
    const std::int64_t chunkFrames_;
    const std::int64_t nMels_;
    std::unique_ptr<AudioMelSpectrogram> melSpectrogram_;
    std::unique_ptr<AudioConverter> converter_;
    std::unique_ptr<LSEENDInput> input_;
    StreamingChunkQueue melQueue_;
    StreamingChunkQueue audioQueue_;
    std::vector<float> cmnMean_;
    std::int64_t cmnCount_ = 0;
    std::int64_t decoderMaskEnd_ = 0;
    mutable std::mutex lock_;
};

}  // namespace korvane
