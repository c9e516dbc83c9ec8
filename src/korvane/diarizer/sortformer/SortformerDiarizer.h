#pragma once

#include <cstdint>
#include <exception>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "korvane/diarizer/Diarizer.h"
#include "korvane/diarizer/DiarizerTimelineConfig.h"
#include "korvane/diarizer/sortformer/SortformerConfig.h"
#include "korvane/diarizer/sortformer/SortformerModels.h"
#include "korvane/diarizer/sortformer/SortformerStateUpdater.h"
#include "korvane/diarizer/sortformer/SortformerStreamingState.h"
#include "korvane/shared/AppLogger.h"

namespace korvane {

class AudioMelSpectrogram;

// The streaming diarizer on the Sortformer model. Audio at any rate is converted to 16 kHz,
// turned into log-mel frames as soon as each frame's whole window is buffered, and cut into chunks
// of chunkLen model frames with their context; each chunk runs through the model together with
// the speaker cache and FIFO, and its core frames (final) and right-context frames (tentative)
// go to the timeline. Frames fall on one grid from the start of a stream, so the predictions do
// not depend on how the audio was split into pieces, and a stream that is finalized gets the
// same predictions as processComplete() of the same samples.
//
//     SortformerDiarizer diarizer;
//     diarizer.initialize(SortformerModels::loadFromHuggingFace(SortformerConfig::defaultConfig()));
//     while (capturing) if (auto update = diarizer.process(piece, 48000.0)) show(*update);
//     diarizer.finalizeSession();
//
// Thread-safe: one lock serialises all work, model predictions and timeline writes included; it
// is not re-entrant, so callbacks must not call back into the diarizer.
class SortformerDiarizer final : public Diarizer {
public:
    // The timeline takes timelineConfig with the configuration's speaker count. Throws
    // SortformerError::configurationError for a configuration no model can run with.
    explicit SortformerDiarizer(const SortformerConfig& config = SortformerConfig::defaultConfig(),
                                const DiarizerTimelineConfig& timelineConfig = DiarizerTimelineConfig::sortformerDefault());
    ~SortformerDiarizer() override;

    // Compiles and loads a model package; load errors leave the diarizer as it was. Either
    // initialize starts an empty stream: fresh state, empty buffers, timeline emptied of
    // predictions and speakers.
    void initialize(const std::filesystem::path& mainModelPath);
    void initialize(const SortformerModels& models);

    bool isAvailable() const override;
    std::int64_t numFramesProcessed() const override;
    std::optional<std::int64_t> targetSampleRate() const override;
    // 1 / the single-precision frame duration: 12.500000279...
    std::optional<double> modelFrameHz() const override;
    std::optional<std::int64_t> numSpeakers() const override;
    std::shared_ptr<DiarizerTimeline> timeline() const override;
    const SortformerConfig& config() const { return config_; }
    // A copy of the speaker cache, FIFO and silence profile.
    SortformerStreamingState state() const;

    // Samples already at 16 kHz.
    void addAudio(std::span<const float> samples);
    void addAudio(std::span<const float> samples, std::optional<double> sourceSampleRate) override;
    // Runs every chunk the features computed so far allow; none when no chunk was ready. When a
    // chunk fails, the chunks before it in the same call still reach the timeline, then the error
    // is thrown.
    std::optional<DiarizerTimelineUpdate> process() override;
    std::optional<DiarizerTimelineUpdate> process(std::span<const float> samples, std::optional<double> sourceSampleRate) override;
    // Turns the rest of the audio into features as processComplete() does at a recording's end,
    // runs the chunks that have their whole right context and makes every prediction final,
    // including the last chunk's tentative frames. Nothing is padded. Once per stream: later calls
    // return none until a reset.
    std::optional<DiarizerTimelineUpdate> finalizeSession() override;

