#include "korvane/diarizer/offline/core/OfflineDiarizerModels.h"

#include <system_error>

#include "korvane/ModelNames.h"
#include "korvane/diarizer/offline/core/OfflineDiarizationError.h"
#include "korvane/shared/AppLogger.h"
#include "korvane/shared/MLModelConfigurationUtils.h"
#include "platform/ml/Model.h"
#include "platform/sys/FileIO.h"
#include "platform/text/NumberFormat.h"

namespace korvane {

namespace fs = std::filesystem;
namespace names = ModelNames::OfflineDiarizer;
using platform::ml::ComputeUnits;

namespace {

const AppLogger& logger() {
    static const AppLogger instance("OfflineDiarizerModels");
    return instance;
}

const std::string offlineVariant = "offline";

// The bundle `file` of a load result, or modelNotLoaded naming `model`.
std::shared_ptr<platform::ml::Model> take(const DownloadUtils::LoadedModels& models, std::string_view file, std::string_view model) {
    auto found = models.find(std::string(file));
    if (found == models.end() || !found->second) throw OfflineDiarizationError::modelNotLoaded(std::string(model));
    return found->second;
}

}  // namespace

fs::path OfflineDiarizerModels::defaultModelsDirectory() {
    return MLModelConfigurationUtils::defaultModelsDirectory();
}

OfflineDiarizerModels OfflineDiarizerModels::load(const std::optional<fs::path>& directory,
                                                  const std::optional<platform::ml::ModelConfiguration>& /*configuration*/,
                                                  const DownloadUtils::ProgressHandler& progressHandler, std::stop_token stop,
                                                  const Dependencies& dependencies) {
    const auto loadModels = dependencies.loadModels ? dependencies.loadModels : Dependencies::Loader(&DownloadUtils::loadModels);
    const auto now = dependencies.now ? dependencies.now : [] { return std::chrono::steady_clock::now(); };

    const fs::path base = directory ? *directory : defaultModelsDirectory();
    logger().info("Loading offline diarization models from " + base.string());
    const auto start = now();

    const auto group1 = loadModels(
        Repo::diarizer, {std::string(names::segmentationFile), std::string(names::embeddingFile), std::string(names::pldaRhoFile)}, base,
        ComputeUnits::all, {.variant = offlineVariant, .progressHandler = progressHandler}, stop);
    OfflineDiarizerModels models;
    models.segmentationModel = take(group1, names::segmentationFile, names::segmentation);
    models.embeddingModel = take(group1, names::embeddingFile, names::embedding);
    models.pldaRhoModel = take(group1, names::pldaRhoFile, names::pldaRho);

    // The filter bank runs on the CPU only.
    const auto group2 = loadModels(Repo::diarizer, {std::string(names::fbankFile)}, base, ComputeUnits::cpuOnly,
                                   {.variant = offlineVariant, .progressHandler = progressHandler}, stop);
    models.fbankModel = take(group2, names::fbankFile, names::fbank);

    models.pldaPsi = loadPLDAPsi(base);
    models.compilationDuration = std::chrono::duration<double>(now() - start).count();
    logger().info("Offline diarization models ready (compile: " + platform::text::formatFixed(models.compilationDuration, 2) +
                  "s, computeUnits: segmentation/embedding/plda=.all, fbank=.cpuOnly)");
    return models;
}

std::vector<double> OfflineDiarizerModels::loadPLDAPsi(const fs::path& directory) {
    const std::string file(names::pldaParameters);
    const fs::path candidates[] = {directory / file, directory / folderName(Repo::diarizer) / file,
                                   directory / "speaker-diarization-coreml" / file, directory / "speaker-diarization-offline" / file};
    for (const fs::path& candidate : candidates) {
        std::error_code ec;
        if (!fs::exists(candidate, ec)) continue;
        auto contents = platform::sys::readFile(candidate, maximumParametersFileSize);
        if (!contents) throw OfflineDiarizationError::processingFailed(undecodablePsiMessage);
        return decodePLDAPsi(*contents);
    }
    throw OfflineDiarizationError::processingFailed("PLDA parameters file not found in " + directory.string());
}

}  // namespace korvane
