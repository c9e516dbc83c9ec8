#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <string_view>
#include <unordered_map>

#include "korvane/DownloadUtils.h"
#include "korvane/Repo.h"
#include "platform/ml/ModelConfiguration.h"

namespace platform::ml {
class Model;
}

namespace korvane {

class EmbeddingWeights;

enum class Qwen3AsrVariant { f32, int8 };

std::string_view rawValue(Qwen3AsrVariant variant);
Repo repo(Qwen3AsrVariant variant);
std::span<const Qwen3AsrVariant> allQwen3AsrVariants();

// What the Qwen3 recognizer loads from one model folder: the audio encoder, the stateful
// decoder, the token-embedding table and the vocabulary (token id to byte-level piece).
struct Qwen3AsrModels {
    using Vocabulary = std::unordered_map<std::int64_t, std::string>;

    static constexpr std::string_view audioEncoderName = "qwen3_asr_audio_encoder_v2";
    static constexpr std::string_view decoderName = "qwen3_asr_decoder_stateful";
    static constexpr std::string_view embeddingsFile = "qwen3_asr_embeddings.bin";
    static constexpr std::string_view vocabularyFile = "vocab.json";

    std::shared_ptr<const platform::ml::Model> audioEncoder;
    std::shared_ptr<const platform::ml::Model> decoderStateful;
    std::shared_ptr<const EmbeddingWeights> embeddingWeights;
    Vocabulary vocabulary;

    // Each model from its compiled bundle, else compiled once from its package (the compiled
    // bundle is left beside it). A model with neither, or a missing embedding or vocabulary
    // file: Qwen3AsrError modelNotFound. Model, file and JSON errors pass through.
    static Qwen3AsrModels load(const std::filesystem::path& folder, platform::ml::ComputeUnits computeUnits);
    // The two compiled bundles, the embedding table and the vocabulary are all there.
    static bool modelsExist(const std::filesystem::path& folder);
    // <models root>/<the variant's repository folder>.
    static std::filesystem::path defaultCacheDirectory(Qwen3AsrVariant variant);

    // Fetches the variant's repository unless a complete set is there already, and returns the
    // folder that holds it: `target`, or the default folder. A given target receives the files
    // itself. `force` downloads again: it removes the default folder, or only this model set's
    // files from a given target. Hub, network and file errors pass through.
    static std::filesystem::path download(Qwen3AsrVariant variant, const std::optional<std::filesystem::path>& target = std::nullopt,
                                          bool force = false, const DownloadUtils::ProgressHandler& progressHandler = {},
                                          std::stop_token stop = {});
    static Qwen3AsrModels downloadAndLoad(Qwen3AsrVariant variant, const std::optional<std::filesystem::path>& target,
                                          platform::ml::ComputeUnits computeUnits,
                                          const DownloadUtils::ProgressHandler& progressHandler = {}, std::stop_token stop = {});

    // The contents of "vocab.json": an object of pieces to integer ids, inverted. Not JSON:
    // DecodingError; another shape: Qwen3AsrError invalidVocabulary.
    static Vocabulary parseVocabulary(std::string_view json);
};

}  // namespace korvane
