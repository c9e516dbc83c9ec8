#include "korvane/asr/qwen3/Qwen3AsrModels.h"

#include <chrono>
#include <limits>
#include <nlohmann/json.hpp>
#include <vector>

#include "korvane/CacheFolder.h"
#include "korvane/asr/qwen3/EmbeddingWeights.h"
#include "korvane/asr/qwen3/Qwen3AsrError.h"
#include "korvane/asr/qwen3/Qwen3Logger.h"
#include "korvane/shared/DecodingError.h"
#include "korvane/shared/MLModelConfigurationUtils.h"
#include "platform/ml/Model.h"
#include "platform/sys/Error.h"
#include "platform/sys/FileIO.h"
#include "platform/sys/Uuid.h"
#include "platform/text/NumberFormat.h"

namespace korvane {

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

const Qwen3Logger& logger() {
    static const Qwen3Logger log("Qwen3AsrModels");
    return log;
}

std::string secondsSince(Clock::time_point start, int decimals) {
    return platform::text::formatFixed(std::chrono::duration<double>(Clock::now() - start).count(), decimals);
}

// What another account put in the cache counts as missing.
bool isPresent(const fs::path& path) {
    std::error_code ec;
    return fs::exists(path, ec) && CacheFolder::holds(path);
}

// A real vocabulary is a few megabytes; anything far larger is not one.
constexpr std::size_t maximumVocabularyBytes = std::size_t{256} << 20;

// Puts a compiled bundle in place under `destination`: copied beside it under a temporary name
// first, so a failed copy never leaves a half-written bundle where loads look.
void installCompiled(const fs::path& compiled, const fs::path& destination) {
    const fs::path partial =
        destination.parent_path() / ("." + destination.filename().string() + "." + platform::sys::Uuid::random().string());
    std::error_code ec;
    try {
        platform::sys::createFolders(partial);  // a copied folder would take the source's mode
    } catch (const platform::SystemError& error) {
        ec.assign(static_cast<int>(error.code()), std::generic_category());
    }
    if (!ec) fs::copy(compiled, partial, fs::copy_options::recursive, ec);
    if (ec) {
        std::error_code ignored;
        fs::remove_all(partial, ignored);
        throw platform::SystemError::fromErrno(ec.value(), "Could not copy the compiled model to", destination);
    }
    fs::remove_all(destination, ec);
    if (ec) logger().debug("Could not remove the old " + destination.string() + ": " + ec.message());
    fs::rename(partial, destination, ec);
    if (ec) {
        std::error_code ignored;
        fs::remove_all(partial, ignored);
        throw platform::SystemError::fromErrno(ec.value(), "Could not move the compiled model to", destination);
    }
}

std::shared_ptr<const platform::ml::Model> loadModel(std::string_view name, const fs::path& folder,
                                                     const platform::ml::ModelConfiguration& configuration) {
    const std::string model(name);
    const fs::path compiled = folder / (model + ".mlmodelc");
    const fs::path package = folder / (model + ".mlpackage");
    if (!isPresent(compiled)) {
        if (!isPresent(package)) throw Qwen3AsrError::modelNotFound(model);
        logger().info("Compiling " + model + ".mlpackage -> .mlmodelc ...");
        const auto start = Clock::now();
        const fs::path temporary = platform::ml::compileModel(package);
        logger().info("  " + model + ": compiled in " + secondsSince(start, 2) + "s");
        struct Removal {
            fs::path folder;
            ~Removal() {
                std::error_code ec;
                fs::remove_all(folder, ec);
                if (ec) logger().debug("Could not remove the temporary compiled model at " + folder.string() + ": " + ec.message());
            }
        } removal{temporary.parent_path()};
        installCompiled(temporary, compiled);
    }
    const auto start = Clock::now();
    auto loaded = platform::ml::Model::load(compiled, configuration);
    logger().debug("  " + model + ": loaded in " + secondsSince(start, 2) + "s");
    return loaded;
}

// The files of one model set, compiled and uncompiled, in a folder.
std::vector<fs::path> modelSetFiles(const fs::path& folder) {
    std::vector<fs::path> files;
    for (auto name : {Qwen3AsrModels::audioEncoderName, Qwen3AsrModels::decoderName}) {
        files.push_back(folder / (std::string(name) + ".mlmodelc"));
        files.push_back(folder / (std::string(name) + ".mlpackage"));
    }
    files.push_back(folder / Qwen3AsrModels::embeddingsFile);
    files.push_back(folder / Qwen3AsrModels::vocabularyFile);
    return files;
}

void removeQuietly(const fs::path& path) {
    std::error_code ec;
    fs::remove_all(path, ec);
    if (ec) logger().debug("Could not remove " + path.string() + ": " + ec.message());
}

// Moves everything in `from` into `to`, replacing what is there under the same names.
void moveContents(const fs::path& from, const fs::path& to) {
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(from, ec)) {
        const fs::path destination = to / entry.path().filename();
        std::error_code moveError;
        fs::remove_all(destination, moveError);
        fs::rename(entry.path(), destination, moveError);
        if (moveError) throw platform::SystemError::fromErrno(moveError.value(), "Could not move the downloaded file to", destination);
    }
    if (ec) throw platform::SystemError::fromErrno(ec.value(), "Could not list", from);
}

}  // namespace

std::string_view rawValue(Qwen3AsrVariant variant) {
    return variant == Qwen3AsrVariant::f32 ? "f32" : "int8";
}

