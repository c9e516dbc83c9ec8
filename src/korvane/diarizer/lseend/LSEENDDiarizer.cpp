#include "korvane/diarizer/lseend/LSEENDDiarizer.h"

#include <algorithm>
#include <exception>
#include <map>

#include "korvane/diarizer/DiarizerTimeline.h"
#include "korvane/diarizer/lseend/LSEENDError.h"
#include "korvane/diarizer/lseend/LSEENDFeatureProvider.h"
#include "korvane/diarizer/lseend/LSEENDModel.h"
#include "korvane/shared/FiniteAudio.h"

namespace korvane {

namespace {

DiarizerTimelineConfig placeholder(const std::optional<DiarizerTimelineConfig>& config) {
    return config ? *config : DiarizerTimelineConfig::defaultConfig(1, 0.1f);
}

}  // namespace

LSEENDDiarizer::LSEENDDiarizer(const std::optional<DiarizerTimelineConfig>& timelineConfig)
    : timeline_(std::make_shared<DiarizerTimeline>(placeholder(timelineConfig))),
      timelineConfig_(placeholder(timelineConfig)),
      logger_("LSEENDDiarizer") {}

LSEENDDiarizer::LSEENDDiarizer(std::shared_ptr<LSEENDModel> model, const std::optional<DiarizerTimelineConfig>& timelineConfig)
    : timelineConfig_(placeholder(timelineConfig)), logger_("LSEENDDiarizer") {
    setModel(std::move(model));
}

LSEENDDiarizer::LSEENDDiarizer(ModelNames::LSEEND::Variant variant, ModelNames::LSEEND::StepSize stepSize,
                               const std::optional<DiarizerTimelineConfig>& timelineConfig)
    : LSEENDDiarizer(LSEENDModel::loadFromHuggingFace(variant, stepSize, std::nullopt, platform::ml::ComputeUnits::cpuOnly),
                     timelineConfig) {}

LSEENDDiarizer::~LSEENDDiarizer() = default;

void LSEENDDiarizer::setModel(std::shared_ptr<LSEENDModel> model) {
    if (!model) throw LSEENDError::initializationFailed("No model was given: load one before initializing the LS-EEND diarizer");
    const LSEENDMetadata& metadata = model->metadata();
    auto session = std::make_unique<LSEENDFeatureProvider>(metadata);
    DiarizerTimelineConfig config = timelineConfig_;
    config.frameDurationSeconds = metadata.frameDurationSeconds;
    config.numSpeakers = metadata.maxSpeakers;
    auto timeline = std::make_shared<DiarizerTimeline>(config);
    // Nothing below throws: a failure above leaves the diarizer as it was.
    session_ = std::move(session);
    model_ = std::move(model);
    timelineConfig_ = config;
    timeline_ = std::move(timeline);
    targetSampleRate_ = metadata.sampleRate;
    modelFrameHz_ = 1.0 / static_cast<double>(metadata.frameDurationSeconds);
    numSpeakers_ = metadata.maxSpeakers;
    isAvailable_ = true;
    framesFedToModel_ = 0;
    finalized_ = false;
}

void LSEENDDiarizer::initialize(std::shared_ptr<LSEENDModel> model) {
    std::lock_guard hold(lock_);
    setModel(std::move(model));
}

void LSEENDDiarizer::initialize(ModelNames::LSEEND::Variant variant, ModelNames::LSEEND::StepSize stepSize,
                                const std::optional<std::filesystem::path>& cacheDirectory, platform::ml::ComputeUnits computeUnits,
                                const DownloadUtils::ProgressHandler& progressHandler) {
    auto model = LSEENDModel::loadFromHuggingFace(variant, stepSize, cacheDirectory, computeUnits, progressHandler);
    initialize(std::move(model));
}

bool LSEENDDiarizer::isAvailable() const {
    std::lock_guard hold(lock_);
    return isAvailable_;
}

std::int64_t LSEENDDiarizer::numFramesProcessed() const {
    return timeline()->numFinalizedFrames();
}

std::optional<std::int64_t> LSEENDDiarizer::targetSampleRate() const {
    std::lock_guard hold(lock_);
    return targetSampleRate_;
}

std::optional<double> LSEENDDiarizer::modelFrameHz() const {
    std::lock_guard hold(lock_);
    return modelFrameHz_;
}

std::optional<std::int64_t> LSEENDDiarizer::numSpeakers() const {
    std::lock_guard hold(lock_);
    return numSpeakers_;
}

std::shared_ptr<DiarizerTimeline> LSEENDDiarizer::timeline() const {
    std::lock_guard hold(lock_);
    return timeline_;
}

std::shared_ptr<LSEENDModel> LSEENDDiarizer::model() const {
    std::lock_guard hold(lock_);
    return model_;
}

void LSEENDDiarizer::addAudio(std::span<const float> samples, std::optional<double> sourceSampleRate) {
    requireFiniteAudio(samples);
    std::lock_guard hold(lock_);
    enqueue(samples, sourceSampleRate);
}

void LSEENDDiarizer::enqueue(std::span<const float> samples, std::optional<double> sourceSampleRate) {
    if (samples.empty()) return;
    if (!session_) throw LSEENDError::notInitialized();
    session_->enqueueAudio(samples, sourceSampleRate, true);
}

void LSEENDDiarizer::requireModel() const {
    if (!session_ || !model_) throw LSEENDError::notInitialized();
}

std::optional<DiarizerTimelineUpdate> LSEENDDiarizer::process() {
    std::lock_guard hold(lock_);
    return flush(true, {});
}

std::optional<DiarizerTimelineUpdate> LSEENDDiarizer::process(std::span<const float> samples, std::optional<double> sourceSampleRate) {
    requireFiniteAudio(samples);
    std::lock_guard hold(lock_);
    enqueue(samples, sourceSampleRate);
    return flush(true, {});
}

std::optional<DiarizerTimelineUpdate> LSEENDDiarizer::flush(bool recordFrames, const ProgressCallback& progressCallback) {
    requireModel();
    const LSEENDMetadata& m = model_->metadata();
    const std::int64_t samplesPerStep = m.hopLength * m.subsampling * m.chunkSize;
    const std::int64_t ready = session_->readyChunks();
    const std::int64_t total = ready * samplesPerStep;
    std::vector<float> predictions;
    predictions.reserve(static_cast<std::size_t>(ready * m.maxSpeakers * m.chunkSize));
    std::exception_ptr failure;
    try {
        std::int64_t steps = 0;
        while (LSEENDInput* input = session_->emitNextChunk()) {
            if (recordFrames) {
                input->setWarmupFrames(std::max<std::int64_t>(0, std::min(m.chunkSize, m.convDelay - framesFedToModel_)));
                framesFedToModel_ += m.chunkSize;
            }
            const std::vector<float> probabilities = model_->predict(*input);
            predictions.insert(predictions.end(), probabilities.begin(), probabilities.end());
            ++steps;
            if (progressCallback) progressCallback(steps * samplesPerStep, total, steps);
        }
    } catch (...) {
        // The windows handed out are consumed and the state has advanced: what the finished
        // steps predicted must still reach the timeline, or it would keep a gap.
        failure = std::current_exception();
    }
    std::optional<DiarizerTimelineUpdate> update;
    if (!predictions.empty()) update = timeline_->addPredictions(predictions, {});
    if (failure) std::rethrow_exception(failure);
    return update;
}

std::optional<DiarizerTimelineUpdate> LSEENDDiarizer::finalizeSession() {
    std::lock_guard hold(lock_);
    if (finalized_) return std::nullopt;
    if (!session_) throw LSEENDError::notInitialized();
    session_->drainRightContextWithSilence(true);
    auto update = flush(true, {});
    timeline_->finalize();
    finalized_ = true;
    return update;
}

void LSEENDDiarizer::startRecording(std::optional<bool> keepingEnrolledSpeakers) {
    requireModel();
    const bool keep = keepingEnrolledSpeakers.value_or(!timeline_->hasSegments());
    session_->reset();
    framesFedToModel_ = 0;
    finalized_ = false;
    timeline_->reset(keep);
}

void LSEENDDiarizer::finishRecording(bool finalizeOnCompletion, const ProgressCallback& progressCallback) {
    if (finalizeOnCompletion) session_->drainRightContextWithSilence(true);
    flush(true, progressCallback);
    if (finalizeOnCompletion) {
        timeline_->finalize();
        finalized_ = true;
    }
}

std::shared_ptr<DiarizerTimeline> LSEENDDiarizer::processComplete(std::span<const float> samples, std::optional<double> sourceSampleRate,
                                                                  std::optional<bool> keepingEnrolledSpeakers, bool finalizeOnCompletion,
                                                                  const ProgressCallback& progressCallback) {
    requireFiniteAudio(samples);
    std::lock_guard hold(lock_);
    startRecording(keepingEnrolledSpeakers);
    enqueue(samples, sourceSampleRate);
    finishRecording(finalizeOnCompletion, progressCallback);
    return timeline_;
}

std::shared_ptr<DiarizerTimeline> LSEENDDiarizer::processComplete(const std::filesystem::path& audioFile,
                                                                  std::optional<bool> keepingEnrolledSpeakers, bool finalizeOnCompletion,
                                                                  const ProgressCallback& progressCallback) {
    std::lock_guard hold(lock_);
    startRecording(keepingEnrolledSpeakers);
    session_->enqueueAudioFile(audioFile);
    finishRecording(finalizeOnCompletion, progressCallback);
    return timeline_;
}

std::shared_ptr<DiarizerSpeaker> LSEENDDiarizer::enrollSpeaker(std::span<const float> samples, std::optional<double> sourceSampleRate,
                                                               const std::optional<std::string>& name,
                                                               bool overwritingAssignedSpeakerName) {
    requireFiniteAudio(samples);
    std::lock_guard hold(lock_);
    if (!session_) throw LSEENDError::notInitialized();
    auto streamSnapshot = session_->takeSnapshot();
    const auto timelineSnapshot = timeline_->takeSnapshot();
    if (timeline_->hasSegments()) logger_.warning("Enrolling speaker mid session. The timeline will be reset if successful.");

    session_->drainRightContextWithSilence(true);
    flush(true, {});

    // Slots someone already holds (with a name to give: someone with a name) lose to free ones.
    std::vector<std::int64_t> protectedSlots;
    for (const auto& [index, speaker] : timeline_->speakers()) {
        if (!name || speaker->name()) protectedSlots.push_back(index);
    }
    const auto isProtected = [&](std::int64_t index) {
        return std::find(protectedSlots.begin(), protectedSlots.end(), index) != protectedSlots.end();
    };

    session_->enqueueAudio(samples, sourceSampleRate, false);
    session_->drainRightContextWithSilence(true);
    const auto update = flush(false, {});

    const auto rollback = [&]() -> std::shared_ptr<DiarizerSpeaker> {
        session_->rollback(std::move(streamSnapshot), false);
        timeline_->rollback(timelineSnapshot, false);
        return nullptr;
    };
    if (!update || update->finalizedSegments.empty()) return rollback();

    std::map<std::int64_t, float> scores;
    for (const auto& segment : update->finalizedSegments) {
        scores[segment.speakerIndex] += segment.activity * static_cast<float>(segment.endFrame - segment.startFrame);
    }
    std::optional<std::int64_t> chosen;
    for (const auto& [index, score] : scores) {
        if (!chosen) {
            chosen = index;
            continue;
        }
        const bool currentProtected = isProtected(*chosen), candidateProtected = isProtected(index);
        if ((currentProtected && !candidateProtected) || (currentProtected == candidateProtected && score > scores[*chosen]))
            chosen = index;
    }

    const auto speakers = timeline_->speakers();
    const auto found = speakers.find(*chosen);
    if (found == speakers.end()) return rollback();
    if (!overwritingAssignedSpeakerName && name && isProtected(*chosen)) return rollback();
    found->second->rename(name);
    timeline_->reset(true);
    return found->second;
}

void LSEENDDiarizer::reset() {
    std::lock_guard hold(lock_);
    if (session_) session_->reset();
    framesFedToModel_ = 0;
    finalized_ = false;
    timeline_->reset(false);
}

void LSEENDDiarizer::cleanup() {
    std::lock_guard hold(lock_);
    if (session_) session_->reset();
    framesFedToModel_ = 0;
    finalized_ = false;
    model_.reset();
    session_.reset();
    modelFrameHz_.reset();
    numSpeakers_.reset();
    targetSampleRate_.reset();
    isAvailable_ = false;
}

}  // namespace korvane
