#pragma once

#include "korvane/asr/parakeet/ParakeetLanguageModelConfig.h"
#include "korvane/shared/AppLogger.h"

namespace korvane {

// The model set of a single-language Parakeet model published as separate bundles (preprocessor,
// encoder in an 8-bit and a 32-bit build, decoder, optionally a joint network) and a JSON
// vocabulary: downloaded, checked, loaded and held. A plain value; the models are shared and used
// read-only. Failures: the model loader's errors, AsrModelsError, file-system errors.
template <ParakeetLanguageModelConfig Config>
struct ParakeetLanguageModels {
    using Vocabulary = ParakeetLanguageModelFiles::Vocabulary;

    std::shared_ptr<platform::ml::Model> preprocessor;
    std::shared_ptr<platform::ml::Model> encoder;
    std::shared_ptr<platform::ml::Model> decoder;
    std::shared_ptr<platform::ml::Model> joint;  // null for CTC models
    platform::ml::ModelConfiguration configuration;
    Vocabulary vocabulary;  // token id to token text
    int blankId = Config::blankId;

    static AppLogger logger() { return AppLogger(std::string(Config::loggerCategory)); }

    // Loads the bundles through the model loader from the folder's parent (downloading missing
    // files first, retrying once after deleting a damaged cache) and reads the vocabulary.
    static ParakeetLanguageModels load(const std::filesystem::path& folder, bool useInt8Encoder = true,
                                       const std::optional<platform::ml::ModelConfiguration>& configuration = std::nullopt,
                                       const DownloadUtils::ProgressHandler& progressHandler = {}, std::stop_token stop = {}) {
        auto loaded = files().load(folder, useInt8Encoder, configuration, progressHandler, stop);
        return {std::move(loaded.preprocessor),
                std::move(loaded.encoder),
                std::move(loaded.decoder),
                std::move(loaded.joint),
                loaded.configuration,
                std::move(loaded.vocabulary),
                Config::blankId};
    }

    // Makes sure the files are in the cache (default: defaultCacheDirectory()), removing the cached
    // repository first with `force`, and returns the folder.
    static std::filesystem::path download(const std::optional<std::filesystem::path>& folder = std::nullopt, bool useInt8Encoder = true,
                                          bool downloadBothEncoders = false, bool force = false,
                                          const DownloadUtils::ProgressHandler& progressHandler = {}, std::stop_token stop = {}) {
        return files().download(folder, useInt8Encoder, downloadBothEncoders, force, progressHandler, stop);
    }

    static ParakeetLanguageModels downloadAndLoad(const std::optional<std::filesystem::path>& folder = std::nullopt,
                                                  bool useInt8Encoder = true,
                                                  const std::optional<platform::ml::ModelConfiguration>& configuration = std::nullopt,
                                                  const DownloadUtils::ProgressHandler& progressHandler = {}, std::stop_token stop = {}) {
        const auto target = download(folder, useInt8Encoder, false, false, progressHandler, stop);
        return load(target, useInt8Encoder, configuration, progressHandler, stop);
    }

    static bool modelsExist(const std::filesystem::path& folder) { return files().modelsExist(folder); }
    static std::filesystem::path defaultCacheDirectory() { return files().defaultCacheDirectory(); }
    static platform::ml::ModelConfiguration defaultConfiguration() { return ParakeetLanguageModelFiles::defaultConfiguration(); }

private:
    static ParakeetLanguageModelFiles files() { return ParakeetLanguageModelFiles::of<Config>(); }
};

}  // namespace korvane
