#include "korvane/asr/parakeet/ParakeetLanguageModelConfig.h"

#include <nlohmann/json.hpp>
#include <system_error>

#include "korvane/CacheFolder.h"
#include "korvane/asr/parakeet/slidingwindow/customvocabulary/BoundedFile.h"
#include "korvane/asr/parakeet/tdt/AsrModelsError.h"
#include "korvane/shared/AppLogger.h"
#include "korvane/shared/MLModelConfigurationUtils.h"
#include "platform/text/NumberParsing.h"

namespace korvane {

namespace fs = std::filesystem;

namespace {

// What another account put in the cache counts as missing.
bool existsAt(const fs::path& path) { return CacheFolder::holds(path); }

std::shared_ptr<platform::ml::Model> take(DownloadUtils::LoadedModels& models, const std::string& name) {
    const auto found = models.find(name);
    return found == models.end() ? nullptr : found->second;
}

}  // namespace

std::string ParakeetLanguageModelFiles::primaryEncoder(bool useInt8Encoder) const {
    if (supportsInt8Encoder && !useInt8Encoder) return encoderFp32File.value_or(encoderFile);
    return encoderFile;
}

platform::ml::ModelConfiguration ParakeetLanguageModelFiles::defaultConfiguration() {
    return MLModelConfigurationUtils::defaultConfiguration(platform::ml::ComputeUnits::cpuAndNeuralEngine);
}

fs::path ParakeetLanguageModelFiles::defaultCacheDirectory() const {
    return MLModelConfigurationUtils::defaultModelsDirectory(repository);
}

bool ParakeetLanguageModelFiles::modelsExist(const fs::path& folder) const {
    const bool encoderPresent = supportsInt8Encoder && encoderFp32File
                                    ? existsAt(folder / encoderFile) || existsAt(folder / *encoderFp32File)
                                    : existsAt(folder / encoderFile);
    return encoderPresent && existsAt(folder / preprocessorFile) && existsAt(folder / decoderFile) &&
           (!jointFile || existsAt(folder / *jointFile)) && existsAt(folder / vocabularyFile);
}

ParakeetLanguageModelFiles::Loaded ParakeetLanguageModelFiles::load(const fs::path& folder, bool useInt8Encoder,
                                                                    const std::optional<platform::ml::ModelConfiguration>& configuration,
                                                                    const DownloadUtils::ProgressHandler& progressHandler,
                                                                    std::stop_token stop) const {
    const AppLogger logger(loggerCategory);
    logger.info("Loading " + languageLabel + " models from: " + folder.string());
    Loaded loaded;
    loaded.configuration = configuration.value_or(defaultConfiguration());

    const std::string encoderName = primaryEncoder(useInt8Encoder);
    std::vector<std::string> names{preprocessorFile, encoderName, decoderFile};
    if (jointFile) names.push_back(*jointFile);
    auto models = DownloadUtils::loadModels(repository, names, MLModelConfigurationUtils::modelsRoot(folder),
                                            loaded.configuration.computeUnits, {.progressHandler = progressHandler}, stop);
    loaded.preprocessor = take(models, preprocessorFile);
    loaded.encoder = take(models, encoderName);
    loaded.decoder = take(models, decoderFile);
    if (!loaded.preprocessor || !loaded.encoder || !loaded.decoder) {
        throw AsrModelsError::loadingFailed("Failed to load " + languageLabel + " models (preprocessor, encoder, or decoder missing)");
    }
    if (jointFile) {
        loaded.joint = take(models, *jointFile);
        if (!loaded.joint) throw AsrModelsError::loadingFailed("Failed to load " + languageLabel + " joint model");
    }
    const char* tag = !supportsInt8Encoder ? "default" : useInt8Encoder ? "int8" : "fp32";
    logger.info(std::string("Loaded preprocessor, encoder (") + tag + "), decoder" + (loaded.joint ? ", and joint" : ""));

    const fs::path file = MLModelConfigurationUtils::repositoryFolder(repository, folder) / vocabularyFile;
    if (!existsAt(file)) throw AsrModelsError::modelNotFound("vocab.json", file);
    loaded.vocabulary = parseVocabulary(customvocabulary::readBoundedFile(file));
    logger.info("Loaded " + languageLabel + " vocabulary with " + std::to_string(loaded.vocabulary.size()) + " tokens from " +
                file.string());
    logger.info("Successfully loaded " + languageLabel + " models with " + std::to_string(loaded.vocabulary.size()) + " tokens");
    return loaded;
}

fs::path ParakeetLanguageModelFiles::download(const std::optional<fs::path>& folder, bool useInt8Encoder, bool downloadBothEncoders,
                                              bool force, const DownloadUtils::ProgressHandler& progressHandler,
                                              std::stop_token stop) const {
    const AppLogger logger(loggerCategory);
    const fs::path target = folder.value_or(defaultCacheDirectory());
    logger.info("Preparing " + languageLabel + " models at: " + target.string());
    const fs::path root = MLModelConfigurationUtils::modelsRoot(target);
    const fs::path cached = root / folderName(repository);
    if (force) {
        MLModelConfigurationUtils::removeCachedRepository(cached);
    } else if (modelsExist(cached)) {
        logger.info(languageLabel + " models already present at: " + target.string());
        return target;
    }

    std::vector<std::string> names{preprocessorFile, decoderFile};
    const std::string primary = primaryEncoder(useInt8Encoder);
    names.push_back(primary);
    if (supportsInt8Encoder && downloadBothEncoders && encoderFp32File) {
        names.push_back(primary == encoderFile ? *encoderFp32File : encoderFile);
    }
    if (jointFile) names.push_back(*jointFile);
    // The model loader fetches only when a bundle is missing; a cache that lost just its
    // vocabulary would otherwise never get it back.
    if (!existsAt(cached / vocabularyFile)) DownloadUtils::downloadRepo(repository, root, std::nullopt, progressHandler, stop);
    DownloadUtils::loadModels(repository, names, root, platform::ml::ComputeUnits::cpuAndNeuralEngine, {.progressHandler = progressHandler},
                              stop);
    logger.info("Successfully downloaded " + languageLabel + " models");
    return target;
}

ParakeetLanguageModelFiles::Vocabulary ParakeetLanguageModelFiles::parseVocabulary(std::string_view json) {
    const auto refused = [] { return AsrModelsError::loadingFailed("Failed to parse vocab.json - expected array or dictionary format"); };
    const auto document = nlohmann::ordered_json::parse(json, nullptr, false);
    Vocabulary vocabulary;
    if (document.is_array()) {
        for (std::size_t i = 0; i < document.size(); ++i) {
            if (!document[i].is_string()) throw refused();
            vocabulary.emplace(static_cast<int>(i), document[i].get<std::string>());
        }
        return vocabulary;
    }
    if (!document.is_object()) throw refused();
    for (const auto& [key, value] : document.items()) {
        if (!value.is_string()) throw refused();
    }
    for (const auto& [key, value] : document.items()) {
        if (const auto id = platform::text::parseInteger<int>(key)) vocabulary.insert_or_assign(*id, value.get<std::string>());
    }
    return vocabulary;
}

}  // namespace korvane
