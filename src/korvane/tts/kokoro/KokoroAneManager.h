#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "korvane/shared/AppLogger.h"
#include "korvane/tts/kokoro/KokoroAneComputeUnits.h"
#include "korvane/tts/kokoro/KokoroAneConstants.h"
#include "korvane/tts/kokoro/KokoroAneSynthesisResult.h"
#include "korvane/tts/kokoro/KokoroAneVariant.h"

namespace korvane {

class G2PModel;
class KokoroAneModelStore;
class MandarinCustomLexicon;

// The entry point of the Kokoro synthesizer for one language variant: text or a phoneme string
// in, 24 kHz samples or WAV bytes out. English text goes word by word through the English
// grapheme-to-phoneme model; Mandarin text with Han characters through the store's Mandarin front
// end (other text is taken as the phoneme string). The model store loads (and has fetched)
// everything else on demand.
// Safe from any thread; overlapping calls share the store.
class KokoroAneManager {
public:
    // What tests replace.
    struct Dependencies {
        // The English front end's model; G2PModel::shared() when absent.
        G2PModel* englishG2P;
    };

    // `defaultVoice` absent: the variant's ("af_heart", "zf_001"). A given `modelStore` is used
    // as it is (and may be shared); `directory` and `computeUnits` then go unused. Does no I/O.
    explicit KokoroAneManager(KokoroAneVariant variant = KokoroAneVariant::english, std::optional<std::string> defaultVoice = std::nullopt,
                              std::optional<std::filesystem::path> directory = std::nullopt,
                              KokoroAneComputeUnits computeUnits = KokoroAneComputeUnits::default_,
                              std::shared_ptr<KokoroAneModelStore> modelStore = nullptr, Dependencies dependencies = {});
    ~KokoroAneManager();
    KokoroAneManager(const KokoroAneManager&) = delete;
    KokoroAneManager& operator=(const KokoroAneManager&) = delete;

    // Loads the store, fetches and loads the English G2P files (English variant), then loads
    // each voice of `preloadVoices` in order; the first failure is thrown unchanged.
    void initialize(const std::set<std::string>& preloadVoices = {}, std::stop_token stop = {});
    // Whether the store holds its seven stage models and the vocabulary.
    bool isAvailable() const;
    void setDefaultVoice(std::string voice);
    std::string defaultVoice() const;
    // Makes the store drop what it loaded; a later synthesis loads again.
    void cleanup();
    // Hands the lexicon to the store, replacing the one installed.
    void setMandarinCustomLexicon(const MandarinCustomLexicon& lexicon);

    // A peak-normalised 16-bit mono WAV image of the speech. Throws KokoroAneError
    // (inputProcessingFailed, modelNotLoaded, phonemeSequenceTooLong, audioConversionFailed),
    // the G2P model's errors and the store's and pipeline's errors unchanged.
    std::vector<std::uint8_t> synthesize(std::string_view text, const std::optional<std::string>& voice = std::nullopt,
                                         float speed = KokoroAneConstants::defaultSpeed, std::stop_token stop = {});
    KokoroAneSynthesisResult synthesizeDetailed(std::string_view text, const std::optional<std::string>& voice = std::nullopt,
                                                float speed = KokoroAneConstants::defaultSpeed, std::stop_token stop = {});
    // The same without the text front end.
    std::vector<std::uint8_t> synthesizeFromPhonemes(std::string_view phonemes, const std::optional<std::string>& voice = std::nullopt,
                                                     float speed = KokoroAneConstants::defaultSpeed, std::stop_token stop = {});
    KokoroAneSynthesisResult synthesizeFromPhonemesDetailed(std::string_view phonemes,
                                                            const std::optional<std::string>& voice = std::nullopt,
                                                            float speed = KokoroAneConstants::defaultSpeed, std::stop_token stop = {});

    KokoroAneVariant variant() const { return variant_; }
    const std::shared_ptr<KokoroAneModelStore>& store() const { return store_; }

private:
    KokoroAneSynthesisResult runChain(std::string_view phonemes, const std::optional<std::string>& voice, float speed,
                                      const std::stop_token& stop);
    // The English front end: cleaned words through the G2P model, joined by one space. Stops after
    // the first word that takes the string past maxPhonemeLength; checks `stop` before each word.
    std::string phonemize(std::string_view text, const std::stop_token& stop);
    std::vector<std::uint8_t> wav(const KokoroAneSynthesisResult& result) const;
    G2PModel& englishG2P() const;

    AppLogger logger_{"KokoroAneManager"};
    const std::shared_ptr<KokoroAneModelStore> store_;
    const KokoroAneVariant variant_;
    mutable std::mutex mutex_;
    std::string defaultVoice_;
    Dependencies dependencies_;
};

}  // namespace korvane
