#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <unordered_map>

#include "korvane/asr/parakeet/slidingwindow/customvocabulary/CtcModelVariant.h"
#include "platform/ml/ModelConfiguration.h"

namespace platform::ml {
class Model;
}

namespace korvane {

// One loaded CTC spotting model set: a mel-spectrogram front end, an audio encoder with a CTC
// head, and the CTC vocabulary. A plain value; the models are shared and used read-only.
//
// A model folder holds "MelSpectrogram.mlmodelc", "AudioEncoder.mlmodelc" and "vocab.json"
// (token ids as decimal keys to token texts). The hub road (download, load) works in the
// folder's parent under the repository's cache-folder name, where the model loader puts the
// repository; for the default folders that is the folder itself. loadDirect reads the folder as
// given. Failures are AsrModelsError, the model loader's download errors, file-system errors, or
// DecodingError for a "vocab.json" that is not JSON; nothing is returned in part.
//
// Feature contract the spotter relies on: the mel model takes "audio" (float32 or float16,
// [1, N] or [N]) and "audio_length" (int32 [1]) and yields "melspectrogram_features" and
// optionally "mel_length"; the encoder takes "melspectrogram_features", "mel_length" (int32 [1])
// and "input_1" (float16 [1, 1, 1, 1] holding 1) and yields "ctc_head_raw_output" (logits) or
// "ctc_head_output" (probabilities).
struct CtcModels {
    using Vocabulary = std::unordered_map<int, std::string>;

    std::shared_ptr<platform::ml::Model> melSpectrogram;
    std::shared_ptr<platform::ml::Model> encoder;  // with the CTC head
    platform::ml::ModelConfiguration configuration;
    Vocabulary vocabulary;  // token id to token text; its size is the blank id
    CtcModelVariant variant = CtcModelVariant::ctc110m;

    // <data home>/Korvane/Models/<the variant's cache folder>. Nothing is created on disk.
    static std::filesystem::path defaultCacheDirectory(CtcModelVariant variant);
    // CPU and Neural Engine, low-precision accumulation allowed.
    static platform::ml::ModelConfiguration defaultConfiguration();
    // Both bundles and "vocab.json" exist in the folder (existence only).
    static bool modelsExist(const std::filesystem::path& directory);

    // Makes sure the variant's repository is in the cache beside `directory` (default: the
    // variant's default folder), fetching it when anything is missing or when `force` is set
    // (which first removes the cached repository), and returns `directory`.
    static std::filesystem::path download(const std::optional<std::filesystem::path>& directory = std::nullopt,
                                          CtcModelVariant variant = CtcModelVariant::ctc110m, bool force = false,
                                          std::stop_token stop = {});
    // Loads the two bundles through the model loader (downloading a missing repository and
    // retrying once after deleting a damaged one) and reads the vocabulary.
    static CtcModels load(const std::filesystem::path& directory, CtcModelVariant variant = CtcModelVariant::ctc110m,
                          std::stop_token stop = {});
    static CtcModels downloadAndLoad(const std::optional<std::filesystem::path>& directory = std::nullopt,
                                     CtcModelVariant variant = CtcModelVariant::ctc110m, std::stop_token stop = {});
    // From the folder as it is, without the hub; a bundle that cannot be loaded is compiled once
    // into a temporary folder and loaded from there.
    static CtcModels loadDirect(const std::filesystem::path& directory, CtcModelVariant variant = CtcModelVariant::ctc110m);

    // The contents of a "vocab.json": keys that are decimal integers (optional sign) in range
    // become ids, others are skipped; a later key for the same id wins. Valid JSON that is not an
    // object of strings gives an empty vocabulary; text that is not JSON throws DecodingError.
    static Vocabulary parseVocabulary(std::string_view json);
};

}  // namespace korvane
