#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <stop_token>
#include <string_view>
#include <vector>

#include "korvane/shared/AppLogger.h"
#include "korvane/tts/styletts2/StyleTTS2Constants.h"
#include "korvane/tts/styletts2/pipeline/StyleTTS2Synthesizer.h"
#include "platform/ml/ModelConfiguration.h"

namespace korvane {

class G2PModel;
class StyleTTS2MelExtractor;
class StyleTTS2ModelStore;
class StyleTTS2Phonemizer;

// The entry point of StyleTTS2 synthesis: English text, IPA or token ids in, 24 kHz mono samples
// out, spoken in the style of a short reference recording. initialize() fetches and loads the
// models, the English G2P model and the pronunciation lexicon. Safe from any thread: the state
// is swapped under a mutex, the work runs outside it on the components the call took.
class StyleTTS2Manager {
public:
    // What tests replace.
    struct Dependencies {
        // The English G2P model; G2PModel::shared() when absent.
        G2PModel* g2p;
    };

    // The reference's band-major [80 × frames] log-mel spectrogram.
    struct ReferenceMel {
        std::vector<float> mel;
        std::int64_t frames = 0;
    };

    // `directory` absent: ~/.cache/korvane/Models. Loads nothing.
    explicit StyleTTS2Manager(std::optional<std::filesystem::path> directory = std::nullopt,
                              platform::ml::ComputeUnits computeUnits = platform::ml::ComputeUnits::all, Dependencies dependencies = {});
    ~StyleTTS2Manager();
    StyleTTS2Manager(const StyleTTS2Manager&) = delete;
    StyleTTS2Manager& operator=(const StyleTTS2Manager&) = delete;

    // A manager for `cacheDirectory` on which initialize() has succeeded; its errors pass through.
    static std::unique_ptr<StyleTTS2Manager> downloadAndCreate(std::optional<std::filesystem::path> cacheDirectory = std::nullopt,
                                                               platform::ml::ComputeUnits computeUnits = platform::ml::ComputeUnits::all,
                                                               Dependencies dependencies = {});

    // Fetches what is missing and loads the models, the G2P model and the lexicon; returns at once
    // when ready. The store's, the downloader's and the G2P model's errors pass through; a lexicon
    // that cannot be loaded only leaves the phonemizer to G2P.
    void initialize(std::stop_token stop = {});
    bool isAvailable() const;
    // Drops the components and unloads the models; initialize() may run again.
    void cleanup();

    // Every form throws StyleTTS2Error::notInitialized before initialize(); the file forms
    // unsupportedReferenceAudio for a recording that cannot be read or gives no mel frame; the
    // synthesizer's errors pass through. The text and IPA forms start their ids with the pad.
    std::vector<float> synthesize(std::string_view text, const std::filesystem::path& referenceAudio,
                                  float alpha = StyleTTS2Constants::defaultAlpha, float beta = StyleTTS2Constants::defaultBeta,
                                  std::uint64_t noiseSeed = 0, std::stop_token stop = {});
    std::vector<float> synthesizeIPA(std::string_view ipa, const std::filesystem::path& referenceAudio,
                                     float alpha = StyleTTS2Constants::defaultAlpha, float beta = StyleTTS2Constants::defaultBeta,
                                     std::uint64_t noiseSeed = 0, std::stop_token stop = {});
    std::vector<float> synthesize(std::span<const std::int32_t> tokenIds, const std::filesystem::path& referenceAudio,
                                  float alpha = StyleTTS2Constants::defaultAlpha, float beta = StyleTTS2Constants::defaultBeta,
                                  std::uint64_t noiseSeed = 0, std::stop_token stop = {});
    // With a mel from referenceMel(), passed on unchecked.
    std::vector<float> synthesize(std::span<const std::int32_t> tokenIds, const StyleTTS2MelReference& reference,
                                  float alpha = StyleTTS2Constants::defaultAlpha, float beta = StyleTTS2Constants::defaultBeta,
                                  std::uint64_t noiseSeed = 0, std::stop_token stop = {});

    // The recording's mel, to reuse across calls; zero frames are no error here.
    ReferenceMel referenceMel(const std::filesystem::path& referenceAudio) const;

private:
    std::vector<float> synthesizeWithReference(std::span<const std::int32_t> ids, const std::filesystem::path& referenceAudio, float alpha,
                                               float beta, std::uint64_t noiseSeed, const std::stop_token& stop);
    G2PModel& g2p() const;

    AppLogger logger_{"StyleTTS2Manager"};
    const std::optional<std::filesystem::path> directory_;
    const platform::ml::ComputeUnits computeUnits_;
    const Dependencies dependencies_;
    mutable std::mutex mutex_;
    std::shared_ptr<StyleTTS2ModelStore> store_;
    std::shared_ptr<const StyleTTS2Phonemizer> phonemizer_;
    std::shared_ptr<const StyleTTS2MelExtractor> melExtractor_;
    std::shared_ptr<const StyleTTS2Synthesizer> synthesizer_;
};

}  // namespace korvane
