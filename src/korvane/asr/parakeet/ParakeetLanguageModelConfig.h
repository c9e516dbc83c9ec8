#pragma once

#include <concepts>
#include <filesystem>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "korvane/DownloadUtils.h"
#include "korvane/Repo.h"
#include "platform/ml/ModelConfiguration.h"

namespace platform::ml {
class Model;
}

namespace korvane {

// What differs between the single-language Parakeet model sets: all static, read-only.
template <typename T>
concept ParakeetLanguageModelConfig = requires {
    { T::blankId } -> std::convertible_to<int>;
    { T::repository } -> std::convertible_to<Repo>;
    { T::languageLabel } -> std::convertible_to<std::string_view>;
    { T::loggerCategory } -> std::convertible_to<std::string_view>;
    { T::preprocessorFile } -> std::convertible_to<std::string_view>;
    { T::encoderFile } -> std::convertible_to<std::string_view>;  // the 8-bit build when there are two
    { T::decoderFile } -> std::convertible_to<std::string_view>;
    { T::vocabularyFile } -> std::convertible_to<std::string_view>;
    { T::jointFile } -> std::convertible_to<std::optional<std::string_view>>;  // absent for CTC models
    { T::supportsInt8Encoder } -> std::convertible_to<bool>;
    { T::encoderFp32File } -> std::convertible_to<std::optional<std::string_view>>;
};

// A configuration as values, for the code all model sets share. Folders follow the model sets'
// rule: the given folder is meant to be the repository's cache folder; bundles are loaded, and the
// presence test, forced removal and "vocab.json" look, under its parent joined with the
// repository's cache-folder name. The given folder itself is never removed.
struct ParakeetLanguageModelFiles {
    using Vocabulary = std::unordered_map<int, std::string>;

    struct Loaded {
        std::shared_ptr<platform::ml::Model> preprocessor;
        std::shared_ptr<platform::ml::Model> encoder;
        std::shared_ptr<platform::ml::Model> decoder;
        std::shared_ptr<platform::ml::Model> joint;  // null without a joint network
        platform::ml::ModelConfiguration configuration;
        Vocabulary vocabulary;
    };

    int blankId = 0;
    Repo repository = Repo::parakeetCtcZhCn;
    std::string languageLabel;
    std::string loggerCategory;
    std::string preprocessorFile;
    std::string encoderFile;
    std::string decoderFile;
    std::string vocabularyFile;
    std::optional<std::string> jointFile;
    bool supportsInt8Encoder = false;
    std::optional<std::string> encoderFp32File;

    template <ParakeetLanguageModelConfig Config>
    static ParakeetLanguageModelFiles of() {
        const auto optionalText = [](std::optional<std::string_view> text) {
            return text ? std::optional<std::string>(*text) : std::nullopt;
        };
        return {Config::blankId,
                Config::repository,
                std::string(Config::languageLabel),
                std::string(Config::loggerCategory),
                std::string(Config::preprocessorFile),
                std::string(Config::encoderFile),
                std::string(Config::decoderFile),
                std::string(Config::vocabularyFile),
                optionalText(Config::jointFile),
                Config::supportsInt8Encoder,
                optionalText(Config::encoderFp32File)};
    }

    // The encoder bundle a load with this choice uses.
    std::string primaryEncoder(bool useInt8Encoder) const;

    Loaded load(const std::filesystem::path& folder, bool useInt8Encoder,
                const std::optional<platform::ml::ModelConfiguration>& configuration, const DownloadUtils::ProgressHandler& progressHandler,
                std::stop_token stop) const;
    std::filesystem::path download(const std::optional<std::filesystem::path>& folder, bool useInt8Encoder, bool downloadBothEncoders,
                                   bool force, const DownloadUtils::ProgressHandler& progressHandler, std::stop_token stop) const;
    // Existence of an encoder (either build where there are two), the other bundles and the
    // vocabulary in the folder as given.
    bool modelsExist(const std::filesystem::path& folder) const;
    std::filesystem::path defaultCacheDirectory() const;

    // The contents of a vocabulary file: a JSON array of strings (id = position) or an object of
    // strings whose keys are decimal integers (others are skipped). Anything else throws
    // AsrModelsError.loadingFailed.
    static Vocabulary parseVocabulary(std::string_view json);
    // CPU and Neural Engine, low-precision accumulation allowed.
    static platform::ml::ModelConfiguration defaultConfiguration();
};

}  // namespace korvane
