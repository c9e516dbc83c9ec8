#pragma once

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <stop_token>
#include <string_view>

#include "korvane/shared/AppLogger.h"
#include "korvane/tts/magpie/MagpieTypes.h"
#include "korvane/tts/magpie/assets/MagpieModelStore.h"
#include "korvane/tts/magpie/assets/MagpieNanocodecPrecision.h"
#include "korvane/tts/magpie/pipeline/synthesize/MagpieSynthesizer.h"
#include "platform/ml/ModelConfiguration.h"

namespace korvane {

class MagpieTokenizer;

// The entry point of the Magpie multilingual synthesizer: text or token ids in, 22050 Hz mono
// samples out. initialize() fetches what is missing, loads the models and warms them up.
// Safe from any thread; no lock is held while it loads or synthesizes, so isAvailable() and
// prepareLanguage() answer during a long initialisation.
class MagpieTtsManager {
public:
    // What tests replace: the store's downloader and clock, and the clock of the synthesizer and
    // of the warm-up time.
    struct Dependencies {
        MagpieModelStore::Dependencies store;
        MagpieSynthesizer::Dependencies synthesizer;
    };

    // Does no work. `directory` absent: the downloader's default cache folder.
    MagpieTtsManager(std::optional<std::filesystem::path> directory, platform::ml::ComputeUnits computeUnits,
                     std::set<MagpieLanguage> preferredLanguages, MagpieNanocodecPrecision nanocodecPrecision,
                     Dependencies dependencies = {});
    ~MagpieTtsManager();
    MagpieTtsManager(const MagpieTtsManager&) = delete;
    MagpieTtsManager& operator=(const MagpieTtsManager&) = delete;

    // A manager made and initialised; initialize()'s error is passed on.
    static std::unique_ptr<MagpieTtsManager> downloadAndCreate(std::set<MagpieLanguage> languages,
                                                               std::optional<std::filesystem::path> cacheDirectory,
                                                               platform::ml::ComputeUnits computeUnits,
                                                               MagpieNanocodecPrecision nanocodecPrecision, Dependencies dependencies = {});

    // Loads the store, makes the tokenizer and the synthesizer and warms them up; a failing
    // warm-up is only logged. Does nothing once ready. Throws the store's errors, and
    // MagpieError::notInitialized when the loaded store lacks its constants or folder.
    void initialize(std::stop_token stop = {});
    bool isAvailable() const;
    // Fetches the language's tokenizer files; needs only a loaded store.
    void prepareLanguage(MagpieLanguage language, std::stop_token stop = {});
    // Before initialize(): MagpieError::notInitialized. Otherwise the synthesizer's errors.
    MagpieSynthesisResult synthesize(std::string_view text, MagpieSpeaker speaker, MagpieLanguage language,
                                     const MagpieSynthesisOptions& options = {});
    MagpieSynthesisResult synthesize(const MagpiePhonemeTokens& phonemes, MagpieSpeaker speaker,
                                     const MagpieSynthesisOptions& options = {});
    // The synthesizer's warm-up, its error passed on.
    void warmup();
    // Back to the state after construction; the store drops what it loaded. Never throws.
    void cleanup();

private:
    std::shared_ptr<MagpieSynthesizer> readySynthesizer() const;

    AppLogger logger_{"MagpieTtsManager"};
    mutable std::mutex mutex_;
    const std::optional<std::filesystem::path> directory_;
    const platform::ml::ComputeUnits computeUnits_;
    const std::set<MagpieLanguage> preferredLanguages_;
    const MagpieNanocodecPrecision nanocodecPrecision_;
    std::shared_ptr<MagpieModelStore> store_;
    std::shared_ptr<MagpieTokenizer> tokenizer_;
    std::shared_ptr<MagpieSynthesizer> synthesizer_;
    Dependencies dependencies_;
};

}  // namespace korvane
