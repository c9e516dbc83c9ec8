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
#include "korvane/tts/g2p/G2PModelError.h"
#include "korvane/tts/g2p/G2PVocabulary.h"

namespace platform::ml {
class Model;
struct ModelConfiguration;
}  // namespace platform::ml

namespace korvane {

// Turns one English word into its phonemes with a small neural encoder and decoder and the
// vocabulary "g2p_vocab.json", all read from "Models/kokoro" in the synthesis cache (never
// downloaded here). The package uses the one process-wide instance, shared(); its files load on
// first use and stay loaded. Calls run one at a time: one mutex covers loading and decoding.
class G2PModel {
public:
    using G2PModelError = korvane::G2PModelError;
    // Loads one compiled bundle.
    using ModelLoader =
        std::function<std::shared_ptr<platform::ml::Model>(const std::filesystem::path&, const platform::ml::ModelConfiguration&)>;

    // Decoder steps per word at most.
    static constexpr int maxDecodeSteps = 64;
    // Characters of the longest word read; a longer one (no word of any language is) gets no
    // phonemes, so that a run without blanks costs no model run in proportion to its length.
    static constexpr std::size_t maxWordCharacters = 128;

    static G2PModel& shared();

    // An instance of its own, for tests; package code uses shared(). `loader` stands in for the
    // model runtime's loader.
    explicit G2PModel(ModelLoader loader = {});
    ~G2PModel();
    G2PModel(const G2PModel&) = delete;
    G2PModel& operator=(const G2PModel&) = delete;

    // Loads the vocabulary and both models unless they are loaded. Throws G2PModelError
    // (vocabLoadFailed, modelLoadFailed), DecodingError for a vocabulary that is not JSON, and
    // the file system's and the model runtime's errors.
    void ensureModelsAvailable();
    // The same as ensureModelsAvailable().
    void loadIfNeeded() { ensureModelsAvailable(); }

    // The phonemes of `word` (used as given: no trimming or case folding), in spoken order.
    // Loads first; when that fails and the environment holds "CI", logs a warning and gives
    // nothing. Also nothing when the decoder yields no phoneme or the word is longer than
    // maxWordCharacters (logged). Throws the load errors and
    // G2PModelError (encoderPredictionFailed, decoderPredictionFailed).
    std::optional<std::vector<std::string>> phonemize(std::string_view word);

private:
    void loadLocked();
    bool isLoadedLocked() const;
    std::vector<std::int32_t> inputIds(std::string_view word) const;

    std::mutex mutex_;
    AppLogger logger_{"com.korvane.tts", "G2PModel"};
    // Its two maps; the special ids below take the values it sets.
    std::optional<G2PVocabulary> vocabulary_;
    std::int32_t bosTokenId_ = 1;
    std::int32_t eosTokenId_ = 2;
    std::int32_t unkTokenId_ = 3;
    std::shared_ptr<platform::ml::Model> encoder_;
    std::shared_ptr<platform::ml::Model> decoder_;
    ModelLoader loader_;
};

}  // namespace korvane
