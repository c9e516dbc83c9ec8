#include "korvane/asr/parakeet/streaming/eou/StreamingEouAsrManager.h"

#include <cmath>
#include <exception>
#include <stdexcept>
#include <system_error>

#include "korvane/CacheFolder.h"
#include "korvane/ModelNames.h"
#include "korvane/asr/parakeet/streaming/EncoderCacheManager.h"
#include "korvane/asr/parakeet/streaming/RnntDecoder.h"
#include "korvane/asr/parakeet/streaming/StreamingAsrUtils.h"
#include "korvane/asr/parakeet/streaming/Tokenizer.h"
#include "korvane/shared/MLModelConfigurationUtils.h"
#include "platform/ml/Model.h"

namespace korvane {

namespace fs = std::filesystem;
using platform::ml::MultiArray;
using platform::ml::MultiArrayDataType;

namespace {

constexpr int sampleRate = 16000;
constexpr std::size_t melBands = 128;

// What another account put in the cache counts as missing.
bool pathExists(const fs::path& path) {
    std::error_code error;
    return fs::exists(path, error) && CacheFolder::holds(path);
}

}  // namespace

StreamingEouAsrManager::StreamingEouAsrManager(platform::ml::ModelConfiguration configuration, StreamingChunkSize chunkSize,
                                               int eouDebounceMs, bool debugFeatures)
    : melProcessor_({.sampleRate = sampleRate,
                     .nMels = static_cast<int>(melBands),
                     .nFFT = 512,
                     .hopLength = 160,
                     .winLength = 400,
                     .preemph = 0.97f,
                     .padTo = 1,
                     .logFloor = std::ldexp(1.0f, -24),
                     .logFloorMode = AudioMelSpectrogram::LogFloorMode::additive,
                     .windowPeriodic = false}),
      chunkSize_(chunkSize),
      eouDebounceMs_(eouDebounceMs),
      configuration_(configuration),
      debugFeatures_(debugFeatures) {
    logger_.info("Initialized with chunk size: " + std::to_string(durationMs(chunkSize)) +
                 "ms, EOU debounce: " + std::to_string(eouDebounceMs) + "ms");
}

StreamingEouAsrManager::~StreamingEouAsrManager() = default;

std::string StreamingEouAsrManager::displayName() const {
    return "Parakeet EOU 120M (" + std::to_string(durationMs(chunkSize_)) + "ms)";
}

bool StreamingEouAsrManager::eouDetected() const {
    std::lock_guard lock(mutex_);
    return eouDetected_;
}

platform::ml::ModelConfiguration StreamingEouAsrManager::configuration() const {
    std::lock_guard lock(mutex_);
    return configuration_;
}

int StreamingEouAsrManager::eouDebounceMs() const {
    std::lock_guard lock(mutex_);
    return eouDebounceMs_;
}

void StreamingEouAsrManager::setEouDebounceMs(int milliseconds) {
    std::lock_guard lock(mutex_);
    eouDebounceMs_ = milliseconds;
}

void StreamingEouAsrManager::setEouCallback(EouCallback callback) {
    std::lock_guard lock(mutex_);
    eouCallback_ = std::move(callback);
}

void StreamingEouAsrManager::setPartialCallback(PartialTranscriptCallback callback) {
    std::lock_guard lock(mutex_);
    partialCallback_ = std::move(callback);
}

void StreamingEouAsrManager::setPartialTranscriptCallback(PartialTranscriptCallback callback) {
    setPartialCallback(std::move(callback));
}

void StreamingEouAsrManager::loadModels(std::stop_token stop) {
    loadModels(std::nullopt, std::nullopt, {}, std::move(stop));
}

void StreamingEouAsrManager::loadModels(const std::optional<fs::path>& directory,
                                        const std::optional<platform::ml::ModelConfiguration>& configuration,
                                        const DownloadUtils::ProgressHandler& progressHandler, std::stop_token stop) {
    std::lock_guard lock(mutex_);
    if (configuration) configuration_ = *configuration;
    const fs::path base = directory ? *directory : MLModelConfigurationUtils::defaultModelsDirectory() / "parakeet-eou-streaming";
    const Repo repository = repo(chunkSize_);
    // The repository's folder name starts with "parakeet-eou-streaming" too, so the default
    // path holds it twice.
    const fs::path modelFolder = base / folderName(repository);
    bool cached = true;
    for (const auto& name : ModelNames::ParakeetEOU::requiredModels()) cached = cached && pathExists(modelFolder / name);
    if (cached) {
        logger_.info("Using cached Parakeet EOU models at " + modelFolder.string());
    } else {
        logger_.info("Downloading Parakeet EOU models to " + base.string() + "...");
        DownloadUtils::downloadRepo(repository, base, std::nullopt, progressHandler, std::move(stop));
    }
    loadModelsLocked(modelFolder);
}

void StreamingEouAsrManager::loadModels(const fs::path& modelFolder) {
    std::lock_guard lock(mutex_);
    loadModelsLocked(modelFolder);
}

void StreamingEouAsrManager::loadModelsLocked(const fs::path& modelFolder) {
    namespace names = ModelNames::ParakeetEOU;
    logger_.info("Loading CoreML models from " + modelFolder.string() + "...");
    streamingEncoder_ = platform::ml::Model::load(modelFolder / names::encoderFile, configuration_);
    decoder_ = platform::ml::Model::load(modelFolder / names::decoderFile, configuration_);
    joint_ = platform::ml::Model::load(modelFolder / names::jointFile, configuration_);
    tokenizer_ = std::make_shared<const Tokenizer>(modelFolder / names::vocab);
    rnntDecoder_ = std::make_unique<RnntDecoder>(decoder_, joint_);
    resetStates();
    audioBuffer_.clear();
    logger_.info("Models loaded successfully.");
}

void StreamingEouAsrManager::resetStates() {
    preCache_ = EncoderCacheManager::createZeroArray({1, melBands, static_cast<std::size_t>(preCacheSize(chunkSize_))},
                                                     MultiArrayDataType::float32);
    auto caches = EncoderCacheManager::createInitialCaches({{17, 1, 70, 512}, {17, 1, 512, 8}, {1}});
    cacheLastChannel_ = std::move(caches.channel);
    cacheLastTime_ = std::move(caches.time);
    cacheLastChannelLen_ = std::move(caches.len);
}

void StreamingEouAsrManager::appendAudio(const platform::audio::PcmBuffer& buffer) {
    std::lock_guard lock(mutex_);
    StreamingAsrUtils::appendAudio(buffer, audioConverter_, audioBuffer_);
}

std::string StreamingEouAsrManager::reportingEvents(const std::function<std::string()>& operation) {
    std::string result;
    std::exception_ptr failure;
    std::vector<std::pair<Event, std::string>> events;
    PartialTranscriptCallback partial;
    EouCallback endOfUtterance;
    {
        std::lock_guard lock(mutex_);
        try {
            result = operation();
        } catch (...) {
            failure = std::current_exception();
        }
        events.swap(pendingEvents_);
        partial = partialCallback_;
        endOfUtterance = eouCallback_;
    }
    // Outside the lock, so a callback may call back into the manager.
    for (const auto& [event, text] : events) {
        if (event == Event::partial && partial) partial(text);
        if (event == Event::endOfUtterance && endOfUtterance) endOfUtterance(text);
    }
    if (failure) std::rethrow_exception(failure);
    return result;
}

void StreamingEouAsrManager::processBufferedAudio() {
    reportingEvents([this] {
        StreamingAsrUtils::processWholeChunks(audioBuffer_, static_cast<std::size_t>(chunkSamples(chunkSize_)),
                                              static_cast<std::size_t>(shiftSamples(chunkSize_)),
                                              [this](std::span<const float> chunk) { processChunkAndDecode(chunk); });
        return std::string();
    });
}

std::string StreamingEouAsrManager::process(const platform::audio::PcmBuffer& audioBuffer) {
    appendAudio(audioBuffer);
    processBufferedAudio();
    return "";
}

void StreamingEouAsrManager::injectSilence(double seconds) {
    if (!std::isfinite(seconds) || seconds <= 0) return;
    std::lock_guard lock(mutex_);
    const double samples = std::trunc(seconds * sampleRate);
    if (!(samples < static_cast<double>(audioBuffer_.max_size() - audioBuffer_.size())))
        throw std::length_error("too much silence to queue");
    audioBuffer_.resize(audioBuffer_.size() + static_cast<std::size_t>(samples), 0.0f);
}

std::string StreamingEouAsrManager::finish() {
    return reportingEvents([this] {
        // Every queued sample reaches the decoder, even past the first chunk.
        StreamingAsrUtils::processRemainingAudio(audioBuffer_, static_cast<std::size_t>(chunkSamples(chunkSize_)),
                                                 static_cast<std::size_t>(shiftSamples(chunkSize_)),
                                                 [this](std::span<const float> chunk) { processChunkAndDecode(chunk); });
        if (!tokenizer_) return std::string();
        std::string text = transcriptLocked();
        accumulatedTokenIds_.clear();
        return text;
    });
}

std::string StreamingEouAsrManager::transcriptLocked() const {
    return tokenizer_ ? StreamingAsrUtils::decodeTokens(accumulatedTokenIds_, *tokenizer_) : std::string();
}

std::string StreamingEouAsrManager::getPartialTranscript() const {
    std::lock_guard lock(mutex_);
    return transcriptLocked();
}

void StreamingEouAsrManager::resetLocked() {
    StreamingAsrUtils::resetSharedState(audioBuffer_, accumulatedTokenIds_, processedChunks_);
    debugFeatureBuffer_.clear();
    totalSamplesProcessed_ = 0;
    eouDetected_ = false;
    eouFirstDetectedAt_.reset();
    try {
        resetStates();
    } catch (const std::exception& error) {
        logger_.error("Failed to reset states: " + platform::describe(error));
    }
    if (rnntDecoder_) rnntDecoder_->resetState();
}

void StreamingEouAsrManager::reset() {
    std::lock_guard lock(mutex_);
    resetLocked();
}

void StreamingEouAsrManager::cleanup() {
    std::lock_guard lock(mutex_);
    resetLocked();
    streamingEncoder_.reset();
    decoder_.reset();
    joint_.reset();
    rnntDecoder_.reset();
    tokenizer_.reset();
    preCache_.reset();
    cacheLastChannel_.reset();
    cacheLastTime_.reset();
    cacheLastChannelLen_.reset();
    logger_.info("StreamingEouAsrManager resources cleaned up");
}

}  // namespace korvane
