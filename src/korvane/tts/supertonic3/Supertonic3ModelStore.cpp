#include "korvane/tts/supertonic3/Supertonic3ModelStore.h"

#include <system_error>

#include "korvane/ModelNames.h"
#include "korvane/tts/supertonic3/Supertonic3Error.h"
#include "korvane/tts/supertonic3/Supertonic3Files.h"
#include "korvane/tts/supertonic3/Supertonic3ResourceDownloader.h"
#include "platform/ml/Model.h"
#include "platform/text/NumberFormat.h"

namespace korvane {

namespace fs = std::filesystem;
namespace names = ModelNames::Supertonic3;

Supertonic3ModelStore::Supertonic3ModelStore(std::optional<fs::path> directory, platform::ml::ComputeUnits computeUnits,
                                             Dependencies dependencies)
    : directory_(std::move(directory)), computeUnits_(computeUnits), dependencies_(std::move(dependencies)) {
    if (!dependencies_.ensureModels) {
        dependencies_.ensureModels = [](const std::optional<fs::path>& folder, std::stop_token stop) {
            return Supertonic3ResourceDownloader::ensureModels(folder, {}, std::move(stop));
        };
    }
    if (!dependencies_.loadModel) {
        dependencies_.loadModel = [](const fs::path& bundle, const platform::ml::ModelConfiguration& configuration) -> Model {
            return platform::ml::Model::load(bundle, configuration);
        };
    }
    if (!dependencies_.now) dependencies_.now = [] { return std::chrono::steady_clock::now(); };
}

Supertonic3ModelStore::~Supertonic3ModelStore() = default;

void Supertonic3ModelStore::loadIfNeeded(std::stop_token stop) {
    {
        std::lock_guard lock(mutex_);
        if (textEncoder_) return;
    }
    const fs::path folder = dependencies_.ensureModels(directory_, std::move(stop));
    {
        std::lock_guard lock(mutex_);
        repoDirectory_ = folder;
    }

    const fs::path configFile = folder / names::configFile;
    std::error_code ec;
    if (fs::symlink_status(configFile, ec).type() != fs::file_type::not_found) {
        try {
            auto decoded = Supertonic3Config::decode(Supertonic3Files::read(configFile));
            std::lock_guard lock(mutex_);
            config_ = decoded;
        } catch (const std::exception& error) {
            logger_.warning("Failed to decode tts.json (" + platform::describe(error) + "); using compile-time defaults");
        }
    }

    logger_.info("Loading Supertonic-3 CoreML models from " + folder.string() + "\u2026");
    const auto start = dependencies_.now();
    platform::ml::ModelConfiguration configuration;
    configuration.computeUnits = computeUnits_;
    const std::pair<std::string_view, Model Supertonic3ModelStore::*> stages[] = {
        {names::textEncoderFile, &Supertonic3ModelStore::textEncoder_},
        {names::durationPredictorFile, &Supertonic3ModelStore::durationPredictor_},
        {names::vectorEstimatorFile, &Supertonic3ModelStore::vectorEstimator_},
        {names::vocoderFile, &Supertonic3ModelStore::vocoder_},
    };
    for (const auto& [fileName, field] : stages) {
        auto model = loadModel(folder, std::string(fileName), configuration);
        std::lock_guard lock(mutex_);
        this->*field = std::move(model);
    }
    const double seconds = std::chrono::duration<double>(dependencies_.now() - start).count();
    logger_.info("Supertonic-3 models loaded in " + platform::text::formatFixed(seconds, 2) + "s");
}

Supertonic3ModelStore::Model Supertonic3ModelStore::loadModel(const fs::path& repoDir, const std::string& fileName,
                                                              const platform::ml::ModelConfiguration& configuration) const {
    const fs::path path = repoDir / fileName;
    std::error_code ec;
    if (fs::symlink_status(path, ec).type() == fs::file_type::not_found) throw Supertonic3Error::modelFileNotFound(fileName);
    Model model;
    try {
        model = dependencies_.loadModel(path, configuration);
    } catch (const std::exception& error) {
        throw Supertonic3Error::corruptedModel(fileName, platform::describe(error));
    }
    logger_.info("Loaded " + fileName);
    return model;
}

Supertonic3ModelStore::Model Supertonic3ModelStore::present(const Model& model) const {
    if (!model) throw Supertonic3Error::notInitialized();
    return model;
}

Supertonic3ModelStore::Model Supertonic3ModelStore::textEncoder() const {
    std::lock_guard lock(mutex_);
    return present(textEncoder_);
}

Supertonic3ModelStore::Model Supertonic3ModelStore::durationPredictor() const {
    std::lock_guard lock(mutex_);
    return present(durationPredictor_);
}

Supertonic3ModelStore::Model Supertonic3ModelStore::vectorEstimator() const {
    std::lock_guard lock(mutex_);
    return present(vectorEstimator_);
}

Supertonic3ModelStore::Model Supertonic3ModelStore::vocoder() const {
    std::lock_guard lock(mutex_);
    return present(vocoder_);
}

fs::path Supertonic3ModelStore::repoDir() const {
    std::lock_guard lock(mutex_);
    if (!repoDirectory_) throw Supertonic3Error::notInitialized();
    return *repoDirectory_;
}

fs::path Supertonic3ModelStore::unicodeIndexerURL() const {
    return repoDir() / names::unicodeIndexerFile;
}

Supertonic3Config Supertonic3ModelStore::config() const {
    std::lock_guard lock(mutex_);
    return config_;
}

void Supertonic3ModelStore::unload() {
    std::lock_guard lock(mutex_);
    textEncoder_.reset();
    durationPredictor_.reset();
    vectorEstimator_.reset();
    vocoder_.reset();
}

}  // namespace korvane
