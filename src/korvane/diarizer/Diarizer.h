#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "korvane/diarizer/DiarizerTimelineUpdate.h"

namespace korvane {

class DiarizerSpeaker;
class DiarizerTimeline;

// A streaming diarizer: audio goes in at any rate, the model's per-frame speaker activities go to
// a DiarizerTimeline, and each processing call returns the timeline's update. Both streaming
// diarizers implement it so that callers can drive either the same way:
//
//     diarizer.addAudio(samples, 48000.0);
//     if (auto update = diarizer.process()) show(update->tentativeSegments);
//     ...
//     diarizer.finalizeSession();
//     read(diarizer.timeline()->speakers());
//
// All calls are synchronous. The timeline may be read on other threads while the diarizer writes
// to it.
class Diarizer {
public:
    // (samples processed so far, total samples of the run, chunks processed so far)
    using ProgressCallback = std::function<void(std::int64_t samplesProcessed, std::int64_t totalSamples, std::int64_t chunksProcessed)>;

    virtual ~Diarizer() = default;

    // The models are loaded and audio can be processed; false after cleanup().
    virtual bool isAvailable() const = 0;
    // Model output frames finalized since the last reset.
    virtual std::int64_t numFramesProcessed() const = 0;
    // The rate the model consumes (Hz), its output frames per second and its speaker slots; none
    // while the diarizer cannot know them (for instance before a model is loaded).
    virtual std::optional<std::int64_t> targetSampleRate() const = 0;
    virtual std::optional<double> modelFrameHz() const = 0;
    virtual std::optional<std::int64_t> numSpeakers() const = 0;
    // The timeline that receives this diarizer's output.
    virtual std::shared_ptr<DiarizerTimeline> timeline() const = 0;

    // Every operation that takes audio refuses a NaN, an infinity or a far too large sample with
    // NonFiniteAudioError naming the first (for a file, its index in the converted audio), before
    // any of the audio is kept.

    // Buffers samples; a source rate other than the target rate is converted, none means the
    // samples are already at the target rate. Empty input does nothing.
    virtual void addAudio(std::span<const float> samples, std::optional<double> sourceSampleRate) = 0;
    // Runs the model over every complete step buffered; none when nothing could be processed.
    virtual std::optional<DiarizerTimelineUpdate> process() = 0;
    // addAudio() followed by process().
    virtual std::optional<DiarizerTimelineUpdate> process(std::span<const float> samples, std::optional<double> sourceSampleRate) = 0;

    // Diarizes a whole recording as a new run: the timeline is reset first, keeping its speakers
    // when keepingEnrolledSpeakers is true, dropping them when false (none lets the diarizer
    // decide from what it has processed since its last reset); then everything is processed, the
    // timeline finalized when finalizeOnCompletion is true, and returned.
    virtual std::shared_ptr<DiarizerTimeline> processComplete(std::span<const float> samples, std::optional<double> sourceSampleRate,
                                                              std::optional<bool> keepingEnrolledSpeakers, bool finalizeOnCompletion,
                                                              const ProgressCallback& progressCallback) = 0;
    // The same for an audio file, read and converted to the target rate.
    virtual std::shared_ptr<DiarizerTimeline> processComplete(const std::filesystem::path& audioFile,
                                                              std::optional<bool> keepingEnrolledSpeakers, bool finalizeOnCompletion,
                                                              const ProgressCallback& progressCallback) = 0;

    // Clears the streaming state and the timeline (speakers dropped); the models stay loaded.
    virtual void reset() = 0;
    // Releases the models and the streaming state; isAvailable() becomes false.
    virtual void cleanup() = 0;

    // Runs a clip of one known speaker, decides the slot it occupies and gives that slot's speaker
    // the name (a slot that already has a name takes the new one only when
    // overwritingAssignedSpeakerName is true). Null when no slot could be decided.
    virtual std::shared_ptr<DiarizerSpeaker> enrollSpeaker(std::span<const float> samples, std::optional<double> sourceSampleRate,
                                                           const std::optional<std::string>& name, bool overwritingAssignedSpeakerName) = 0;

    // Processes what is left of the buffered input, finalizes the timeline and returns the update
    // of that last processing; once finalized, none until the next reset.
    virtual std::optional<DiarizerTimelineUpdate> finalizeSession() = 0;

protected:
    Diarizer() = default;
    Diarizer(const Diarizer&) = delete;
    Diarizer& operator=(const Diarizer&) = delete;
};

}  // namespace korvane