    // Diarizes a recording as a new stream. Without keepingEnrolledSpeakers, the state and the
    // timeline's speakers are kept exactly when nothing was streamed since the last reset or
    // enrollment. progressCallback gets (samples covered, total samples, chunks run) after each
    // chunk, on the calling thread with the lock held. With debugMode, a summary line goes to
    // standard output.
    std::shared_ptr<DiarizerTimeline> processComplete(std::span<const float> samples, std::optional<double> sourceSampleRate,
                                                      std::optional<bool> keepingEnrolledSpeakers, bool finalizeOnCompletion,
                                                      const ProgressCallback& progressCallback) override;
    std::shared_ptr<DiarizerTimeline> processComplete(const std::filesystem::path& audioFile, std::optional<bool> keepingEnrolledSpeakers,
                                                      bool finalizeOnCompletion, const ProgressCallback& progressCallback) override;

    // Runs the clip on top of the current speaker cache and FIFO and names the timeline speaker
    // that spoke most. Afterwards the stream is empty again, with the clip's frames in the
    // memories and the named speaker in the timeline. Null, with a warning, when the clip is empty
    // or too short for one chunk (its audio is then discarded), when nobody spoke, or when the
    // speaker already has a name and overwritingAssignedSpeakerName is false.
    std::shared_ptr<DiarizerSpeaker> enrollSpeaker(std::span<const float> samples, std::optional<double> sourceSampleRate,
                                                   const std::optional<std::string>& name, bool overwritingAssignedSpeakerName) override;

    void reset() override;
    void cleanup() override;

private:
    struct ChunkRun {
        std::optional<DiarizerChunkResult> result;
        std::exception_ptr error;
    };
    struct ChunkWindow {
        std::vector<float> features;
        std::int64_t length = 0;
    };

    bool needsConversion(std::optional<double> sourceSampleRate) const;
    std::vector<float> converted(std::span<const float> samples, std::optional<double> sourceSampleRate) const;
    const SortformerModels& requireModels() const;

    // Buffers and feature frames; the caller holds the lock.
    void appendAudio(std::span<const float> samples);
    void dropAudioBefore(std::int64_t sample);
    std::int64_t featureTarget() const;
    void computeFeaturesToward(std::int64_t target);
    // Appends the frames whose windows are buffered; atEnd also those reaching past the last
    // sample, as over a whole recording.
    void appendFeatureFrames(bool atEnd);
    std::optional<ChunkWindow> nextChunk();
    SortformerModels::MainModelOutput runModel(std::span<const float> features, std::int64_t length);
    std::span<const float> chunkEmbeddings(const SortformerModels::MainModelOutput& output) const;
    ChunkRun runAvailableChunks();
    // Counts the run's frames and adds it to the timeline, then rethrows its error.
    std::optional<DiarizerTimelineUpdate> publish(const ChunkRun& run);
    void clearStreamBuffers();
    void resetBuffers(bool keepingSpeakers);
    std::shared_ptr<DiarizerTimeline> diarizeRecording(const std::vector<float>& audio, std::optional<bool> keepingEnrolledSpeakers,
                                                       bool finalizeOnCompletion, const ProgressCallback& progressCallback);
    std::shared_ptr<DiarizerSpeaker> enrollLocked(const std::vector<float>& audio, const std::string& who,
                                                  const std::optional<std::string>& name, bool overwritingAssignedSpeakerName);

    mutable std::mutex lock_;
    std::shared_ptr<DiarizerTimeline> timeline_;
    SortformerStreamingState state_;
    std::int64_t numFramesProcessed_ = 0;
    bool finalized_ = false;
    const SortformerConfig config_;
    AppLogger logger_;
    SortformerStateUpdater stateUpdater_;
    std::optional<SortformerModels> models_;
    std::unique_ptr<AudioMelSpectrogram> melSpectrogram_;
    // Samples from absolute index bufferStart_ (counted from the stream's start) onward: what the
    // next frames' windows still need.
    std::vector<float> audioBuffer_;
    std::int64_t bufferStart_ = 0;
    std::int64_t samplesReceived_ = 0;
    float lastAudioSample_ = 0;
    // Absolute index of the next mel frame to compute.
    std::int64_t nextFeatureFrame_ = 0;
    std::vector<float> featureBuffer_;
    std::int64_t startFeat_ = 0;
    std::int64_t diarizerChunkIndex_ = 0;
};

}  // namespace korvane
