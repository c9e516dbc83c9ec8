#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "korvane/shared/AppLogger.h"
#include "korvane/tts/pockettts/PocketTtsConstants.h"
#include "korvane/tts/pockettts/PocketTtsLanguage.h"
#include "korvane/tts/pockettts/PocketTtsPrecision.h"
#include "korvane/tts/pockettts/assets/PocketTtsVoiceData.h"
#include "korvane/tts/pockettts/pipeline/PocketTtsModelStore.h"
#include "korvane/tts/pockettts/pipeline/PocketTtsSynthesizer+Streaming.h"

namespace korvane {

class PocketTtsSession;

// How the manager's collected synthesis forms speak a text.
struct PocketTtsSpeechOptions {
    float temperature = PocketTtsConstants::temperature;
    bool deEss = false;
    std::int64_t maxTokensPerChunk = PocketTtsConstants::maxTokensPerChunk;
};

// The entry point of the PocketTTS synthesizer for one language pack and precision: initialise
// once, then speak text as WAV bytes, a detailed result, a stream of frames, a session or a WAV
// file, and clone voices. The manager owns its model store for its whole life; cleanup() only
// marks it not initialized, and nothing is ever unloaded.
//
// Safe from any thread. The manager's lock guards its own fields only: loads, synthesis and
// cloning run outside it, so a synthesis call made while initialize() is still loading fails
// with the not-initialized error, and several syntheses may run at once.
class PocketTtsManager {
public:
    // Does no I/O. `directory` absent: the default model cache under the home folder.
    explicit PocketTtsManager(std::string defaultVoice = std::string(PocketTtsConstants::defaultVoice),
                              PocketTtsLanguage language = PocketTtsLanguage::english,
                              std::optional<std::filesystem::path> directory = std::nullopt,
                              PocketTtsPrecision precision = PocketTtsPrecision::fp16, PocketTtsModelStore::Dependencies dependencies = {});
    ~PocketTtsManager();
    PocketTtsManager(const PocketTtsManager&) = delete;
    PocketTtsManager& operator=(const PocketTtsManager&) = delete;

    // Fetches what is missing and loads the store; its errors pass through and leave the state
    // as it was.
    void initialize(std::stop_token stop = {});
    // Not initialized again; the store keeps what it loaded.
    void cleanup();
    bool isAvailable() const;
    PocketTtsLanguage language() const { return language_; }
    // Not validated: a name without a voice file fails only when a synthesis needs it.
    void setDefaultVoice(std::string voice);
    std::string defaultVoice() const;

    // Every synthesis form first fails with PocketTTSError::modelNotFound("PocketTTS model not
    // initialized") while not initialized, doing nothing else. An absent voice is the default
    // voice. The store's and synthesizer's errors pass through unchanged; a stop while collecting
    // throws platform::concurrency::CancellationError.
    std::vector<std::uint8_t> synthesize(std::string_view text, const std::optional<std::string>& voice = std::nullopt,
                                         const PocketTtsSpeechOptions& options = {}, std::stop_token stop = {});
    std::vector<std::uint8_t> synthesize(std::string_view text, const PocketTtsVoiceData& voiceData,
                                         const PocketTtsSpeechOptions& options = {}, std::stop_token stop = {});
    PocketTtsSynthesizer::SynthesisResult synthesizeDetailed(std::string_view text, const std::optional<std::string>& voice = std::nullopt,
                                                             const PocketTtsSpeechOptions& options = {}, std::stop_token stop = {});
    // Never de-essed.
    PocketTtsSynthesizer::FrameStream synthesizeStreaming(std::string_view text, const std::optional<std::string>& voice = std::nullopt,
                                                          float temperature = PocketTtsConstants::temperature,
                                                          std::int64_t maxTokensPerChunk = PocketTtsConstants::maxTokensPerChunk);
    PocketTtsSynthesizer::FrameStream synthesizeStreaming(std::string_view text, const PocketTtsVoiceData& voiceData,
                                                          float temperature = PocketTtsConstants::temperature,
                                                          std::int64_t maxTokensPerChunk = PocketTtsConstants::maxTokensPerChunk);
    std::shared_ptr<PocketTtsSession> makeSession(const std::optional<std::string>& voice = std::nullopt,
                                                  float temperature = PocketTtsConstants::temperature,
                                                  std::optional<std::uint64_t> seed = std::nullopt, std::stop_token stop = {});
    std::shared_ptr<PocketTtsSession> makeSession(const PocketTtsVoiceData& voiceData, float temperature = PocketTtsConstants::temperature,
                                                  std::optional<std::uint64_t> seed = std::nullopt);
    // Writes the WAV over `output` atomically: a failed synthesis or write leaves an existing
    // file as it was. A folder is refused with the file system's "is a directory" error before
    // anything is synthesized.
    void synthesizeToFile(std::string_view text, const std::filesystem::path& output,
                          const std::optional<std::string>& voice = std::nullopt, const PocketTtsSpeechOptions& options = {},
                          std::stop_token stop = {});

    // None of these needs initialize().
    // Whether the voice encoder lies beside the language packs; false before the first load.
    bool isVoiceCloningAvailable() const;
    // Fetches and loads the voice encoder first when needed.
    PocketTtsVoiceData cloneVoice(const std::filesystem::path& recording, std::stop_token stop = {});
    // Mono samples at 24000 Hz.
    PocketTtsVoiceData cloneVoice(std::span<const float> samples, std::stop_token stop = {});
    void saveClonedVoice(const PocketTtsVoiceData& voice, const std::filesystem::path& file) const;
    PocketTtsVoiceData loadClonedVoice(const std::filesystem::path& file) const;
    // Clones and saves; a failed save returns no voice.
    PocketTtsVoiceData cloneVoiceToFile(const std::filesystem::path& recording, const std::filesystem::path& file,
                                        std::stop_token stop = {});

private:
    void requireInitialized() const;
    std::string resolvedVoice(const std::optional<std::string>& voice) const;
    // Without a seed, in this manager's language.
    PocketTtsSynthesizer::SynthesisOptions synthesisOptions(const PocketTtsSpeechOptions& options) const;
    // Runs a synthesizer operation with this manager's store bound.
    template <typename Operation>
    decltype(auto) withStore(Operation&& operation);

    const AppLogger logger_{"PocketTtsManager"};
    const PocketTtsLanguage language_;
    PocketTtsModelStore modelStore_;
    mutable std::mutex mutex_;
    std::string defaultVoice_;
    bool isInitialized_ = false;
};

}  // namespace korvane
