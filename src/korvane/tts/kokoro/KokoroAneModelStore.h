#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>

#include "korvane/shared/AppLogger.h"
#include "korvane/tts/kokoro/KokoroAneComputeUnits.h"
#include "korvane/tts/kokoro/KokoroAneStage.h"
#include "korvane/tts/kokoro/KokoroAneVariant.h"
#include "korvane/tts/kokoro/KokoroAneVocab.h"
#include "korvane/tts/kokoro/KokoroAneVoicePack.h"

namespace platform::ml {
class Model;
}

namespace korvane {

// Holds everything the Kokoro synthesizer loads from disk: the seven stage models (with their
// compute units), the vocabulary and the voice packs by name. It has the resource downloader
// fetch what is missing first. Safe from any thread; no lock is held while files are fetched or
// models load, so two overlapping loads may both run and the later one's result stays.
class KokoroAneModelStore {
public:
    // What the store calls to have files fetched (the resource downloader unless a test gives
    // another) and its clock for the load times it logs.
    struct Dependencies {
        std::function<std::filesystem::path(KokoroAneVariant, const std::optional<std::filesystem::path>&, std::stop_token)> ensureModels;
        std::function<std::filesystem::path(const std::string&, const std::filesystem::path&, KokoroAneVariant, std::stop_token)>
            ensureVoicePack;
        std::function<std::chrono::steady_clock::time_point()> now;
    };

    // `directory` absent: the downloader's default models folder. Nothing is loaded yet.
    KokoroAneModelStore(std::optional<std::filesystem::path> directory, KokoroAneComputeUnits computeUnits, KokoroAneVariant variant,
                        Dependencies dependencies = {});
    ~KokoroAneModelStore();
    KokoroAneModelStore(const KokoroAneModelStore&) = delete;
    KokoroAneModelStore& operator=(const KokoroAneModelStore&) = delete;

    // Fetches what is missing and loads the seven stages, the vocabulary and the variant's
    // default voice; returns at once when the stages are loaded. A failure before the default
    // voice leaves the store as it was. Throws the downloader's, the runtime's and the readers'
    // errors, and KokoroAneError::modelNotLoaded for a stage bundle missing after the download.
    void loadIfNeeded(std::stop_token stop = {});
    // Throws KokoroAneError::modelNotLoaded (the stage's bundle name) before a load.
    std::shared_ptr<platform::ml::Model> model(KokoroAneStage stage) const;
    // Throws KokoroAneError::modelNotLoaded ("vocab.json") before a load.
    KokoroAneVocab vocabulary() const;
    // The voice pack of `name` (cached under the name exactly as given), fetched and read on
    // first use. Before a load: KokoroAneError::modelNotLoaded("voice pack (repo not initialized)").
    KokoroAneVoicePack voicePack(const std::string& name, std::stop_token stop = {});
    bool isLoaded() const;
    // Drops everything loaded; files on disk stay.
    void cleanup();

    const std::optional<std::filesystem::path>& directory() const { return directory_; }
    const KokoroAneComputeUnits& computeUnits() const { return computeUnits_; }
    KokoroAneVariant variant() const { return variant_; }

private:
    using Models = std::map<KokoroAneStage, std::shared_ptr<platform::ml::Model>>;

    AppLogger logger_{"KokoroAneModelStore"};
    mutable std::mutex mutex_;
    Models models_;
    std::optional<KokoroAneVocab> vocab_;
    std::map<std::string, KokoroAneVoicePack> voicePacks_;
    std::optional<std::filesystem::path> repoDirectory_;
    const std::optional<std::filesystem::path> directory_;
    const KokoroAneComputeUnits computeUnits_;
    const KokoroAneVariant variant_;
    Dependencies dependencies_;
};

}  // namespace korvane
