#include "korvane/tts/magpie/MagpieTtsManager.h"

#include "korvane/tts/magpie/MagpieError.h"
#include "korvane/tts/magpie/assets/MagpieConstantsLoader.h"
#include "korvane/tts/magpie/assets/MagpieResourceDownloader.h"
#include "korvane/tts/magpie/pipeline/preprocess/MagpieTokenizer.h"
#include "platform/text/NumberFormat.h"

namespace korvane {

namespace fs = std::filesystem;

namespace {

// ["de", "en"]: the raw codes in ascending order.
std::string languageList(const std::set<MagpieLanguage>& languages) {
    std::set<std::string_view> codes;
    for (const auto language : languages) codes.insert(rawValue(language));
    std::string text = "[";
    for (const auto code : codes) text += (text.size() > 1 ? ", \"" : "\"") + std::string(code) + "\"";
    return text + "]";
}

}  // namespace

MagpieTtsManager::MagpieTtsManager(std::optional<fs::path> directory, platform::ml::ComputeUnits computeUnits,
                                   std::set<MagpieLanguage> preferredLanguages, MagpieNanocodecPrecision nanocodecPrecision,
                                   Dependencies dependencies)
    : directory_(std::move(directory)),
      computeUnits_(computeUnits),
      preferredLanguages_(std::move(preferredLanguages)),
      nanocodecPrecision_(nanocodecPrecision),
      dependencies_(std::move(dependencies)) {
    if (!dependencies_.synthesizer.now) dependencies_.synthesizer.now = [] { return std::chrono::steady_clock::now(); };
}

MagpieTtsManager::~MagpieTtsManager() = default;

std::unique_ptr<MagpieTtsManager> MagpieTtsManager::downloadAndCreate(std::set<MagpieLanguage> languages,
                                                                      std::optional<fs::path> cacheDirectory,
                                                                      platform::ml::ComputeUnits computeUnits,
                                                                      MagpieNanocodecPrecision nanocodecPrecision,
                                                                      Dependencies dependencies) {
    auto manager = std::make_unique<MagpieTtsManager>(std::move(cacheDirectory), computeUnits, std::move(languages), nanocodecPrecision,
                                                      std::move(dependencies));
    manager->initialize();
    return manager;
}

void MagpieTtsManager::initialize(std::stop_token stop) {
    {
        std::lock_guard lock(mutex_);
        if (synthesizer_) return;
    }
    logger_.warning(
        "Magpie TTS is experimental / beta. Synthesis is below real-time (agg-RTFx ~0.41\u00d7 on M2 for the MiniMax-English corpus) "
        "\u2014 see Documentation/TTS/Magpie.md.");
    auto store =
        std::make_shared<MagpieModelStore>(directory_, computeUnits_, preferredLanguages_, nanocodecPrecision_, dependencies_.store);
    store->loadIfNeeded(std::move(stop));
    {
        std::lock_guard lock(mutex_);
        store_ = store;
    }
    const auto constants = store->constants();
    const fs::path repoDir = store->repoDir();
    auto tokenizer = std::make_shared<MagpieTokenizer>(MagpieResourceDownloader::tokenizerDirectory(repoDir), constants->textEosId);
    {
        std::lock_guard lock(mutex_);
        tokenizer_ = tokenizer;
    }
    auto synthesizer = std::make_shared<MagpieSynthesizer>(store, tokenizer, dependencies_.synthesizer);

    const auto start = dependencies_.synthesizer.now();
    try {
        synthesizer->warmup();
        const double seconds = std::chrono::duration<double>(dependencies_.synthesizer.now() - start).count();
        logger_.info("Magpie warmup took " + platform::text::formatFixed(seconds, 2) + "s");
    } catch (const std::exception& error) {
        logger_.warning("Magpie warmup failed (non-fatal): " + platform::describe(error));
    }
    {
        std::lock_guard lock(mutex_);
        synthesizer_ = synthesizer;
    }
    logger_.info("Magpie TTS ready (languages: " + languageList(preferredLanguages_) + ")");
}

bool MagpieTtsManager::isAvailable() const {
    std::lock_guard lock(mutex_);
    return synthesizer_ != nullptr;
}

void MagpieTtsManager::prepareLanguage(MagpieLanguage language, std::stop_token stop) {
    std::shared_ptr<MagpieModelStore> store;
    {
        std::lock_guard lock(mutex_);
        store = store_;
    }
    if (!store) throw MagpieError::notInitialized();
    MagpieResourceDownloader::ensureTokenizer(language, store->repoDir(), std::move(stop));
}

std::shared_ptr<MagpieSynthesizer> MagpieTtsManager::readySynthesizer() const {
    std::lock_guard lock(mutex_);
    if (!synthesizer_) throw MagpieError::notInitialized();
    return synthesizer_;
}

MagpieSynthesisResult MagpieTtsManager::synthesize(std::string_view text, MagpieSpeaker speaker, MagpieLanguage language,
                                                   const MagpieSynthesisOptions& options) {
    return readySynthesizer()->synthesize(text, speaker, language, options);
}

MagpieSynthesisResult MagpieTtsManager::synthesize(const MagpiePhonemeTokens& phonemes, MagpieSpeaker speaker,
                                                   const MagpieSynthesisOptions& options) {
    return readySynthesizer()->synthesize(phonemes, speaker, options);
}

void MagpieTtsManager::warmup() {
    readySynthesizer()->warmup();
}

void MagpieTtsManager::cleanup() {
    std::shared_ptr<MagpieModelStore> store;
    {
        std::lock_guard lock(mutex_);
        store = std::move(store_);
        store_.reset();
        tokenizer_.reset();
        synthesizer_.reset();
    }
    if (store) store->unload();
}

}  // namespace korvane
