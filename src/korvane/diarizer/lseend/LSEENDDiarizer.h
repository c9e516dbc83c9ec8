#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "korvane/DownloadUtils.h"
#include "korvane/ModelNames.h"
#include "korvane/diarizer/Diarizer.h"
#include "korvane/diarizer/DiarizerTimelineConfig.h"
#include "korvane/shared/AppLogger.h"
#include "platform/ml/ModelConfiguration.h"

namespace korvane {

class LSEENDFeatureProvider;
class LSEENDModel;

// The streaming diarizer on an LS-EEND step model. Audio at any rate becomes normalised log-mel
// windows (LSEENDFeatureProvider); every window runs one model step, whose output frames all go
// to the timeline as final. The model lags by convDelay output frames, so the first convDelay
// frames after a reset are dropped and the timeline's frame k is the stream's frame k.
//
//     LSEENDDiarizer diarizer(LSEENDModel::loadFromHuggingFace(variant, step, std::nullopt, cpuOnly), std::nullopt);
//     while (capturing) if (auto update = diarizer.process(piece, 48000.0)) show(*update);
//     diarizer.finalizeSession();
//
// One lock serialises the public operations, so cleanup() cannot free what a running step uses;
// the stream's, the model's and the timeline's locks are taken inside it, one at a time. It is
// not re-entrant: a progress callback must not call back into the diarizer. One caller at a time
// remains the intended use.
class LSEENDDiarizer final : public Diarizer {
public:
    // No model yet: the timeline takes the configuration as given, or one slot of 0.1 s frames.
    explicit LSEENDDiarizer(const std::optional<DiarizerTimelineConfig>& timelineConfig = std::nullopt);
    // With a model; the timeline takes the configuration (default: thresholds 0.5, nothing else)
    // with the model's speaker count and frame duration.
    LSEENDDiarizer(std::shared_ptr<LSEENDModel> model, const std::optional<DiarizerTimelineConfig>& timelineConfig);
    // Loads the variant at the step size from the package's models folder (downloading it when
    // missing), on the CPU.
    LSEENDDiarizer(ModelNames::LSEEND::Variant variant, ModelNames::LSEEND::StepSize stepSize,
                   const std::optional<DiarizerTimelineConfig>& timelineConfig);
    ~LSEENDDiarizer() override;

    // Sets a model: a new feature stream and a new, empty timeline (holders of the old timeline
    // keep an object that no longer changes). A failure leaves the diarizer as it was; no model
    // is LSEENDError::initializationFailed.
    void initialize(std::shared_ptr<LSEENDModel> model);
    void initialize(ModelNames::LSEEND::Variant variant, ModelNames::LSEEND::StepSize stepSize,
                    const std::optional<std::filesystem::path>& cacheDirectory, platform::ml::ComputeUnits computeUnits,
                    const DownloadUtils::ProgressHandler& progressHandler = {});

    bool isAvailable() const override;
    std::int64_t numFramesProcessed() const override;
    std::optional<std::int64_t> targetSampleRate() const override;
    std::optional<double> modelFrameHz() const override;
    std::optional<std::int64_t> numSpeakers() const override;
    std::shared_ptr<DiarizerTimeline> timeline() const override;
    std::shared_ptr<LSEENDModel> model() const;

    // Converts the samples and turns them into mel frames at once.
    void addAudio(std::span<const float> samples, std::optional<double> sourceSampleRate) override;
    // Runs every whole window. When a step fails, the steps before it in the same call still reach
    // the timeline (their windows are consumed and the state has advanced), then the error is thrown.
    std::optional<DiarizerTimelineUpdate> process() override;
    std::optional<DiarizerTimelineUpdate> process(std::span<const float> samples, std::optional<double> sourceSampleRate) override;
    // Completes the stream with silence, runs it and finalizes the timeline; once per stream.
    std::optional<DiarizerTimelineUpdate> finalizeSession() override;

    // A new stream over the whole recording. Without keepingEnrolledSpeakers the timeline's
    // speakers stay exactly when it has no segments (as right after an enrollment). The callback
    // gets (steps × samples per step, ready steps × samples per step, steps) after each step.
    std::shared_ptr<DiarizerTimeline> processComplete(std::span<const float> samples, std::optional<double> sourceSampleRate,
                                                      std::optional<bool> keepingEnrolledSpeakers, bool finalizeOnCompletion,
                                                      const ProgressCallback& progressCallback) override;
    std::shared_ptr<DiarizerTimeline> processComplete(const std::filesystem::path& audioFile, std::optional<bool> keepingEnrolledSpeakers,
                                                      bool finalizeOnCompletion, const ProgressCallback& progressCallback) override;

    // Finishes what is pending, runs the clip (completed with silence) and names the slot it was
    // attributed to most, preferring slots no one holds yet (with a name given: slots without a
    // name). Afterwards the timeline is empty but keeps its speakers, and the model state carries
    // the enrolled voice. Null, with the stream and timeline restored, when no slot spoke, or the
    // chosen slot is already named and overwritingAssignedSpeakerName is false.
    std::shared_ptr<DiarizerSpeaker> enrollSpeaker(std::span<const float> samples, std::optional<double> sourceSampleRate,
                                                   const std::optional<std::string>& name, bool overwritingAssignedSpeakerName) override;

    // A fresh stream and an empty timeline without speakers; the model stays.
    void reset() override;
    // Drops the model and the stream; the timeline stays as it is.
    void cleanup() override;

private:
    void setModel(std::shared_ptr<LSEENDModel> model);
    void enqueue(std::span<const float> samples, std::optional<double> sourceSampleRate);
    void requireModel() const;
    std::optional<DiarizerTimelineUpdate> flush(bool recordFrames, const ProgressCallback& progressCallback);
    void startRecording(std::optional<bool> keepingEnrolledSpeakers);
    void finishRecording(bool finalizeOnCompletion, const ProgressCallback& progressCallback);

    mutable std::mutex lock_;
    std::shared_ptr<LSEENDModel> model_;
    std::unique_ptr<LSEENDFeatureProvider> session_;
    std::shared_ptr<DiarizerTimeline> timeline_;
    bool isAvailable_ = false;
    std::optional<std::int64_t> targetSampleRate_;
    std::optional<double> modelFrameHz_;
    std::optional<std::int64_t> numSpeakers_;
    std::int64_t framesFedToModel_ = 0;
    DiarizerTimelineConfig timelineConfig_;
    bool finalized_ = false;
    AppLogger logger_;
};

}  // namespace korvane
