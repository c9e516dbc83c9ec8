#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "korvane/shared/AppLogger.h"
#include "korvane/tts/g2p/MultilingualG2PError.h"
#include "korvane/tts/g2p/MultilingualG2PLanguage.h"

namespace platform::ml {
class Model;
struct ModelConfiguration;
}  // namespace platform::ml

namespace korvane {

// Turns one word of one of nine languages into phoneme characters with a byte-level encoder and
// decoder: the language's prefix and the word go in as UTF-8 bytes, bytes come out. Both models
// are read from "Models/kokoro" in the synthesis cache and never downloaded. The package offers
// the one process-wide instance, shared(); its models load on first use and stay loaded. Calls
// run one at a time: one mutex covers loading and decoding.
class MultilingualG2PModel {
public:
    // Loads one compiled bundle.
    using ModelLoader =
        std::function<std::shared_ptr<platform::ml::Model>(const std::filesystem::path&, const platform::ml::ModelConfiguration&)>;

    // The decoder's start token.
    static constexpr std::int32_t padTokenId = 0;
    static constexpr std::int32_t eosTokenId = 1;
    // Token id = byte value + byteOffset.
    static constexpr std::int32_t byteOffset = 3;
    static constexpr int maxDecodeSteps = 128;

    static MultilingualG2PModel& shared();

    // An instance of its own, for tests; package code uses shared(). `loader` stands in for the
    // model runtime's loader.
    explicit MultilingualG2PModel(ModelLoader loader = {});
    ~MultilingualG2PModel();
    MultilingualG2PModel(const MultilingualG2PModel&) = delete;
    MultilingualG2PModel& operator=(const MultilingualG2PModel&) = delete;

    // Loads both models unless they are loaded. Throws MultilingualG2PError::modelLoadFailed and
    // the file system's and the model runtime's errors.
    void ensureModelsAvailable();

    // The phoneme characters of `word` (used as given) in `language`, blanks left out; the list
    // may be empty. Loads first; when that fails and the environment holds "CI", logs a warning
    // and gives nothing. Also nothing when the output is empty or not UTF-8. Throws the load
    // errors and MultilingualG2PError (encoderPredictionFailed, decoderPredictionFailed).
    std::optional<std::vector<std::string>> phonemize(std::string_view word, MultilingualG2PLanguage language);

private:
    void loadLocked();

    std::mutex mutex_;
    AppLogger logger_{"com.korvane.tts", "MultilingualG2PModel"};
    std::shared_ptr<platform::ml::Model> encoder_;
    std::shared_ptr<platform::ml::Model> decoder_;
    ModelLoader loader_;
};

}  // namespace korvane
