#include "korvane/diarizer/sortformer/SortformerDiarizer.h"

#include <algorithm>

#include "korvane/diarizer/DiarizerTimeline.h"
#include "korvane/diarizer/sortformer/SortformerError.h"
#include "korvane/diarizer/sortformer/SortformerFeatureLoader.h"
#include "korvane/shared/AudioConverter.h"
#include "korvane/shared/AudioMelSpectrogram.h"
#include "korvane/shared/FiniteAudio.h"
#include "platform/text/NumberFormat.h"

namespace korvane {

namespace {

DiarizerTimelineConfig withSpeakers(DiarizerTimelineConfig config, int speakers) {
    config.numSpeakers = speakers;
    return config;
}

const SortformerConfig& validated(const SortformerConfig& config) {
    config.validate();
    return config;
}

}  // namespace

SortformerDiarizer::SortformerDiarizer(const SortformerConfig& config, const DiarizerTimelineConfig& timelineConfig)
    : timeline_(std::make_shared<DiarizerTimeline>(withSpeakers(timelineConfig, validated(config).numSpeakers))),
      state_(config),
      config_(config),
      logger_("SortformerDiarizerPipeline"),
      stateUpdater_(config),
      melSpectrogram_(SortformerFeatureLoader::makeMelSpectrogram()) {}

SortformerDiarizer::~SortformerDiarizer() = default;

void SortformerDiarizer::initialize(const std::filesystem::path& mainModelPath) {
    logger_.info("Initializing Sortformer diarizer (combined pipeline mode)");
    SortformerModels models = SortformerModels::load(config_, mainModelPath);
    std::lock_guard hold(lock_);
    models_ = models;
    state_ = SortformerStreamingState(config_);
    resetBuffers(false);
    logger_.info("Sortformer initialized in " + platform::text::formatFixed(models.compilationDuration(), 2) + "s");
}

void SortformerDiarizer::initialize(const SortformerModels& models) {
    std::lock_guard hold(lock_);
    models_ = models;
    state_ = SortformerStreamingState(config_);
    resetBuffers(false);
    logger_.info("Sortformer initialized with pre-loaded models");
}

bool SortformerDiarizer::isAvailable() const {
    std::lock_guard hold(lock_);
    return models_ && models_->mainModel();
}

std::int64_t SortformerDiarizer::numFramesProcessed() const {
    std::lock_guard hold(lock_);
    return numFramesProcessed_;
}

std::optional<std::int64_t> SortformerDiarizer::targetSampleRate() const {
    return config_.sampleRate;
}

std::optional<double> SortformerDiarizer::modelFrameHz() const {
    return 1.0 / static_cast<double>(config_.frameDurationSeconds());
}

std::optional<std::int64_t> SortformerDiarizer::numSpeakers() const {
    return config_.numSpeakers;
}

std::shared_ptr<DiarizerTimeline> SortformerDiarizer::timeline() const {
    std::lock_guard hold(lock_);
    return timeline_;
}

SortformerStreamingState SortformerDiarizer::state() const {
    std::lock_guard hold(lock_);
    return state_;
}

void SortformerDiarizer::addAudio(std::span<const float> samples) {
    requireFiniteAudio(samples);
    std::lock_guard hold(lock_);
    appendAudio(samples);
    computeFeaturesToward(featureTarget());
}

void SortformerDiarizer::addAudio(std::span<const float> samples, std::optional<double> sourceSampleRate) {
    requireFiniteAudio(samples);
    if (needsConversion(sourceSampleRate)) {
        addAudio(converted(samples, sourceSampleRate));
    } else {
        addAudio(samples);
    }
}

std::optional<DiarizerTimelineUpdate> SortformerDiarizer::process() {
    std::lock_guard hold(lock_);
    return publish(runAvailableChunks());
}

std::optional<DiarizerTimelineUpdate> SortformerDiarizer::process(std::span<const float> samples, std::optional<double> sourceSampleRate) {
    requireFiniteAudio(samples);
    std::vector<float> audio;
    if (needsConversion(sourceSampleRate)) {
        audio = converted(samples, sourceSampleRate);
        samples = audio;
    }
    std::lock_guard hold(lock_);
    appendAudio(samples);
    computeFeaturesToward(featureTarget());
    return publish(runAvailableChunks());
}

std::optional<DiarizerTimelineUpdate> SortformerDiarizer::finalizeSession() {
    std::lock_guard hold(lock_);
    requireModels();
    if (finalized_) return std::nullopt;
    appendFeatureFrames(true);
    const ChunkRun run = runAvailableChunks();
    std::vector<float> collected;
    std::vector<float> tail;
    if (run.result) {
        // What ran before a failure reaches the timeline as a streaming update would, then the
        // error is thrown and the session stays open.
        if (run.error) publish(run);
        collected = run.result->finalizedPredictions;
        numFramesProcessed_ += run.result->finalizedFrameCount;
        tail = run.result->tentativePredictions;
    } else {
        if (run.error) std::rethrow_exception(run.error);
        tail = timeline_->tentativePredictions();
    }
    collected.insert(collected.end(), tail.begin(), tail.end());
    numFramesProcessed_ += static_cast<std::int64_t>(tail.size()) / config_.numSpeakers;
    std::optional<DiarizerTimelineUpdate> update;
    if (!collected.empty()) update = timeline_->addPredictions(collected, {});
    timeline_->finalize();
    finalized_ = true;
    return update;
}

void SortformerDiarizer::reset() {
    std::lock_guard hold(lock_);
    state_ = SortformerStreamingState(config_);
    resetBuffers(false);
    logger_.debug("Sortformer state reset");
}

void SortformerDiarizer::cleanup() {
    std::lock_guard hold(lock_);
    models_.reset();
    state_.cleanup();
    resetBuffers(false);
    logger_.info("Sortformer resources cleaned up");
}

bool SortformerDiarizer::needsConversion(std::optional<double> sourceSampleRate) const {
    return sourceSampleRate && *sourceSampleRate != static_cast<double>(config_.sampleRate);
}

std::vector<float> SortformerDiarizer::converted(std::span<const float> samples, std::optional<double> sourceSampleRate) const {
    if (!needsConversion(sourceSampleRate)) return std::vector<float>(samples.begin(), samples.end());
    return AudioConverter(static_cast<double>(config_.sampleRate)).resample(samples, *sourceSampleRate);
}

const SortformerModels& SortformerDiarizer::requireModels() const {
    // A model set built around no model has nothing to run either.
    if (!models_ || !models_->mainModel()) throw SortformerError::notInitialized();
    return *models_;
}

void SortformerDiarizer::appendAudio(std::span<const float> samples) {
    const auto count = static_cast<std::int64_t>(samples.size());
    const std::int64_t first = samplesReceived_;
    samplesReceived_ += count;
    // After a finalized stream the frame grid may already run past the samples received; those
    // that no frame will read again are passed over.
    const std::int64_t skip = std::clamp<std::int64_t>(bufferStart_ - first, 0, count);
    if (skip > 0 && first + skip == bufferStart_) lastAudioSample_ = samples[static_cast<std::size_t>(skip - 1)];
    audioBuffer_.insert(audioBuffer_.end(), samples.begin() + skip, samples.end());
}

void SortformerDiarizer::dropAudioBefore(std::int64_t sample) {
    if (sample <= bufferStart_) return;
    const std::int64_t removed = std::min(sample - bufferStart_, static_cast<std::int64_t>(audioBuffer_.size()));
    if (removed > 0) {
        lastAudioSample_ = audioBuffer_[static_cast<std::size_t>(removed - 1)];
        audioBuffer_.erase(audioBuffer_.begin(), audioBuffer_.begin() + removed);
    }
    bufferStart_ = sample;
}

std::int64_t SortformerDiarizer::featureTarget() const {
    return startFeat_ + (std::int64_t{config_.chunkLen} + config_.chunkRightContext) * config_.subsamplingFactor;
}

void SortformerDiarizer::computeFeaturesToward(std::int64_t target) {
    const auto held = static_cast<std::int64_t>(audioBuffer_.size());
    if (held < config_.melWindow) return;
    const std::int64_t have = static_cast<std::int64_t>(featureBuffer_.size()) / config_.melFeatures;
    const std::int64_t need = target - have;
    if (need < 1) return;
    const std::int64_t required = featureBuffer_.empty() ? config_.melWindow + (need - 1) * config_.melStride : need * config_.melStride;
    if (held < required) return;
    appendFeatureFrames(false);
}

void SortformerDiarizer::appendFeatureFrames(bool atEnd) {
    // Frame i is the whole-recording frame centred on sample i × hop: its transform starts half a
    // transform before that sample and its window `offset` samples later.
    const std::int64_t hop = config_.melStride, window = config_.melWindow, transform = melSpectrogram_->nFFT();
    const std::int64_t lead = transform / 2, offset = (transform - window) / 2;
    const std::int64_t end = samplesReceived_;
    std::int64_t frames = 0;
    if (atEnd) {
        if (end > 0) frames = (end + 2 * lead - window) / hop + 1 - nextFeatureFrame_;
    } else if (end + lead - offset - window >= 0) {
        frames = (end + lead - offset - window) / hop + 1 - nextFeatureFrame_;
    }
    if (frames < 1) return;

    const std::int64_t runStart = hop * nextFeatureFrame_ - lead;
    const std::int64_t runEnd = std::min(end, runStart + offset + window + hop * (frames - 1));
    std::span<const float> run;
    std::vector<float> padded;
    if (runStart >= bufferStart_) {
        run = std::span<const float>(audioBuffer_)
                  .subspan(static_cast<std::size_t>(runStart - bufferStart_),
                           static_cast<std::size_t>(std::max<std::int64_t>(runEnd - runStart, 0)));
    } else {
        // Only before the first samples of a stream: the zeros a whole recording is padded with.
        padded.assign(static_cast<std::size_t>(bufferStart_ - runStart), 0.0f);
        padded.insert(padded.end(), audioBuffer_.begin(), audioBuffer_.begin() + (runEnd - bufferStart_));
        run = padded;
    }
    auto features = melSpectrogram_->computeFlatTransposed(run, lastAudioSample_, AudioMelSpectrogram::PaddingMode::prePadded,
                                                           static_cast<int>(frames));
    if (features.melLength < 1) return;
    featureBuffer_.insert(featureBuffer_.end(), features.mel.begin(),
                          features.mel.begin() + std::int64_t{features.melLength} * config_.melFeatures);
    nextFeatureFrame_ += features.melLength;
    dropAudioBefore(std::max<std::int64_t>(0, hop * nextFeatureFrame_ - lead));
}

std::optional<SortformerDiarizer::ChunkWindow> SortformerDiarizer::nextChunk() {
    const std::int64_t width = config_.melFeatures;
    const std::int64_t core = config_.coreFrames();
    const std::int64_t left = std::int64_t{config_.chunkLeftContext} * config_.subsamplingFactor;
    const std::int64_t right = std::int64_t{config_.chunkRightContext} * config_.subsamplingFactor;
    const std::int64_t available = static_cast<std::int64_t>(featureBuffer_.size()) / width;
    const std::int64_t end = std::min(available, startFeat_ + core);
    if (startFeat_ >= end || end + right > available) return std::nullopt;
    const std::int64_t first = startFeat_ - std::min(startFeat_, left);
    ChunkWindow window{std::vector<float>(featureBuffer_.begin() + first * width, featureBuffer_.begin() + (end + right) * width),
                       end + right - first};
    startFeat_ = end;
    const std::int64_t drop = end - left;
    if (drop >= 1) {
        featureBuffer_.erase(featureBuffer_.begin(), featureBuffer_.begin() + drop * width);
        startFeat_ -= drop;
    }
    return window;
}

SortformerModels::MainModelOutput SortformerDiarizer::runModel(std::span<const float> features, std::int64_t length) {
    return requireModels().runMainModel({.chunk = features,
                                         .chunkLength = length,
                                         .spkcache = state_.spkcache,
                                         .spkcacheLength = state_.spkcacheLength,
                                         .fifo = state_.fifo,
                                         .fifoLength = state_.fifoLength},
                                        config_);
}

std::span<const float> SortformerDiarizer::chunkEmbeddings(const SortformerModels::MainModelOutput& output) const {
    const auto wanted = static_cast<std::size_t>(std::int64_t{config_.preEncoderDims} * output.chunkLength);
    return std::span<const float>(output.chunkEmbeddings).first(std::min(wanted, output.chunkEmbeddings.size()));
}

SortformerDiarizer::ChunkRun SortformerDiarizer::runAvailableChunks() {
    requireModels();
    ChunkRun run;
    DiarizerChunkResult result;
    try {
        while (auto window = nextChunk()) {
            const auto output = runModel(window->features, window->length);
            const auto update =
                stateUpdater_.streamingUpdate(state_, chunkEmbeddings(output), output.predictions,
                                              diarizerChunkIndex_ > 0 ? config_.chunkLeftContext : 0, config_.chunkRightContext);
            result.finalizedPredictions.insert(result.finalizedPredictions.end(), update.confirmed.begin(), update.confirmed.end());
            result.finalizedFrameCount += update.confirmedFrameCount();
            result.tentativePredictions = update.tentative;
            ++diarizerChunkIndex_;
        }
    } catch (...) {
        run.error = std::current_exception();
    }
    if (!result.finalizedPredictions.empty()) {
        result.startFrame = numFramesProcessed_;
        result.tentativeFrameCount = static_cast<std::int64_t>(result.tentativePredictions.size()) / config_.numSpeakers;
        run.result = std::move(result);
    }
    return run;
}

std::optional<DiarizerTimelineUpdate> SortformerDiarizer::publish(const ChunkRun& run) {
    std::optional<DiarizerTimelineUpdate> update;
    if (run.result) {
        numFramesProcessed_ += run.result->finalizedFrameCount;
        update = timeline_->addChunk(*run.result);
    }
    if (run.error) std::rethrow_exception(run.error);
    return update;
}

void SortformerDiarizer::clearStreamBuffers() {
    audioBuffer_.clear();
    bufferStart_ = 0;
    samplesReceived_ = 0;
    lastAudioSample_ = 0;
    nextFeatureFrame_ = 0;
    featureBuffer_.clear();
    startFeat_ = 0;
    diarizerChunkIndex_ = 0;
}

void SortformerDiarizer::resetBuffers(bool keepingSpeakers) {
    clearStreamBuffers();
    numFramesProcessed_ = 0;
    finalized_ = false;
    timeline_->reset(keepingSpeakers);
    featureBuffer_.reserve(static_cast<std::size_t>((config_.chunkMelFrames() + config_.coreFrames()) * config_.melFeatures));
}

}  // namespace korvane
