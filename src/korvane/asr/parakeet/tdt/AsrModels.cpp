#include "korvane/asr/parakeet/tdt/AsrModels.h"

#include <algorithm>
#include <limits>
#include <map>
#include <string_view>
#include <system_error>
#include <vector>

#include <nlohmann/json.hpp>

#include "korvane/CacheFolder.h"
#include "korvane/ModelNames.h"
#include "korvane/shared/AppLogger.h"
#include "korvane/shared/DecodingError.h"
#include "korvane/shared/MLModelConfigurationUtils.h"
#include "korvane/shared/StringUtils.h"
#include "platform/concurrency/Cancellation.h"
#include "platform/ml/Model.h"
#include "platform/sys/Environment.h"
#include "platform/sys/FileIO.h"
#include "platform/text/Unicode.h"

namespace korvane {

namespace fs = std::filesystem;
using platform::ml::ComputeUnits;
using platform::ml::ModelConfiguration;

namespace {

const AppLogger& logger() {
    static const AppLogger instance("AsrModels");
    return instance;
}

// One model file to fetch and load, with the units to load it with.
struct ModelSpec {
    std::string fileName;
    ComputeUnits computeUnits;
};

std::string unitsName(ComputeUnits units) {
    switch (units) {
        case ComputeUnits::cpuOnly: return "cpuOnly";
        case ComputeUnits::cpuAndGPU: return "cpuAndGPU";
        case ComputeUnits::all: return "all";
        case ComputeUnits::cpuAndNeuralEngine: return "cpuAndNeuralEngine";
    }
    return "unknown(" + std::to_string(static_cast<int>(units)) + ")";
}

// A folder named with a trailing separator still has its last component replaced.
fs::path withoutTrailingSeparator(const fs::path& folder) { return folder.has_filename() ? folder : folder.parent_path(); }

fs::path parentFolder(const fs::path& folder) { return withoutTrailingSeparator(folder).parent_path(); }

fs::path versionFolder(const fs::path& folder, AsrModelVersion version) { return parentFolder(folder) / folderName(repo(version)); }

std::string preprocessorFile() { return std::string(ModelNames::ASR::preprocessorFile); }

std::string encoderFile(AsrModelVersion version, ParakeetEncoderPrecision precision) {
    return version == AsrModelVersion::v3 ? encoderFileName(precision) : std::string(ModelNames::ASR::encoderFile);
}

std::string decoderFile(AsrModelVersion version) {
    return std::string(version == AsrModelVersion::tdtJa ? ModelNames::TDTJa::decoderFile : ModelNames::ASR::decoderFile);
}

std::string jointFile(AsrModelVersion version) {
    switch (version) {
        case AsrModelVersion::v3: return std::string(ModelNames::ASR::jointV3File);
        case AsrModelVersion::tdtJa: return std::string(ModelNames::TDTJa::jointFile);
        default: return std::string(ModelNames::ASR::jointFile);
    }
}

std::string vocabularyFile(AsrModelVersion version) {
    return std::string(version == AsrModelVersion::tdtJa ? ModelNames::TDTJa::vocabularyFile : ModelNames::ASR::vocabularyFile);
}

std::set<std::string> requiredFiles(AsrModelVersion version, ParakeetEncoderPrecision precision) {
    switch (version) {
        case AsrModelVersion::v3: return ModelNames::ASR::requiredModelsV3(precision);
        case AsrModelVersion::tdtCtc110m: return ModelNames::ASR::requiredModelsFused();
        case AsrModelVersion::tdtJa: return ModelNames::TDTJa::requiredModels();
        default: return ModelNames::ASR::requiredModels();
    }
}

std::optional<std::string> variant(AsrModelVersion version, ParakeetEncoderPrecision precision) {
    if (version != AsrModelVersion::v3) return std::nullopt;
    return rawValue(precision);
}

// What another account put in the cache counts as missing.
bool existsAt(const fs::path& path) {
    std::error_code ec;
    return fs::exists(path, ec) && CacheFolder::holds(path);
}

// One model file through the hub client, which downloads and, after a failed load, deletes
// the repository folder and tries once more.
DownloadUtils::LoadedModels fetch(AsrModelVersion version, const ModelSpec& spec, const fs::path& parent, ParakeetEncoderPrecision precision,
                                  const AsrModels::ProgressHandler& progressHandler, const std::stop_token& stop) {
    return DownloadUtils::loadModels(repo(version), {spec.fileName}, parent, spec.computeUnits,
                                     {.variant = variant(version, precision), .progressHandler = progressHandler}, stop);
}

std::vector<ModelSpec> createModelSpecs(const ModelConfiguration& configuration, AsrModelVersion version, ParakeetEncoderPrecision precision) {
    if (version == AsrModelVersion::tdtCtc110m) return {{preprocessorFile(), configuration.computeUnits}};
    return {{preprocessorFile(), ComputeUnits::cpuOnly}, {encoderFile(version, precision), configuration.computeUnits}};
}

AsrModels::Model fetchCtcHead(const fs::path& folder, const ModelConfiguration& configuration, const AsrModels::ProgressHandler& progressHandler,
                              const std::stop_token& stop) {
    const std::string headFile(ModelNames::ASR::ctcHeadFile);
    const fs::path local = versionFolder(folder, AsrModelVersion::tdtCtc110m) / headFile;
    if (existsAt(local)) {
        try {
            ModelConfiguration headConfiguration;
            headConfiguration.computeUnits = configuration.computeUnits;
            auto head = platform::ml::Model::load(local, headConfiguration);
            logger().info("[Beta] Loaded CTC head model from local directory");
            return head;
        } catch (const std::exception&) {
            logger().warning("CTC head model found but failed to load: " + local.string());
        }
    }
    try {
        auto models = DownloadUtils::loadModels(Repo::parakeetCtc110m, {headFile}, parentFolder(folder), configuration.computeUnits,
                                                {.progressHandler = progressHandler}, stop);
        auto found = models.find(headFile);
        if (found == models.end()) return nullptr;
        logger().info("[Beta] Loaded CTC head model from HF repo");
        return found->second;
    } catch (const platform::concurrency::CancellationError&) {
        throw;
    } catch (const std::exception& error) {
        logger().warning("CTC head model not available: " + platform::describe(error));
        return nullptr;
    }
}

// A whole decimal integer with an optional sign; nothing for anything else, or out of range.
std::optional<int> tokenId(std::string_view key) {
    const auto id = StringUtils::parseDecimalInteger(key);
    if (!id || *id < std::numeric_limits<int>::min() || *id > std::numeric_limits<int>::max()) return std::nullopt;
    return static_cast<int>(*id);
}

// Vocabulary files are a few hundred kilobytes; anything far larger is not one.
constexpr std::uintmax_t maximumVocabularyBytes = 64u << 20;

AsrModels::Vocabulary loadVocabulary(const fs::path& folder, AsrModelVersion version) {
    const std::string file = vocabularyFile(version);
    const fs::path path = versionFolder(folder, version) / file;
    if (!existsAt(path)) {
        logger().warning("Vocabulary file not found at " + path.string() + ". Please ensure the vocab file is downloaded with the models.");
        throw AsrModelsError::modelNotFound(file, path);
    }

    nlohmann::ordered_json document;
    try {
        std::error_code ec;
        const auto size = fs::file_size(path, ec);
        if (!ec && size > maximumVocabularyBytes) {
            throw platform::Error("The file is too large to be a vocabulary (" + std::to_string(size) + " bytes).");
        }
        document = nlohmann::ordered_json::parse(platform::sys::readFile(path));
        if (!document.is_array() && !document.is_object()) throw DecodingError::dataCorrupted();
    } catch (const std::exception& error) {
        logger().error("Failed to load or parse vocabulary file at " + path.string() + ": " + platform::describe(error));
        throw AsrModelsError::loadingFailed("Vocabulary parsing failed");
    }

    AsrModels::Vocabulary vocabulary;
    const auto unexpected = [] { return AsrModelsError::loadingFailed("Vocabulary file has unexpected format"); };
    if (document.is_array()) {
        int id = 0;
        for (const auto& piece : document) {
            if (!piece.is_string()) throw unexpected();
            vocabulary[id++] = piece.get<std::string>();
        }
    } else {
        for (const auto& [key, piece] : document.items()) {
            if (!piece.is_string()) throw unexpected();
        }
        // Ids may be negative or sparse; keys that are not whole numbers are skipped.
        for (const auto& [key, piece] : document.items()) {
            if (auto id = tokenId(key)) vocabulary[*id] = piece.get<std::string>();
        }
    }
    logger().info("Loaded vocabulary with " + std::to_string(vocabulary.size()) + " tokens from " + path.string());
    return vocabulary;
}

}  // namespace

const std::set<std::string>& AsrModels::requiredModelNames() { return ModelNames::ASR::requiredModels(); }

fs::path AsrModels::download(const std::optional<fs::path>& destination, bool force, AsrModelVersion version,
                             ParakeetEncoderPrecision encoderPrecision, const ProgressHandler& progressHandler, std::stop_token stop) {
    if (isCtcOnly(version)) {
        throw AsrModelsError::downloadFailed("CTC-only model " + std::string(name(version)) +
                                             " must be downloaded via its dedicated model class (e.g., CtcZhCnModels)");
    }
    const fs::path target = destination.value_or(defaultCacheDirectory(version));
    logger().info("Downloading ASR models to: " + target.string());

    if (force) {
        // The folder the fetches fill, never a differently named folder the caller gave.
        const fs::path folder = versionFolder(target, version);
        std::error_code ec;
        if (fs::symlink_status(folder, ec).type() != fs::file_type::not_found) {
            fs::remove_all(folder, ec);
            if (ec) throw platform::SystemError::fromErrno(ec.value(), "Could not remove", folder);
        }
    } else if (modelsExist(target, version, encoderPrecision)) {
        logger().info("ASR models already present at: " + target.string());
        return target;
    }

    const ComputeUnits units = defaultConfiguration().computeUnits;
    std::vector<ModelSpec> specs;
    if (version == AsrModelVersion::tdtCtc110m) {
        specs = {{preprocessorFile(), units}, {decoderFile(version), units}, {jointFile(version), units}};
    } else {
        specs = {{preprocessorFile(), ComputeUnits::cpuOnly},
                 {encoderFile(version, encoderPrecision), units},
                 {decoderFile(version), units},
                 {jointFile(version), units}};
    }
    for (const auto& spec : specs) fetch(version, spec, parentFolder(target), encoderPrecision, progressHandler, stop);

    logger().info("Successfully downloaded ASR models");
    return target;
}

AsrModels AsrModels::load(const fs::path& folder, const std::optional<ModelConfiguration>& configuration, AsrModelVersion version,
                          ParakeetEncoderPrecision encoderPrecision, const ProgressHandler& progressHandler, std::stop_token stop) {
    if (isCtcOnly(version)) {
        throw AsrModelsError::loadingFailed("CTC-only model " + std::string(name(version)) +
                                            " must be loaded via its dedicated manager class (e.g., CtcZhCnManager)");
    }
    logger().info("Loading ASR models from: " + folder.string());
    const ModelConfiguration config = configuration.value_or(defaultConfiguration());
    const fs::path parent = parentFolder(folder);

    std::map<std::string, Model> kept;
    for (const auto& spec : createModelSpecs(config, version, encoderPrecision)) {
        auto models = fetch(version, spec, parent, encoderPrecision, progressHandler, stop);
        auto found = models.find(spec.fileName);
        if (found == models.end()) continue;
        kept[spec.fileName] = found->second;
        logger().info("Loaded " + spec.fileName + " with compute units: " + unitsName(spec.computeUnits));
    }

    AsrModels set;
    set.preprocessor = kept[preprocessorFile()];
    if (!set.preprocessor) throw AsrModelsError::loadingFailed("Failed to load preprocessor model");
    if (version != AsrModelVersion::tdtCtc110m) {
        set.encoder = kept[encoderFile(version, encoderPrecision)];
        if (!set.encoder) throw AsrModelsError::loadingFailed("Failed to load encoder model (required for split frontend)");
    }

    const std::string decoder = decoderFile(version);
    auto decoders = fetch(version, {decoder, config.computeUnits}, parent, encoderPrecision, progressHandler, stop);
    if (auto found = decoders.find(decoder); found != decoders.end()) set.decoder = found->second;
    if (!set.decoder) throw AsrModelsError::loadingFailed("Failed to load decoder model");

    const std::string joint = jointFile(version);
    auto joints = fetch(version, {joint, config.computeUnits}, parent, encoderPrecision, progressHandler, stop);
    if (auto found = joints.find(joint); found != joints.end()) set.joint = found->second;
    if (!set.joint) {
        throw AsrModelsError::loadingFailed(
            "Failed to load joint model " + joint +
            (version == AsrModelVersion::v3 ? " (required for v3; delete the models directory to force a fresh download)" : ""));
    }
    logger().info("Loaded " + joint);

    if (version == AsrModelVersion::tdtCtc110m) set.ctcHead = fetchCtcHead(folder, config, progressHandler, stop);

    set.vocabulary = loadVocabulary(folder, version);
    set.configuration = config;
    set.version = version;
    logger().info("Successfully loaded all ASR models with optimized compute units");
    return set;
}

AsrModels AsrModels::downloadAndLoad(const std::optional<fs::path>& destination, const std::optional<ModelConfiguration>& configuration,
                                     AsrModelVersion version, ParakeetEncoderPrecision encoderPrecision, const ProgressHandler& progressHandler,
                                     std::stop_token stop) {
    const fs::path folder = download(destination, false, version, encoderPrecision, progressHandler, stop);
    return load(folder, configuration, version, encoderPrecision, progressHandler, stop);
}

AsrModels AsrModels::loadFromCache(const std::optional<ModelConfiguration>& configuration, AsrModelVersion version,
                                   const ProgressHandler& progressHandler, std::stop_token stop) {
    return load(defaultCacheDirectory(version), configuration, version, ParakeetEncoderPrecision::int8, progressHandler, stop);
}

AsrModels AsrModels::loadWithAutoRecovery(const std::optional<fs::path>& folder, const std::optional<ModelConfiguration>& configuration,
                                          const ProgressHandler& progressHandler, std::stop_token stop) {
    return load(folder.value_or(defaultCacheDirectory(AsrModelVersion::v3)), configuration, AsrModelVersion::v3, ParakeetEncoderPrecision::int8,
                progressHandler, stop);
}

bool AsrModels::modelsExist(const fs::path& folder) {
    const std::string path = platform::text::lowercased(folder.string());
    AsrModelVersion version = AsrModelVersion::v3;
    if (path.find("parakeet-tdt-ctc-110m") != std::string::npos) {
        version = AsrModelVersion::tdtCtc110m;
    } else if (path.find("parakeet-tdt-0.6b-v2") != std::string::npos) {
        version = AsrModelVersion::v2;
    } else if (path.find("parakeet-tdt-0.6b-v3") != std::string::npos) {
        version = AsrModelVersion::v3;
    } else if (path.find("parakeet-ja") != std::string::npos) {
        version = AsrModelVersion::tdtJa;
    }
    return modelsExist(folder, version, ParakeetEncoderPrecision::int8);
}

bool AsrModels::modelsExist(const fs::path& folder, AsrModelVersion version, ParakeetEncoderPrecision encoderPrecision) {
    const fs::path versionPath = versionFolder(folder, version);
    const auto files = requiredFiles(version, encoderPrecision);
    return std::all_of(files.begin(), files.end(), [&](const std::string& file) { return existsAt(versionPath / file); }) &&
           existsAt(versionPath / vocabularyFile(version));
}

bool AsrModels::isModelValid(AsrModelVersion version, ParakeetEncoderPrecision encoderPrecision) {
    const fs::path folder = defaultCacheDirectory(version);
    if (!modelsExist(folder, version, encoderPrecision)) {
        logger().info("Model validation failed: model files not found");
        return false;
    }
    std::vector<std::pair<std::string, std::string>> models{{"Preprocessor", preprocessorFile()}};
    if (version != AsrModelVersion::tdtCtc110m) models.emplace_back("Encoder", encoderFile(version, encoderPrecision));
    models.emplace_back("Decoder", decoderFile(version));
    models.emplace_back("Joint", jointFile(version));

    ModelConfiguration cpuOnly;
    cpuOnly.computeUnits = ComputeUnits::cpuOnly;
    const fs::path versionPath = versionFolder(folder, version);
    for (const auto& [label, file] : models) {
        try {
            platform::ml::Model::load(versionPath / file, cpuOnly);
        } catch (const std::exception& error) {
            logger().error("Model validation failed: " + label + " - " + platform::describe(error));
            return false;
        }
    }
    return true;
}

fs::path AsrModels::defaultCacheDirectory(AsrModelVersion version) { return MLModelConfigurationUtils::defaultModelsDirectory(repo(version)); }

ModelConfiguration AsrModels::defaultConfiguration() {
    return MLModelConfigurationUtils::defaultConfiguration(ComputeUnits::cpuAndNeuralEngine);
}

ModelConfiguration AsrModels::optimizedConfiguration(bool enableFP16) {
    ModelConfiguration configuration;
    configuration.computeUnits = platform::sys::environmentValue("CI") ? ComputeUnits::cpuOnly : ComputeUnits::cpuAndNeuralEngine;
    configuration.allowLowPrecisionAccumulationOnGPU = enableFP16;
    return configuration;
}

platform::ml::PredictionOptions AsrModels::optimizedPredictionOptions() { return {}; }

}  // namespace korvane
