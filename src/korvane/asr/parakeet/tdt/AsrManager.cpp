#include "korvane/asr/parakeet/tdt/AsrManager.h"

#include <cmath>

#include "korvane/asr/parakeet/ASRError.h"
#include "korvane/shared/ASRConstants.h"
#include "korvane/shared/AudioSampleSource.h"
#include "korvane/shared/AudioSourceFactory.h"
#include "korvane/shared/FiniteAudio.h"
#include "korvane/shared/MLArrayCache.h"
#include "korvane/shared/TextTrimming.h"
#include "platform/audio/AudioFile.h"
#include "platform/audio/PcmBuffer.h"

namespace korvane {

using platform::ml::MultiArrayDataType;

namespace {

constexpr std::size_t windowSamples = ASRConstants::maxModelSamples;

AsrManager::Clock orSteadyClock(AsrManager::Clock clock) {
    if (clock) return clock;
    return [] { return std::chrono::steady_clock::now(); };
}

std::shared_ptr<const AsrModels> shared(std::optional<AsrModels> models) {
    if (!models) return nullptr;
    return std::make_shared<const AsrModels>(std::move(*models));
}

}  // namespace

AsrManager::AsrManager(ASRConfig config, std::optional<AsrModels> models, Clock clock)
    : AsrManager(std::move(config), shared(std::move(models)), std::move(clock)) {}

AsrManager::AsrManager(ASRConfig config, std::shared_ptr<const AsrModels> models, Clock clock)
    : config_(std::move(config)), clock_(orSteadyClock(std::move(clock))), progressEmitter_(std::make_shared<ProgressEmitter>()) {
    if (models) store(std::move(models));
    // Both start-up jobs are quick and need nothing from the caller, so they run right here.
    sharedMLArrayCache().prewarm({{{1, windowSamples}, MultiArrayDataType::float32},
                                  {{1}, MultiArrayDataType::int32},
                                  {{2, 1, static_cast<std::size_t>(ASRConstants::decoderHiddenSize)}, MultiArrayDataType::float32}});
    progressEmitter_->ensureSession();
}

AsrManager::~AsrManager() = default;

void AsrManager::store(std::shared_ptr<const AsrModels> models) {
    std::lock_guard lock(mutex_);
    preprocessorModel_ = models->preprocessor;
    encoderModel_ = models->encoder;
    decoderModel_ = models->decoder;
    jointModel_ = models->joint;
    // Shares the set's vocabulary instead of copying it.
    vocabulary_ = std::shared_ptr<const Vocabulary>(models, &models->vocabulary);
    asrModels_ = std::move(models);
}

AsrManager::Loaded AsrManager::snapshot() const {
    std::lock_guard lock(mutex_);
    return Loaded{asrModels_, preprocessorModel_, encoderModel_, decoderModel_, jointModel_,
                  vocabulary_ ? vocabulary_ : std::make_shared<const Vocabulary>()};
}

AsrManager::ModelPointer AsrManager::preprocessorModel() const { return snapshot().preprocessor; }
AsrManager::ModelPointer AsrManager::encoderModel() const { return snapshot().encoder; }
AsrManager::ModelPointer AsrManager::decoderModel() const { return snapshot().decoder; }
AsrManager::ModelPointer AsrManager::jointModel() const { return snapshot().joint; }
std::shared_ptr<const AsrModels> AsrManager::asrModels() const { return snapshot().asrModels; }
std::shared_ptr<const AsrManager::Vocabulary> AsrManager::vocabulary() const { return snapshot().vocabulary; }

void AsrManager::setVocabulary(Vocabulary vocabulary) {
    auto replacement = std::make_shared<const Vocabulary>(std::move(vocabulary));
    std::lock_guard lock(mutex_);
    vocabulary_ = std::move(replacement);
}

int AsrManager::decoderLayerCount() const {
    const auto models = asrModels();
    return models ? decoderLayers(models->version) : 2;
}

std::optional<AsrModelVersion> AsrManager::modelVersion() const {
    const auto models = asrModels();
    if (!models) return std::nullopt;
    return models->version;
}

bool AsrManager::isAvailable(const Loaded& loaded) {
    if (!loaded.decoder || !loaded.joint) return false;
    if (!loaded.asrModels || loaded.asrModels->version == AsrModelVersion::tdtCtc110m) return loaded.preprocessor != nullptr;
    return loaded.preprocessor && loaded.encoder;
}

bool AsrManager::isAvailable() const { return isAvailable(snapshot()); }

void AsrManager::loadModels(const AsrModels& models) {
    logger_.info("Loading AsrManager with provided models");
    store(std::make_shared<const AsrModels>(models));
    logger_.info("AsrManager loaded successfully with provided models");
}

ProgressEmitter::Stream AsrManager::transcriptionProgressStream() { return progressEmitter_->ensureSession(); }

std::unique_ptr<AsrManager> AsrManager::makeWorkerClone() const {
    auto models = asrModels();
    if (!models) return nullptr;
    return std::make_unique<AsrManager>(config_, std::move(models), clock_);
}

void AsrManager::reset() { sharedMLArrayCache().clear(); }

void AsrManager::cleanup() {
    {
        std::lock_guard lock(mutex_);
        asrModels_.reset();
        preprocessorModel_.reset();
        encoderModel_.reset();
        decoderModel_.reset();
        jointModel_.reset();
        // The vocabulary stays, even when it was the dropped set's own.
        if (vocabulary_) vocabulary_ = std::make_shared<const Vocabulary>(*vocabulary_);
    }
    sharedMLArrayCache().clear();
    logger_.info("AsrManager resources cleaned up");
}

AsrManager::ProgressHandler AsrManager::makeProgressHandler() const {
    return [emitter = std::weak_ptr<ProgressEmitter>(progressEmitter_)](double progress) {
        if (auto strong = emitter.lock()) strong->report(progress);
    };
}

std::string AsrManager::convertTokensToText(std::span<const int> tokenIds) const {
    return TokenPostProcessing::convertTokensToText(tokenIds, *vocabulary());
}

std::vector<TokenTiming> AsrManager::createTokenTimings(std::span<const int> tokenIds, std::span<const int> timestamps,
                                                        std::span<const float> confidences, std::span<const int> tokenDurations) const {
    return TokenPostProcessing::createTokenTimings(tokenIds, timestamps, confidences, tokenDurations, *vocabulary());
}

float AsrManager::calculateConfidence(int tokenCount, bool isEmpty, std::span<const float> tokenConfidences) const {
    return TokenPostProcessing::calculateConfidence(tokenCount, isEmpty, tokenConfidences, logger_);
}

TokenPostProcessing::Deduplication AsrManager::removeDuplicateTokenSequence(std::span<const int> previous, std::span<const int> current,
                                                                            int maxOverlap) const {
    return TokenPostProcessing::removeDuplicateTokenSequence(previous, current, maxOverlap, config_.tdtConfig.boundarySearchFrames, logger_);
}

ASRResult AsrManager::transcribe(const std::filesystem::path& url, TdtDecoderState& decoderState, std::optional<Language> language,
                                 std::stop_token stop) {
    if (config_.streamingEnabled) {
        const auto file = platform::audio::AudioFile::openForReading(url);
        const double estimate =
            std::ceil(static_cast<double>(config_.sampleRate) / file.processingFormat().sampleRate * static_cast<double>(file.length()));
        if (estimate > static_cast<double>(config_.streamingThreshold)) return transcribeDiskBacked(url, decoderState, language, stop);
    }
    return transcribe(audioConverter_.resampleAudioFile(url), decoderState, language, stop);
}

ASRResult AsrManager::transcribe(const platform::audio::PcmBuffer& buffer, TdtDecoderState& decoderState, std::optional<Language> language,
                                 std::stop_token stop) {
    return transcribe(audioConverter_.resampleBuffer(buffer), decoderState, language, stop);
}

ASRResult AsrManager::transcribe(std::vector<float> samples, TdtDecoderState& decoderState, std::optional<Language> language,
                                 std::stop_token stop) {
    requireFiniteAudio(samples);
    const bool reportsProgress = samples.size() > windowSamples;
    if (reportsProgress) progressEmitter_->ensureSession();
    try {
        ASRResult result = transcribeWithState(std::move(samples), decoderState, language, stop);
        if (reportsProgress) progressEmitter_->finishSession();
        return result;
    } catch (...) {
        if (reportsProgress) progressEmitter_->failSession(std::current_exception());
        throw;
    }
}

ASRResult AsrManager::transcribeWithState(std::vector<float> samples, TdtDecoderState& decoderState, std::optional<Language> language,
                                          std::stop_token stop) {
    requireFiniteAudio(samples);
    const Loaded loaded = snapshot();
    if (!isAvailable(loaded)) throw ASRError::notInitialized();
    const auto count = static_cast<std::int64_t>(samples.size());
    if (count < ASRConstants::minimumRequiredSamples(config_.sampleRate)) throw ASRError::invalidAudioData();
    const TimePoint startTime = now();

    if (samples.size() > windowSamples) {
        const ArrayAudioSampleSource source(std::move(samples));
        return transcribeChunked(source, startTime, makeProgressHandler(), language, stop);
    }

    FrameAlignedAudio aligned = frameAlignedAudio(std::move(samples), true);
    aligned.samples.resize(windowSamples, 0.0f);
    const InferenceResult inference = executeMLInferenceWithTimings(
        aligned.samples, decoderState,
        {.originalLength = aligned.frameAlignedLength, .isLastChunk = true, .language = language, .stop = stop});
    return makeResult(inference.hypothesis, static_cast<double>(count) / config_.sampleRate, startTime);
}

ASRResult AsrManager::transcribeDiskBacked(const std::filesystem::path& url, TdtDecoderState&, std::optional<Language> language,
                                           std::stop_token stop) {
    if (!isAvailable()) throw ASRError::notInitialized();
    const TimePoint startTime = now();
    const auto converted = AudioSourceFactory().makeDiskBackedSource(url, config_.sampleRate);
    const DiskBackedAudioSampleSource& source = converted.source;
    const std::int64_t count = source.sampleCount();
    if (count < ASRConstants::minimumRequiredSamples(config_.sampleRate)) {
        source.cleanup();
        throw ASRError::invalidAudioData();
    }
    const bool reportsProgress = count > static_cast<std::int64_t>(windowSamples);
    if (reportsProgress) progressEmitter_->ensureSession();
    try {
        ASRResult result = transcribeChunked(source, startTime, makeProgressHandler(), language, stop);
        source.cleanup();
        if (reportsProgress) progressEmitter_->finishSession();
        return result;
    } catch (...) {
        source.cleanup();
        if (reportsProgress) progressEmitter_->failSession(std::current_exception());
        throw;
    }
}

ASRResult AsrManager::makeResult(const TdtHypothesis& hypothesis, double duration, TimePoint startTime) const {
    ASRResult result;
    result.text = convertTokensToText(hypothesis.ySequence);
    result.tokenTimings = createTokenTimings(hypothesis.ySequence, hypothesis.timestamps, hypothesis.tokenConfidences, hypothesis.tokenDurations);
    const bool isEmpty = TextTrimming::trimmingWhitespaceAndNewlines(result.text).empty();
    result.confidence = calculateConfidence(static_cast<int>(hypothesis.ySequence.size()), isEmpty, hypothesis.tokenConfidences);
    result.duration = duration;
    result.processingTime = std::chrono::duration<double>(now() - startTime).count();
    return result;
}

}  // namespace korvane
