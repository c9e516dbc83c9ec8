#include "korvane/asr/parakeet/slidingwindow/SlidingWindowAsrSession.h"

#include <string>
#include <utility>

#include "korvane/asr/parakeet/slidingwindow/SlidingWindowAsrError.h"
#include "korvane/asr/parakeet/slidingwindow/SlidingWindowAsrManager.h"
#include "korvane/asr/parakeet/streaming/StreamingAsrManager.h"
#include "platform/ml/ModelConfiguration.h"

namespace korvane {

namespace {

SlidingWindowAsrSession::EngineFactory orVariantManagers(SlidingWindowAsrSession::EngineFactory factory) {
    if (factory) return factory;
    return [](StreamingModelVariant variant) { return createManager(variant, platform::ml::ModelConfiguration{}); };
}

template <typename Map>
typename Map::mapped_type entry(std::mutex& mutex, const Map& map, AudioSource source) {
    std::lock_guard lock(mutex);
    const auto found = map.find(source);
    return found == map.end() ? nullptr : found->second;
}

}  // namespace

SlidingWindowAsrSession::SlidingWindowAsrSession(EngineFactory engineFactory)
    : engineFactory_(orVariantManagers(std::move(engineFactory))) {
    logger_.info("Created new SlidingWindowAsrSession");
}

SlidingWindowAsrSession::~SlidingWindowAsrSession() = default;

void SlidingWindowAsrSession::loadModels(std::stop_token stop) {
    {
        std::lock_guard lock(mutex_);
        if (loadedModels_) {
            logger_.info("Models already loaded, skipping initialization");
            return;
        }
    }
    logger_.info("Loading ASR models for session...");
    const auto folder = AsrModels::download(std::nullopt, false, AsrModelVersion::v3, ParakeetEncoderPrecision::int8, {}, stop);
    auto models = std::make_shared<const AsrModels>(
        AsrModels::load(folder, std::nullopt, AsrModelVersion::v3, ParakeetEncoderPrecision::int8, {}, stop));
    {
        std::lock_guard lock(mutex_);
        loadedModels_ = std::move(models);
    }
    logger_.info("ASR models loaded successfully");
}

std::shared_ptr<SlidingWindowAsrManager> SlidingWindowAsrSession::createStream(AudioSource source, const SlidingWindowAsrConfig& config) {
    const std::string sourceName(name(source));
    std::shared_ptr<const AsrModels> models;
    {
        std::lock_guard lock(mutex_);
        if (const auto found = streams_.find(source); found != streams_.end()) {
            logger_.warning("Stream already exists for source: " + sourceName + ". Returning existing stream.");
            return found->second;
        }
        models = loadedModels_;
    }
    if (!models) {
        loadModels();
        std::lock_guard lock(mutex_);
        models = loadedModels_;
    }
    if (!models) throw SlidingWindowAsrError::modelsNotLoaded();

    logger_.info("Creating new stream for source: " + sourceName);
    auto manager = std::make_shared<SlidingWindowAsrManager>(config);
    manager->loadModels(*models);
    manager->startStreaming(source);
    std::lock_guard lock(mutex_);
    // A stream another caller made meanwhile stays; this one stops when the caller drops it.
    return streams_.try_emplace(source, manager).first->second;
}

std::shared_ptr<SlidingWindowAsrManager> SlidingWindowAsrSession::getStream(AudioSource source) const {
    return entry(mutex_, streams_, source);
}

void SlidingWindowAsrSession::removeStream(AudioSource source) {
    std::shared_ptr<SlidingWindowAsrManager> removed;
    {
        std::lock_guard lock(mutex_);
        const auto found = streams_.find(source);
        if (found == streams_.end()) return;
        removed = std::move(found->second);
        streams_.erase(found);
    }
    logger_.info("Removed stream for source: " + std::string(name(source)));
    removed->cleanup();
}

std::map<AudioSource, std::shared_ptr<SlidingWindowAsrManager>> SlidingWindowAsrSession::activeStreams() const {
    std::lock_guard lock(mutex_);
    return streams_;
}

std::shared_ptr<StreamingAsrManager> SlidingWindowAsrSession::createEngine(StreamingModelVariant variant, AudioSource source) {
    const std::string sourceName(name(source));
    {
        std::lock_guard lock(mutex_);
        if (const auto found = engines_.find(source); found != engines_.end()) {
            logger_.warning("Engine already exists for source: " + sourceName + ". Returning existing engine.");
            return found->second;
        }
    }
    logger_.info("Creating " + displayName(variant) + " engine for source: " + sourceName);
    std::shared_ptr<StreamingAsrManager> manager = engineFactory_(variant);
    manager->loadModels();
    std::lock_guard lock(mutex_);
    return engines_.try_emplace(source, manager).first->second;
}

std::shared_ptr<StreamingAsrManager> SlidingWindowAsrSession::getEngine(AudioSource source) const {
    return entry(mutex_, engines_, source);
}

void SlidingWindowAsrSession::removeEngine(AudioSource source) {
    {
        std::lock_guard lock(mutex_);
        if (engines_.erase(source) == 0) return;
    }
    logger_.info("Removed engine for source: " + std::string(name(source)));
}

void SlidingWindowAsrSession::cleanup() {
    logger_.info("Cleaning up SlidingWindowAsrSession...");
    std::map<AudioSource, std::shared_ptr<SlidingWindowAsrManager>> streams;
    std::map<AudioSource, std::shared_ptr<StreamingAsrManager>> engines;
    {
        std::lock_guard lock(mutex_);
        streams = streams_;
        engines = engines_;
    }
    // Whatever the maps still hold when they are emptied is released after the lock.
    std::map<AudioSource, std::shared_ptr<SlidingWindowAsrManager>> releasedStreams;
    std::map<AudioSource, std::shared_ptr<StreamingAsrManager>> releasedEngines;
    for (const auto& [source, manager] : streams) {
        manager->cancel();
        logger_.info("Cancelled stream for source: " + std::string(name(source)));
    }
    for (const auto& [source, manager] : engines) {
        try {
            manager->reset();
        } catch (...) {
            // The engine goes either way; a failed reset leaves nothing to undo.
        }
        logger_.info("Reset engine for source: " + std::string(name(source)));
    }
    {
        std::lock_guard lock(mutex_);
        releasedStreams.swap(streams_);
        releasedEngines.swap(engines_);
        loadedModels_.reset();
    }
    logger_.info("SlidingWindowAsrSession cleanup complete");
}

}  // namespace korvane
