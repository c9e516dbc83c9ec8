#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <stop_token>
#include <string>

#include "korvane/shared/AppLogger.h"
#include "korvane/tts/pockettts/PocketTtsLanguage.h"
#include "korvane/tts/pockettts/PocketTtsPrecision.h"
#include "korvane/tts/pockettts/assets/PocketTtsVoiceData.h"
#include "korvane/tts/pockettts/pipeline/PocketTtsLayerKeys.h"
#include "korvane/tts/pockettts/pipeline/PocketTtsMimiKeys.h"

namespace platform::ml {
class Model;
}

namespace korvane {

struct PocketTtsConstantsBundle;

// What PocketTTS synthesis loads once and reuses: the four step models of one language pack with
// their discovered keys, the pack's constants and folder, the built-in voices asked for so far,
// and on demand the voice encoder for cloning. Files come from the resource downloader. Nothing is
// ever unloaded.
//
// One mutex covers each whole operation, downloads included, so overlapping calls wait for each
// other and fetch nothing twice; the accessors wait for a running operation too. A load keeps
// what it makes to itself until every step has succeeded: a failed load leaves the store as it
// was and the next loadIfNeeded() starts again.
class PocketTtsModelStore {
public:
    using Model = std::shared_ptr<const platform::ml::Model>;

    // The clock of the load times it logs.
    struct Dependencies {
        std::function<std::chrono::steady_clock::time_point()> now;
    };

    // `directory` absent: the downloader's default cache. Does no I/O.
    PocketTtsModelStore(PocketTtsLanguage language, std::optional<std::filesystem::path> directory, PocketTtsPrecision precision,
                        Dependencies dependencies = {});
    ~PocketTtsModelStore();
    PocketTtsModelStore(const PocketTtsModelStore&) = delete;
    PocketTtsModelStore& operator=(const PocketTtsModelStore&) = delete;

    // Fetches the pack when needed and loads it; returns at once when loaded. Throws the
    // downloader's, the model runtime's, key discovery's and the constants loader's errors.
    void loadIfNeeded(std::stop_token stop = {});

    // Each throws PocketTTSError::modelNotFound naming itself before a load. Synthesis asks in the
    // order listed, so that the first missing piece names itself.
    std::shared_ptr<const PocketTtsConstantsBundle> constants() const;
    Model condStep() const;
    Model flowlmStep() const;
    Model flowDecoder() const;
    Model mimiDecoder() const;
    PocketTtsLayerKeys condStepLayerKeys() const;
    PocketTtsLayerKeys flowLMStepLayerKeys() const;
    PocketTtsMimiKeys mimiDecoderKeys() const;
    std::filesystem::path repoDir() const;

    // The built-in voice, fetched and read on first use and kept under the name as given.
    // Before a load: PocketTTSError::modelNotFound("PocketTTS repository not loaded").
    std::shared_ptr<const PocketTtsVoiceData> voiceData(const std::string& voice, std::stop_token stop = {});

    // Fetches and loads the voice encoder once; needs no pack.
    void loadMimiEncoderIfNeeded(std::stop_token stop = {});
    Model mimiEncoder() const;
    // Whether the encoder's bundle is beside the language packs; false before the first load.
    // Never downloads.
    bool isMimiEncoderAvailable() const;
    // Cloning with the loaded encoder (PocketTtsVoiceCloner); without one,
    // PocketTTSError::modelNotFound as mimiEncoder().
    PocketTtsVoiceData cloneVoice(const std::filesystem::path& recording);
    PocketTtsVoiceData cloneVoice(std::span<const float> samples);

    PocketTtsLanguage language() const { return language_; }
    PocketTtsPrecision precision() const { return precision_; }

private:
    struct Loaded;

    const Loaded& loaded(const char* missingText) const;
    Model encoderOrThrow() const;

    const AppLogger logger_{"com.korvane.tts", "PocketTtsModelStore"};
    const PocketTtsLanguage language_;
    const std::optional<std::filesystem::path> directory_;
    const PocketTtsPrecision precision_;
    Dependencies dependencies_;

    mutable std::mutex mutex_;
    std::unique_ptr<const Loaded> loaded_;
    std::map<std::string, std::shared_ptr<const PocketTtsVoiceData>> voiceCache_;
    Model mimiEncoder_;
};

}  // namespace korvane
