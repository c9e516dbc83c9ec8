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

class MandarinCustomLexicon;
class MandarinG2P;
class MandarinG2pwModel;

// Holds everything the Kokoro synthesizer loads from disk: the seven stage models (with their
// compute units), the vocabulary, the voice packs by name and, for the Mandarin variant, the text
// front end with the user's custom lexicon. It has the resource downloader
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
    // Drops everything loaded, the Mandarin front end too; files on disk and the custom lexicon
    // stay.
    void cleanup();

    // The Mandarin front end (a copy), built on first use from the pinyin dictionaries (required:
    // their download, read and parse errors pass through), the segmentation tables and the
    // polyphone model (optional: logged and left out, not tried again before cleanup()). Throws
    // KokoroAneError::inputProcessingFailed on an English store and KokoroAneError::modelNotLoaded
    // before a load.
    MandarinG2P mandarinG2PPipeline(std::stop_token stop = {});
    // Replaces the custom lexicon whole, in the front end built already and any built later.
    void setMandarinCustomLexicon(const MandarinCustomLexicon& lexicon);
    MandarinCustomLexicon mandarinCustomLexicon() const;

    const std::optional<std::filesystem::path>& directory() const { return directory_; }
    const KokoroAneComputeUnits& computeUnits() const { return computeUnits_; }
    KokoroAneVariant variant() const { return variant_; }

private:
    // Nothing when the polyphone files cannot be had or loaded; never throws.
    std::shared_ptr<MandarinG2pwModel> loadG2pwIfAvailable(const std::filesystem::path& repoDirectory, const std::stop_token& stop) const;

    using Models = std::map<KokoroAneStage, std::shared_ptr<platform::ml::Model>>;

    AppLogger logger_{"KokoroAneModelStore"};
    mutable std::mutex mutex_;
    Models models_;
    std::optional<KokoroAneVocab> vocab_;
    std::map<std::string, KokoroAneVoicePack> voicePacks_;
    std::optional<std::filesystem::path> repoDirectory_;
    std::unique_ptr<MandarinG2P> mandarinG2P_;
    std::unique_ptr<MandarinCustomLexicon> mandarinCustomLexicon_;
    const std::optional<std::filesystem::path> directory_;
    const KokoroAneComputeUnits computeUnits_;
    const KokoroAneVariant variant_;
    Dependencies dependencies_;
};

}  // namespace korvane
