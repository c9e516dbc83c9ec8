#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>

#include "korvane/shared/AppLogger.h"
#include "korvane/tts/supertonic3/Supertonic3Constants.h"
#include "korvane/tts/supertonic3/Supertonic3ModelStore.h"
#include "korvane/tts/supertonic3/Supertonic3Synthesizer.h"

namespace korvane {

// The entry point of Supertonic-3 synthesis: long texts in one of the 32 language tags, spoken
// chunk by chunk in a voice style and joined with pauses.
//
// Safe from any thread; no lock is held while models load or chunks are synthesized. Two
// overlapping initialize() calls each load a store of their own and the later one stays; a
// cleanup() while a synthesis runs makes its next stage fail with notInitialized.
class Supertonic3Manager {
public:
    // What tests replace: the store's downloader, model loader and clock, and the random source
    // of the latents.
    struct Dependencies {
        Supertonic3ModelStore::Dependencies store;
        Supertonic3LatentSampler::UniformSource rng;
    };

    // `directory` absent: the default models root. Does no I/O.
    explicit Supertonic3Manager(std::optional<std::filesystem::path> directory = std::nullopt,
                                platform::ml::ComputeUnits computeUnits = platform::ml::ComputeUnits::all, Dependencies dependencies = {});
    ~Supertonic3Manager();
    Supertonic3Manager(const Supertonic3Manager&) = delete;
    Supertonic3Manager& operator=(const Supertonic3Manager&) = delete;

    // A manager with `cacheDirectory` as its models root, initialized; initialize()'s error
    // otherwise.
    static std::unique_ptr<Supertonic3Manager> downloadAndCreate(std::optional<std::filesystem::path> cacheDirectory,
                                                                 platform::ml::ComputeUnits computeUnits, Dependencies dependencies = {},
                                                                 std::stop_token stop = {});

    bool isAvailable() const;
    // Loads a new store and reads unicode_indexer.json; does nothing when ready. Throws the
    // store's errors and Supertonic3Error::unicodeIndexerLoadFailed; the manager then stays
    // uninitialized and the new store is dropped.
    void initialize(std::stop_token stop = {});

    // Throws Supertonic3Error (notInitialized, emptyText, and the synthesizer's errors for the
    // first chunk that fails: nothing partial is returned) and std::invalid_argument for a
    // negative step count or a pause that is not finite or longer than 600 s. A chunk whose
    // tagged form would not fit in the model's 128 positions is spoken as several, with pauses.
    Supertonic3SynthesisResult synthesize(const std::string& text, const std::string& language, const Supertonic3VoiceStyle& style,
                                          std::int64_t totalSteps = Supertonic3Constants::defaultTotalSteps,
                                          float speed = Supertonic3Constants::defaultSpeed,
                                          float silenceDuration = Supertonic3Constants::defaultSilenceDuration) const;

    // Unloads the models and returns to uninitialized; never throws.
    void cleanup();

    const std::optional<std::filesystem::path>& directory() const { return directory_; }
    platform::ml::ComputeUnits computeUnits() const { return computeUnits_; }

private:
    const AppLogger logger_{"Supertonic3Manager"};
    const std::optional<std::filesystem::path> directory_;
    const platform::ml::ComputeUnits computeUnits_;
    Dependencies dependencies_;

    mutable std::mutex mutex_;
    std::shared_ptr<Supertonic3ModelStore> store_;
    std::shared_ptr<const Supertonic3Synthesizer> synthesizer_;
};

}  // namespace korvane
