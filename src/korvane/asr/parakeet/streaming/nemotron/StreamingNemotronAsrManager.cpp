#include "korvane/asr/parakeet/streaming/nemotron/StreamingNemotronAsrManager.h"

#include <exception>
#include <system_error>

#include "korvane/CacheFolder.h"
#include "korvane/ModelNames.h"
#include "korvane/asr/parakeet/ASRError.h"
#include "korvane/asr/parakeet/streaming/EncoderCacheManager.h"
#include "korvane/asr/parakeet/streaming/StreamingAsrUtils.h"
#include "korvane/asr/parakeet/streaming/Tokenizer.h"
#include "korvane/shared/MLModelConfigurationUtils.h"
#include "platform/ml/Model.h"

namespace korvane {

namespace fs = std::filesystem;
using platform::ml::MultiArray;
using platform::ml::MultiArrayDataType;

namespace {

// What another account put in the cache counts as missing.
bool pathExists(const fs::path& path) {
    std::error_code error;
    return fs::exists(path, error) && CacheFolder::holds(path);
}

MultiArray::Shape sizes(const std::vector<std::int64_t>& shape) {
    return MultiArray::Shape(shape.begin(), shape.end());
}

}  // namespace

StreamingNemotronAsrManager::StreamingNemotronAsrManager(platform::ml::ModelConfiguration configuration,
                                                         std::optional<NemotronChunkSize> requestedChunkSize)
    : requestedChunkSize_(requestedChunkSize), mlConfiguration_(configuration) {}

StreamingNemotronAsrManager::~StreamingNemotronAsrManager() = default;

std::string StreamingNemotronAsrManager::displayName() const {
    std::lock_guard lock(mutex_);
    return "Nemotron 0.6B (" + std::to_string(config_.chunkMs) + "ms)";
}

void StreamingNemotronAsrManager::loadModels(std::stop_token stop) {
    loadModels(std::nullopt, std::nullopt, {}, std::move(stop));
}

void StreamingNemotronAsrManager::loadModels(const std::optional<fs::path>& directory,
                                             const std::optional<platform::ml::ModelConfiguration>& configuration,
                                             const DownloadUtils::ProgressHandler& progressHandler, std::stop_token stop) {
    std::lock_guard lock(mutex_);
    if (configuration) mlConfiguration_ = *configuration;
    const fs::path root = directory ? *directory : MLModelConfigurationUtils::defaultModelsDirectory();
    const Repo repository = repo(requestedChunkSize_.value_or(NemotronChunkSize::ms1120));
    const fs::path modelFolder = root / folderName(repository);
    if (pathExists(modelFolder / ModelNames::NemotronStreaming::encoderInt8File)) {
        logger_.info("Using cached Nemotron models at " + modelFolder.string());
    } else {
        logger_.info("Downloading Nemotron models to " + root.string() + "...");
        DownloadUtils::downloadRepo(repository, root, std::nullopt, progressHandler, std::move(stop));
    }
    loadModelsLocked(modelFolder);
}

void StreamingNemotronAsrManager::loadModels(const fs::path& modelFolder) {
    std::lock_guard lock(mutex_);
    loadModelsLocked(modelFolder);
}

void StreamingNemotronAsrManager::loadModelsLocked(const fs::path& modelFolder) {
    namespace names = ModelNames::NemotronStreaming;
    logger_.info("Loading Nemotron CoreML models from " + modelFolder.string() + "...");
    const fs::path metadata = modelFolder / names::metadata;
    if (pathExists(metadata)) {
        config_ = NemotronStreamingConfig(metadata);
        logger_.info("Loaded config: " + std::to_string(config_.chunkMs) + "ms chunks, " + std::to_string(config_.chunkMelFrames) +
                     " mel frames");
    }
    preprocessor_ = platform::ml::Model::load(modelFolder / names::preprocessorFile, mlConfiguration_);
    encoder_ = platform::ml::Model::load(modelFolder / names::encoderInt8File, mlConfiguration_);
    decoder_ = platform::ml::Model::load(modelFolder / names::decoderFile, mlConfiguration_);
    joint_ = platform::ml::Model::load(modelFolder / names::jointFile, mlConfiguration_);
    tokenizer_ = std::make_shared<const Tokenizer>(modelFolder / names::tokenizer);
    resetStates();
    logger_.info("Nemotron models loaded successfully (" + std::to_string(config_.chunkMs) + "ms chunks).");
}

void StreamingNemotronAsrManager::resetStates() {
    auto caches =
        EncoderCacheManager::createInitialCaches({sizes(config_.cacheChannelShape), sizes(config_.cacheTimeShape), MultiArray::Shape{1}});
    cacheChannel_ = std::move(caches.channel);
    cacheTime_ = std::move(caches.time);
    cacheLen_ = std::move(caches.len);
    cacheLen_->data<std::int32_t>()[0] = 1;
    melCache_.reset();
    const MultiArray::Shape stateShape{static_cast<std::size_t>(config_.decoderLayers), 1, static_cast<std::size_t>(config_.decoderHidden)};
    hState_ = EncoderCacheManager::createZeroArray(stateShape, MultiArrayDataType::float32);
    cState_ = EncoderCacheManager::createZeroArray(stateShape, MultiArrayDataType::float32);
    lastToken_ = static_cast<std::int32_t>(config_.blankIdx);
}

bool StreamingNemotronAsrManager::modelsLoaded() const {
    return preprocessor_ && encoder_ && decoder_ && joint_;
}

void StreamingNemotronAsrManager::appendAudio(const platform::audio::PcmBuffer& buffer) {
    std::lock_guard lock(mutex_);
    StreamingAsrUtils::appendAudio(buffer, audioConverter_, audioBuffer_);
}

std::string StreamingNemotronAsrManager::reportingPartials(const std::function<std::string()>& operation) {
    std::string result;
    std::exception_ptr failure;
    std::vector<std::string> partials;
    PartialTranscriptCallback callback;
    {
        std::lock_guard lock(mutex_);
        try {
            result = operation();
        } catch (...) {
            failure = std::current_exception();
        }
        partials.swap(pendingPartials_);
        callback = partialCallback_;
    }
    // Outside the lock, so a callback may call back into the manager.
    if (callback) {
        for (const auto& text : partials) callback(text);
    }
    if (failure) std::rethrow_exception(failure);
    return result;
}

void StreamingNemotronAsrManager::drainLocked() {
    if (!modelsLoaded()) throw ASRError::notInitialized();
    StreamingAsrUtils::processWholeChunks(audioBuffer_, static_cast<std::size_t>(config_.chunkSamples()),
                                          static_cast<std::size_t>(config_.chunkSamples()),
                                          [this](std::span<const float> chunk) { processChunk(chunk); });
}

void StreamingNemotronAsrManager::processBufferedAudio() {
    reportingPartials([this] {
        drainLocked();
        return std::string();
    });
}

std::string StreamingNemotronAsrManager::process(const platform::audio::PcmBuffer& audioBuffer) {
    return reportingPartials([&] {
        if (!modelsLoaded()) throw ASRError::notInitialized();
        StreamingAsrUtils::appendAudio(audioBuffer, audioConverter_, audioBuffer_);
        drainLocked();
        return std::string();
    });
}

std::string StreamingNemotronAsrManager::finish() {
    return reportingPartials([this] {
        if (!tokenizer_ || !modelsLoaded()) throw ASRError::notInitialized();
        // Every queued chunk is decoded, not only the first: no speech is dropped.
        StreamingAsrUtils::processRemainingAudio(audioBuffer_, static_cast<std::size_t>(config_.chunkSamples()),
                                                 [this](std::span<const float> chunk) { processChunk(chunk); });
        std::string text = StreamingAsrUtils::decodeTokens(accumulatedTokenIds_, *tokenizer_);
        accumulatedTokenIds_.clear();
        return text;
    });
}

void StreamingNemotronAsrManager::resetLocked() {
    StreamingAsrUtils::resetSharedState(audioBuffer_, accumulatedTokenIds_, processedChunks_);
    try {
        resetStates();
    } catch (const std::exception& error) {
        logger_.error("Failed to reset states: " + platform::describe(error));
    }
}

void StreamingNemotronAsrManager::reset() {
    std::lock_guard lock(mutex_);
    resetLocked();
}

void StreamingNemotronAsrManager::cleanup() {
    std::lock_guard lock(mutex_);
    resetLocked();
    preprocessor_.reset();
    encoder_.reset();
    decoder_.reset();
    joint_.reset();
    tokenizer_.reset();
    cacheChannel_.reset();
    cacheTime_.reset();
    cacheLen_.reset();
    melCache_.reset();
    hState_.reset();
    cState_.reset();
    logger_.info("StreamingNemotronAsrManager resources cleaned up");
}

void StreamingNemotronAsrManager::setPartialCallback(PartialTranscriptCallback callback) {
    std::lock_guard lock(mutex_);
    partialCallback_ = std::move(callback);
}

void StreamingNemotronAsrManager::setPartialTranscriptCallback(PartialTranscriptCallback callback) {
    setPartialCallback(std::move(callback));
}

std::string StreamingNemotronAsrManager::getPartialTranscript() const {
    std::lock_guard lock(mutex_);
    if (!tokenizer_) return "";
    return StreamingAsrUtils::decodeTokens(accumulatedTokenIds_, *tokenizer_);
}

NemotronStreamingConfig StreamingNemotronAsrManager::config() const {
    std::lock_guard lock(mutex_);
    return config_;
}

std::optional<NemotronChunkSize> StreamingNemotronAsrManager::requestedChunkSize() const {
    std::lock_guard lock(mutex_);
    return requestedChunkSize_;
}

platform::ml::ModelConfiguration StreamingNemotronAsrManager::mlConfiguration() const {
    std::lock_guard lock(mutex_);
    return mlConfiguration_;
}

void StreamingNemotronAsrManager::setMlConfiguration(const platform::ml::ModelConfiguration& configuration) {
    std::lock_guard lock(mutex_);
    mlConfiguration_ = configuration;
}

}  // namespace korvane
