#include <cstdio>
#include <set>

#include "korvane/diarizer/DiarizerSpeaker.h"
#include "korvane/diarizer/DiarizerTimeline.h"
#include "korvane/diarizer/sortformer/SortformerDiarizer.h"
#include "korvane/diarizer/sortformer/SortformerFeatureLoader.h"
#include "korvane/shared/AudioConverter.h"
#include "korvane/shared/FiniteAudio.h"
#include "platform/text/NumberFormat.h"

namespace korvane {

std::shared_ptr<DiarizerTimeline> SortformerDiarizer::processComplete(std::span<const float> samples,
                                                                      std::optional<double> sourceSampleRate,
                                                                      std::optional<bool> keepingEnrolledSpeakers,
                                                                      bool finalizeOnCompletion, const ProgressCallback& progressCallback) {
    requireFiniteAudio(samples);
    const std::vector<float> audio = converted(samples, sourceSampleRate);
    std::lock_guard hold(lock_);
    return diarizeRecording(audio, keepingEnrolledSpeakers, finalizeOnCompletion, progressCallback);
}

std::shared_ptr<DiarizerTimeline> SortformerDiarizer::processComplete(const std::filesystem::path& audioFile,
                                                                      std::optional<bool> keepingEnrolledSpeakers,
                                                                      bool finalizeOnCompletion, const ProgressCallback& progressCallback) {
    // The converter refuses a bad sample of the file by its index there.
    const std::vector<float> audio = AudioConverter(static_cast<double>(config_.sampleRate)).resampleAudioFile(audioFile);
    std::lock_guard hold(lock_);
    return diarizeRecording(audio, keepingEnrolledSpeakers, finalizeOnCompletion, progressCallback);
}

std::shared_ptr<DiarizerTimeline> SortformerDiarizer::diarizeRecording(const std::vector<float>& audio,
                                                                       std::optional<bool> keepingEnrolledSpeakers,
                                                                       bool finalizeOnCompletion,
                                                                       const ProgressCallback& progressCallback) {
    requireModels();
    const bool keep = keepingEnrolledSpeakers.value_or(featureBuffer_.empty() && audioBuffer_.empty() && diarizerChunkIndex_ == 0);
    if (!keep) state_ = SortformerStreamingState(config_);
    resetBuffers(keep);

    const std::int64_t total = static_cast<std::int64_t>(audio.size());
    const std::int64_t sub = config_.subsamplingFactor;
    const std::int64_t samplesPerChunk = config_.coreFrames() * config_.melStride;
    SortformerFeatureLoader loader(config_, audio);
    std::vector<float> collected;
    std::vector<float> tail;
    std::exception_ptr error;
    try {
        std::int64_t chunks = 0;
        while (auto chunk = loader.next()) {
            const auto output = runModel(chunk->chunkFeatures, chunk->chunkLength);
            const auto update = stateUpdater_.streamingUpdate(state_, chunkEmbeddings(output), output.predictions,
                                                              (chunk->leftOffset + sub / 2) / sub, (chunk->rightOffset + sub - 1) / sub);
            collected.insert(collected.end(), update.confirmed.begin(), update.confirmed.end());
            tail = update.tentative;
            ++diarizerChunkIndex_;
            if (progressCallback) progressCallback(std::min(total, diarizerChunkIndex_ * samplesPerChunk), total, ++chunks);
        }
    } catch (...) {
        error = std::current_exception();
    }
    const auto values = static_cast<std::int64_t>(collected.size() + tail.size());
    numFramesProcessed_ = values / config_.numSpeakers;
    if (error) {
        // What ran before the failure still reaches the timeline, left open.
        timeline_->rebuild(collected, tail, keep, false);
        std::rethrow_exception(error);
    }
    if (config_.debugMode) {
        const std::string line = "[DEBUG] Phase 2 complete: diarizerChunks=" + std::to_string(diarizerChunkIndex_) +
                                 ", totalProbs=" + std::to_string(values) + ", totalFrames=" + std::to_string(numFramesProcessed_) + "\n";
        std::fputs(line.c_str(), stdout);
        std::fflush(stdout);
    }
    timeline_->rebuild(collected, tail, keep, finalizeOnCompletion);
    return timeline_;
}

std::shared_ptr<DiarizerSpeaker> SortformerDiarizer::enrollSpeaker(std::span<const float> samples, std::optional<double> sourceSampleRate,
                                                                   const std::optional<std::string>& name,
                                                                   bool overwritingAssignedSpeakerName) {
    requireFiniteAudio(samples);
    const std::string who = name ? "named '" + *name + "'" : "(no name)";
    if (samples.empty()) {
        logger_.warning("Failed to enroll speaker " + who + " because no speech detected");
        return nullptr;
    }
    const std::vector<float> audio = converted(samples, sourceSampleRate);
    std::lock_guard hold(lock_);
    return enrollLocked(audio, who, name, overwritingAssignedSpeakerName);
}

std::shared_ptr<DiarizerSpeaker> SortformerDiarizer::enrollLocked(const std::vector<float>& audio, const std::string& who,
                                                                  const std::optional<std::string>& name,
                                                                  bool overwritingAssignedSpeakerName) {
    requireModels();
    if (timeline_->hasSegments()) logger_.warning("Trying to enroll a speaker while timeline has segments; timeline will be reset");
    timeline_->reset(true);
    std::set<std::int64_t> keep;
    for (const auto& [index, speaker] : timeline_->speakers()) keep.insert(index);

    // The clip runs on top of what the speaker cache and FIFO already hold.
    clearStreamBuffers();
    appendAudio(audio);
    computeFeaturesToward(featureTarget());
    ChunkRun run = runAvailableChunks();
    if (!run.result) {
        if (run.error) std::rethrow_exception(run.error);
        const float seconds = static_cast<float>(config_.subsamplingFactor) * static_cast<float>(config_.melStride) /
                              static_cast<float>(config_.sampleRate) *
                              static_cast<float>(std::int64_t{config_.chunkLen} + config_.chunkRightContext);
        logger_.warning("Failed to enroll speaker " + who + ": not enough audio was provided. " + "Please provide at least " +
                        platform::text::formatFixed(seconds, 2) + " seconds of speech.");
        // A clip too short to enroll must not become the start of the next stream.
        clearStreamBuffers();
        return nullptr;
    }
    while (run.result) {
        publish(run);
        run = runAvailableChunks();
    }
    publish(run);

    std::shared_ptr<DiarizerSpeaker> chosen;
    std::int64_t most = 0;
    for (const auto& [index, speaker] : timeline_->speakers()) {
        const std::int64_t frames = speaker->numSpeechFrames();
        if (!chosen || frames > most) {
            chosen = speaker;
            most = frames;
        }
    }

    const auto finish = [&] {
        timeline_->resetKeepingSpeakersWhere([&](DiarizerSpeaker& speaker) { return keep.count(speaker.index()) > 0; });
        numFramesProcessed_ = 0;
        clearStreamBuffers();
    };
    if (!chosen || !chosen->hasSegments()) {
        logger_.warning("Failed to enroll speaker " + who + " because no speech detected");
        finish();
        return nullptr;
    }
    if (const auto oldName = chosen->name()) {
        if (!overwritingAssignedSpeakerName) {
            logger_.warning("Failed to enroll speaker " + who + ": diarizer matched existing speaker '" + *oldName + "' " + "at index " +
                            std::to_string(chosen->index()) + " and overwritingAssignedSpeakerName=false");
            finish();
            return nullptr;
        }
        logger_.warning("Newly-enrolled speaker " + who + " will overwrite the old one named " + *oldName + " at index " +
                        std::to_string(chosen->index()));
    }
    chosen->rename(name);
    keep.insert(chosen->index());
    finish();
    logger_.info("Enrolled speaker " + who + " with " + std::to_string(audio.size()) + " samples " + "(" +
                 platform::text::formatFixed(static_cast<double>(audio.size()) / config_.sampleRate, 1) + "s), " +
                 "spkcache=" + std::to_string(state_.spkcacheLength) + ", fifo=" + std::to_string(state_.fifoLength));
    return chosen;
}

}  // namespace korvane
