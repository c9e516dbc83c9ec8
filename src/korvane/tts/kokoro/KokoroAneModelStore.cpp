#include "korvane/tts/kokoro/KokoroAneModelStore.h"

#include <system_error>

#include "korvane/ModelNames.h"
#include "korvane/tts/kokoro/KokoroAneConstants.h"
#include "korvane/tts/kokoro/KokoroAneError.h"
#include "korvane/tts/kokoro/KokoroAneResourceDownloader.h"
#include "korvane/tts/kokoro/g2p/mandarin/MandarinCustomLexicon.h"
#include "korvane/tts/kokoro/g2p/mandarin/MandarinG2P.h"
#include "korvane/tts/kokoro/g2p/mandarin/MandarinG2pwModel.h"
#include "platform/ml/Model.h"
#include "platform/text/NumberFormat.h"

namespace korvane {

namespace fs = std::filesystem;

namespace {

double millisecondsSince(std::chrono::steady_clock::time_point start, std::chrono::steady_clock::time_point end) {
    return std::chrono::duration<double, std::milli>(end - start).count();
}

}  // namespace

KokoroAneModelStore::KokoroAneModelStore(std::optional<fs::path> directory, KokoroAneComputeUnits computeUnits, KokoroAneVariant variant,
                                         Dependencies dependencies)
    : mandarinCustomLexicon_(std::make_unique<MandarinCustomLexicon>()),
      directory_(std::move(directory)),
      computeUnits_(computeUnits),
      variant_(variant),
      dependencies_(std::move(dependencies)) {
    if (!dependencies_.ensureModels) {
        dependencies_.ensureModels = [](KokoroAneVariant v, const std::optional<fs::path>& folder, std::stop_token stop) {
            return KokoroAneResourceDownloader::ensureModels(v, folder, {}, std::move(stop));
        };
    }
    if (!dependencies_.ensureVoicePack) {
        dependencies_.ensureVoicePack = [](const std::string& voice, const fs::path& repoDirectory, KokoroAneVariant v,
                                           std::stop_token stop) {
            return KokoroAneResourceDownloader::ensureVoicePack(voice, repoDirectory, v, std::move(stop));
        };
    }
    if (!dependencies_.now) dependencies_.now = [] { return std::chrono::steady_clock::now(); };
}

KokoroAneModelStore::~KokoroAneModelStore() = default;

void KokoroAneModelStore::loadIfNeeded(std::stop_token stop) {
    {
        std::lock_guard lock(mutex_);
        if (!models_.empty()) return;
    }
    const fs::path folder = dependencies_.ensureModels(variant_, directory_, stop);
    logger_.info("Loading 7 KokoroAne CoreML models from " + folder.string() + "...");
    const auto start = dependencies_.now();

    Models loaded;
    for (KokoroAneStage stage : allKokoroAneStages()) {
        const std::string bundle(bundleName(stage));
        const fs::path path = folder / bundle;
        std::error_code ec;
        if (fs::symlink_status(path, ec).type() == fs::file_type::not_found) throw KokoroAneError::modelNotLoaded(bundle);
        platform::ml::ModelConfiguration configuration;
        configuration.computeUnits = computeUnits_.forStage(stage);
        configuration.allowLowPrecisionAccumulationOnGPU = true;
        const auto stageStart = dependencies_.now();
        loaded.emplace(stage, platform::ml::Model::load(path, configuration));
        logger_.info("  loaded " + bundle + " in " + platform::text::formatFixed(millisecondsSince(stageStart, dependencies_.now()), 0) +
                     " ms");
    }
    logger_.info("All 7 KokoroAne models loaded in " +
                 platform::text::formatFixed(millisecondsSince(start, dependencies_.now()) / 1000.0, 2) + "s");

    auto vocab = KokoroAneVocab::load(folder / ModelNames::KokoroAne::vocab);
    logger_.info("Loaded vocab (" + std::to_string(vocab.map().size()) + " entries)");
    {
        std::lock_guard lock(mutex_);
        models_ = std::move(loaded);
        vocab_ = std::move(vocab);
        repoDirectory_ = folder;
    }
    voicePack(std::string(defaultVoice(variant_)), std::move(stop));
}

std::shared_ptr<platform::ml::Model> KokoroAneModelStore::model(KokoroAneStage stage) const {
    std::lock_guard lock(mutex_);
    const auto found = models_.find(stage);
    if (found == models_.end()) throw KokoroAneError::modelNotLoaded(std::string(bundleName(stage)));
    return found->second;
}

KokoroAneVocab KokoroAneModelStore::vocabulary() const {
    std::lock_guard lock(mutex_);
    if (!vocab_) throw KokoroAneError::modelNotLoaded(std::string(ModelNames::KokoroAne::vocab));
    return *vocab_;
}

KokoroAneVoicePack KokoroAneModelStore::voicePack(const std::string& name, std::stop_token stop) {
    fs::path folder;
    {
        std::lock_guard lock(mutex_);
        if (const auto found = voicePacks_.find(name); found != voicePacks_.end()) return found->second;
        if (!repoDirectory_) throw KokoroAneError::modelNotLoaded("voice pack (repo not initialized)");
        folder = *repoDirectory_;
    }
    const fs::path file = dependencies_.ensureVoicePack(name, folder, variant_, std::move(stop));
    auto pack = KokoroAneVoicePack::load(file);
    {
        std::lock_guard lock(mutex_);
        voicePacks_.insert_or_assign(name, pack);
    }
    logger_.info("Loaded voice pack '" + name + "'");
    return pack;
}

bool KokoroAneModelStore::isLoaded() const {
    std::lock_guard lock(mutex_);
    return models_.size() == allKokoroAneStages().size() && vocab_.has_value();
}

void KokoroAneModelStore::cleanup() {
    std::lock_guard lock(mutex_);
    models_.clear();
    voicePacks_.clear();
    vocab_.reset();
    repoDirectory_.reset();
    mandarinG2P_.reset();
}

MandarinG2P KokoroAneModelStore::mandarinG2PPipeline(std::stop_token stop) {
    namespace C = KokoroAneConstants;
    fs::path repoDirectory;
    {
        std::lock_guard lock(mutex_);
        if (mandarinG2P_) return *mandarinG2P_;
        if (variant_ != KokoroAneVariant::mandarin)
            throw KokoroAneError::inputProcessingFailed("Mandarin G2P requested on a non-mandarin store");
        if (!repoDirectory_) throw KokoroAneError::modelNotLoaded("Mandarin G2P (repo not initialized)");
        repoDirectory = *repoDirectory_;
    }

    const fs::path dictionaryFolder = KokoroAneResourceDownloader::ensureMandarinG2P(repoDirectory, {}, stop);
    auto dict = MandarinPinyinDict::load(dictionaryFolder / C::g2pPinyinSingleFile, dictionaryFolder / C::g2pPinyinPhrasesFile);

    std::optional<MandarinJiebaHmm> jiebaHmm;
    if (const auto tablesFolder = KokoroAneResourceDownloader::ensureMandarinJiebaHmm(repoDirectory, stop)) {
        try {
            jiebaHmm.emplace(MandarinJiebaHmmTables::load(*tablesFolder));
            logger_.info("Loaded jieba HMM tables (emit chars=" + std::to_string(jiebaHmm->tables().emit().size()) + ")");
        } catch (const std::exception& error) {
            logger_.warning("Jieba HMM tables failed to parse (" + platform::describe(error) + "); HMM segmentation disabled.");
        }
    }
    auto g2pw = loadG2pwIfAvailable(repoDirectory, stop);

    const bool withTables = jiebaHmm.has_value();
    const bool withModel = g2pw != nullptr;
    auto built = std::make_unique<MandarinG2P>(dict, std::move(jiebaHmm), std::move(g2pw));
    MandarinG2P result = [&] {
        std::lock_guard lock(mutex_);
        // A lexicon set while the front end was being built applies too.
        built->setCustomLexicon(*mandarinCustomLexicon_);
        mandarinG2P_ = std::move(built);
        return *mandarinG2P_;
    }();
    logger_.info("Loaded Mandarin G2P (phrases=" + std::to_string(dict.phrases().size()) +
                 ", singles=" + std::to_string(dict.singles().size()) + ", jieba=" + (withTables ? "true" : "false") +
                 ", g2pw=" + (withModel ? "on" : "off") + ")");
    return result;
}

std::shared_ptr<MandarinG2pwModel> KokoroAneModelStore::loadG2pwIfAvailable(const fs::path& repoDirectory,
                                                                            const std::stop_token& stop) const {
    namespace C = KokoroAneConstants;
    const auto folder = KokoroAneResourceDownloader::ensureMandarinG2pw(repoDirectory, stop);
    if (!folder) return nullptr;
    try {
        auto tokenizer = MandarinBertTokenizer::load(*folder / C::g2pwVocabFile);
        auto catalog = MandarinPolyphoneCatalog::load(*folder / C::g2pwPolyphonicCharsFile);
        // The store's compute units are for the stages; the polyphone model has its own.
        platform::ml::ModelConfiguration configuration;
        configuration.computeUnits = platform::ml::ComputeUnits::cpuAndNeuralEngine;
        auto model = platform::ml::Model::load(*folder / C::g2pwModelBundle, configuration);
        return std::make_shared<MandarinG2pwModel>(std::move(model), std::move(tokenizer), std::move(catalog),
                                                   MandarinBertTokenizer::defaultMaxLength);
    } catch (const std::exception& error) {
        logger_.info("g2pW load failed (" + platform::describe(error) + ") \u2014 Mandarin G2P will run dict-only");
        return nullptr;
    }
}

void KokoroAneModelStore::setMandarinCustomLexicon(const MandarinCustomLexicon& lexicon) {
    std::lock_guard lock(mutex_);
    *mandarinCustomLexicon_ = lexicon;
    if (mandarinG2P_) mandarinG2P_->setCustomLexicon(lexicon);
}

MandarinCustomLexicon KokoroAneModelStore::mandarinCustomLexicon() const {
    std::lock_guard lock(mutex_);
    return *mandarinCustomLexicon_;
}

}  // namespace korvane
