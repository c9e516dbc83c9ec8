#include "korvane/asr/parakeet/slidingwindow/customvocabulary/CtcModels.h"

#include <system_error>
#include <vector>

#include "korvane/CacheFolder.h"
#include "korvane/DownloadUtils.h"
#include "korvane/ModelNames.h"
#include "korvane/asr/parakeet/slidingwindow/customvocabulary/BoundedFile.h"
#include "korvane/asr/parakeet/tdt/AsrModelsError.h"
#include "korvane/shared/AppLogger.h"
#include "korvane/shared/MLModelConfigurationUtils.h"
#include "korvane/shared/ModelCompilation.h"
#include "platform/ml/Model.h"

namespace korvane {

namespace fs = std::filesystem;
using platform::ml::ComputeUnits;

namespace {

const AppLogger& logger() {
    static const AppLogger instance("CtcModels");
    return instance;
}

// What another account put in the cache counts as missing.
bool existsAt(const fs::path& path) { return CacheFolder::holds(path); }

fs::path modelsRoot(const fs::path& directory) {
    return MLModelConfigurationUtils::modelsRoot(directory);
}

fs::path repositoryFolder(const fs::path& directory, CtcModelVariant variant) {
    return MLModelConfigurationUtils::repositoryFolder(repo(variant), directory);
}

bool bundlesExist(const fs::path& folder) {
    for (const auto& name : ModelNames::CTC::requiredModels()) {
        if (!existsAt(folder / name)) return false;
    }
    return true;
}

std::shared_ptr<platform::ml::Model> loadBundleDirect(const fs::path& directory, std::string_view name,
                                                      const platform::ml::ModelConfiguration& configuration) {
    const fs::path bundle = directory / (std::string(name) + ".mlmodelc");
    if (!existsAt(bundle)) throw AsrModelsError::modelNotFound(std::string(name), bundle);
    std::shared_ptr<platform::ml::Model> model;
    try {
        model = platform::ml::Model::load(bundle, configuration);
    } catch (const std::exception&) {
        // Typically an uncompiled bundle under the compiled name; its own error says nothing more.
        logger().info("Direct load failed, attempting compilation...");
        return compileAndLoadModel(bundle, configuration, logger());
    }
    logger().info("Loaded " + std::string(name) + " directly from: " + bundle.string());
    return model;
}

CtcModels::Vocabulary loadVocabulary(const fs::path& directory) {
    const fs::path file = directory / ModelNames::CTC::vocabularyPath;
    if (!existsAt(file)) throw AsrModelsError::modelNotFound(std::string(ModelNames::CTC::vocabularyPath), file);
    auto vocabulary = CtcModels::parseVocabulary(customvocabulary::readBoundedFile(file));
    logger().info("Loaded CTC vocabulary with " + std::to_string(vocabulary.size()) + " tokens from " + file.string());
    return vocabulary;
}

}  // namespace

fs::path CtcModels::defaultCacheDirectory(CtcModelVariant variant) {
    return MLModelConfigurationUtils::defaultModelsDirectory(repo(variant));
}

platform::ml::ModelConfiguration CtcModels::defaultConfiguration() {
    return MLModelConfigurationUtils::defaultConfiguration(ComputeUnits::cpuAndNeuralEngine);
}

bool CtcModels::modelsExist(const fs::path& directory) {
    return bundlesExist(directory) && existsAt(directory / ModelNames::CTC::vocabularyPath);
}

fs::path CtcModels::download(const std::optional<fs::path>& directory, CtcModelVariant variant, bool force, std::stop_token stop) {
    const fs::path target = directory.value_or(defaultCacheDirectory(variant));
    logger().info("Preparing CTC models (" + displayName(variant) + ") at: " + target.string());
    const fs::path root = modelsRoot(target);
    const fs::path cached = root / folderName(repo(variant));
    if (force) {
        MLModelConfigurationUtils::removeCachedRepository(cached);
    } else if (modelsExist(cached)) {
        logger().info("CTC models already present at: " + cached.string());
        return target;
    } else if (bundlesExist(cached)) {
        // The model loader fetches only for missing bundles; without this a repository cut off
        // before its JSON files would never get its vocabulary.
        DownloadUtils::downloadRepo(repo(variant), root, std::nullopt, {}, stop);
    }
    for (std::string_view name : {ModelNames::CTC::melSpectrogramPath, ModelNames::CTC::audioEncoderPath}) {
        DownloadUtils::loadModels(repo(variant), {std::string(name)}, root, ComputeUnits::cpuAndNeuralEngine, {}, stop);
    }
    logger().info("Successfully downloaded CTC models (" + displayName(variant) + ")");
    return target;
}

CtcModels CtcModels::load(const fs::path& directory, CtcModelVariant variant, std::stop_token stop) {
    logger().info("Loading CTC models (" + displayName(variant) + ") from: " + directory.string());
    const auto configuration = defaultConfiguration();
    const std::string melName(ModelNames::CTC::melSpectrogramPath);
    const std::string encoderName(ModelNames::CTC::audioEncoderPath);
    auto loaded =
        DownloadUtils::loadModels(repo(variant), {melName, encoderName}, modelsRoot(directory), configuration.computeUnits, {}, stop);
    auto mel = loaded.find(melName);
    auto encoder = loaded.find(encoderName);
    if (mel == loaded.end() || encoder == loaded.end() || !mel->second || !encoder->second) {
        throw AsrModelsError::loadingFailed("Failed to load CTC MelSpectrogram or AudioEncoder models");
    }
    CtcModels models{mel->second, encoder->second, configuration, loadVocabulary(repositoryFolder(directory, variant)), variant};
    logger().info("Successfully loaded CTC models (" + displayName(variant) + ") and vocabulary");
    return models;
}

CtcModels CtcModels::downloadAndLoad(const std::optional<fs::path>& directory, CtcModelVariant variant, std::stop_token stop) {
    const fs::path folder = download(directory, variant, false, stop);
    return load(folder, variant, stop);
}

CtcModels CtcModels::loadDirect(const fs::path& directory, CtcModelVariant variant) {
    logger().info("Loading CTC models directly from: " + directory.string());
    const auto configuration = defaultConfiguration();
    auto mel = loadBundleDirect(directory, ModelNames::CTC::melSpectrogram, configuration);
    auto encoder = loadBundleDirect(directory, ModelNames::CTC::audioEncoder, configuration);
    logger().info("CTC models loaded with computeUnits: " + MLModelConfigurationUtils::computeUnitsName(configuration.computeUnits));
    auto vocabulary = loadVocabulary(directory);
    logger().info("Successfully loaded CTC models directly (" + std::to_string(vocabulary.size()) + " vocab tokens)");
    return CtcModels{std::move(mel), std::move(encoder), configuration, std::move(vocabulary), variant};
}

}  // namespace korvane
