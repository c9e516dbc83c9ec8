#include "korvane/tts/kokoro/KokoroAneModelStore.h"

#include <system_error>

#include "korvane/ModelNames.h"
#include "korvane/tts/kokoro/KokoroAneError.h"
#include "korvane/tts/kokoro/KokoroAneResourceDownloader.h"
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
    : directory_(std::move(directory)), computeUnits_(computeUnits), variant_(variant), dependencies_(std::move(dependencies)) {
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
}

}  // namespace korvane
