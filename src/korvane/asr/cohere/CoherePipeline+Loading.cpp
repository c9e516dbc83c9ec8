// Loading the encoder, the cache-external decoder and the vocabulary file.
#include "korvane/ModelNames.h"
#include "korvane/asr/cohere/CohereAsrError.h"
#include "korvane/asr/cohere/CoherePipeline.h"
#include "korvane/shared/AppLogger.h"
#include "platform/ml/Model.h"
#include "platform/sys/FileIO.h"

namespace korvane {

namespace fs = std::filesystem;

std::string_view CoherePipeline::name(DecoderVariant variant) {
    return variant == DecoderVariant::v2 ? "v2" : "v1";
}

std::string_view CoherePipeline::compiledFileName(DecoderVariant variant) {
    return variant == DecoderVariant::v2 ? ModelNames::CohereTranscribe::decoderCacheExternalV2CompiledFile
                                         : ModelNames::CohereTranscribe::decoderCacheExternalCompiledFile;
}

bool CoherePipeline::usesStaticSelfMask(DecoderVariant variant) {
    return variant == DecoderVariant::v2;
}

CoherePipeline::LoadedModels CoherePipeline::loadModels(const fs::path& encoderDir, const fs::path& decoderDir, const fs::path& vocabDir,
                                                        DecoderVariant decoderVariant, platform::ml::ComputeUnits computeUnits) {
    const auto& logger = coherePipelineLogger();
    platform::ml::ModelConfiguration configuration;
    configuration.computeUnits = computeUnits;
    const fs::path encoderPath = encoderDir / ModelNames::CohereTranscribe::encoderCompiledFile;
    const fs::path decoderPath = decoderDir / compiledFileName(decoderVariant);
    std::error_code error;
    if (!fs::exists(decoderPath, error)) {
        throw CohereAsrError::modelNotFound("Decoder not found at " + decoderPath.string() +
                                            " (variant: " + std::string(name(decoderVariant)) + ").");
    }

    LoadedModels models;
    models.decoderVariant = decoderVariant;
    logger.info("Loading encoder from " + encoderPath.string());
    models.encoder = platform::ml::Model::load(encoderPath, configuration);
    logger.info("Loading decoder from " + decoderPath.string());
    models.decoder = platform::ml::Model::load(decoderPath, configuration);
    if (!models.decoder->description().input("k_cache_0")) {
        throw CohereAsrError::decodingFailed("Decoder at " + decoderPath.string() + " is not cache-external (missing k_cache_0).");
    }
    models.vocabulary = parseVocabulary(platform::sys::readFile(vocabDir / ModelNames::CohereTranscribe::vocab));
    logger.info("Loaded vocabulary with " + std::to_string(models.vocabulary.size()) + " tokens");
    return models;
}

}  // namespace korvane