Repo repo(Qwen3AsrVariant variant) {
    return variant == Qwen3AsrVariant::f32 ? Repo::qwen3Asr : Repo::qwen3AsrInt8;
}

std::span<const Qwen3AsrVariant> allQwen3AsrVariants() {
    static constexpr Qwen3AsrVariant all[] = {Qwen3AsrVariant::f32, Qwen3AsrVariant::int8};
    return all;
}

Qwen3AsrModels Qwen3AsrModels::load(const fs::path& folder, platform::ml::ComputeUnits computeUnits) {
    platform::ml::ModelConfiguration configuration;
    configuration.computeUnits = computeUnits;
    logger().info("Loading Qwen3-ASR models (2-model pipeline) from " + folder.string());
    const auto start = Clock::now();

    Qwen3AsrModels models;
    models.audioEncoder = loadModel(audioEncoderName, folder, configuration);
    models.decoderStateful = loadModel(decoderName, folder, configuration);

    const fs::path embeddings = folder / embeddingsFile;
    if (!isPresent(embeddings)) throw Qwen3AsrError::modelNotFound(std::string(embeddingsFile));
    const auto embeddingStart = Clock::now();
    models.embeddingWeights = std::make_shared<const EmbeddingWeights>(embeddings);
    logger().info("Loaded embedding weights in " + secondsSince(embeddingStart, 2) + "s (" +
                  std::to_string(models.embeddingWeights->vocabSize()) + " x " + std::to_string(models.embeddingWeights->hiddenSize()) +
                  ")");
    logger().info("Loaded Qwen3-ASR models (2-model) in " + secondsSince(start, 2) + "s");

    const fs::path vocabulary = folder / vocabularyFile;
    if (!isPresent(vocabulary)) throw Qwen3AsrError::modelNotFound(std::string(vocabularyFile));
    const auto text = platform::sys::readFile(vocabulary, maximumVocabularyBytes);
    if (!text) throw Qwen3AsrError::invalidVocabulary();
    models.vocabulary = parseVocabulary(*text);
    logger().info("Loaded vocabulary: " + std::to_string(models.vocabulary.size()) + " tokens");
    return models;
}

Qwen3AsrModels::Vocabulary Qwen3AsrModels::parseVocabulary(std::string_view json) {
    const auto document = nlohmann::json::parse(json, nullptr, false);
    if (document.is_discarded()) throw DecodingError::dataCorrupted();
    if (!document.is_object()) throw Qwen3AsrError::invalidVocabulary();
    Vocabulary vocabulary;
    for (const auto& [piece, id] : document.items()) {
        if (id.is_number_unsigned() && id.get<std::uint64_t>() > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
            throw Qwen3AsrError::invalidVocabulary();
        }
        if (!id.is_number_integer()) throw Qwen3AsrError::invalidVocabulary();
        vocabulary.insert_or_assign(id.get<std::int64_t>(), piece);
    }
    return vocabulary;
}

bool Qwen3AsrModels::modelsExist(const fs::path& folder) {
    for (auto name : {std::string(audioEncoderName) + ".mlmodelc", std::string(decoderName) + ".mlmodelc", std::string(embeddingsFile),
                      std::string(vocabularyFile)}) {
        if (!isPresent(folder / name)) return false;
    }
    return true;
}

fs::path Qwen3AsrModels::defaultCacheDirectory(Qwen3AsrVariant variant) {
    return MLModelConfigurationUtils::defaultModelsDirectory() / folderName(repo(variant));
}

fs::path Qwen3AsrModels::download(Qwen3AsrVariant variant, const std::optional<fs::path>& target, bool force,
                                  const DownloadUtils::ProgressHandler& progressHandler, std::stop_token stop) {
    const fs::path defaultFolder = defaultCacheDirectory(variant);
    const fs::path folder = target.value_or(defaultFolder);
    const bool ownFolder = target && fs::absolute(*target).lexically_normal() != fs::absolute(defaultFolder).lexically_normal();
    const std::string name(rawValue(variant));
    // A download into a caller's folder arrives in a staging folder inside it first.
    const fs::path staging = folder / ".qwen3-asr-download";
    if (force) {
        if (ownFolder) {
            for (const auto& file : modelSetFiles(folder)) removeQuietly(file);
            removeQuietly(staging);
        } else {
            removeQuietly(folder);
        }
    } else if (modelsExist(folder)) {
        logger().info("Qwen3-ASR " + name + " models already present at: " + folder.string());
        return folder;
    }

    logger().info("Downloading Qwen3-ASR " + name + " models from HuggingFace...");
    if (ownFolder) {
        DownloadUtils::downloadRepo(repo(variant), staging, std::nullopt, progressHandler, stop);
        moveContents(staging / folderName(repo(variant)), folder);
        removeQuietly(staging);
    } else {
        DownloadUtils::downloadRepo(repo(variant), MLModelConfigurationUtils::defaultModelsDirectory(), std::nullopt, progressHandler,
                                    stop);
    }
    logger().info("Successfully downloaded Qwen3-ASR " + name + " models");
    return folder;
}

Qwen3AsrModels Qwen3AsrModels::downloadAndLoad(Qwen3AsrVariant variant, const std::optional<fs::path>& target,
                                               platform::ml::ComputeUnits computeUnits,
                                               const DownloadUtils::ProgressHandler& progressHandler, std::stop_token stop) {
    return load(download(variant, target, false, progressHandler, std::move(stop)), computeUnits);
}

}  // namespace korvane
