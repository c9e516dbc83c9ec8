#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "korvane/Repo.h"

namespace korvane {

// The chunk lengths the Nemotron streaming model comes in, in milliseconds; each is its own
// model set in its own folder of the repository.
enum class NemotronChunkSize : int { ms1120 = 1120, ms560 = 560, ms160 = 160, ms80 = 80 };

int rawValue(NemotronChunkSize size);
std::optional<NemotronChunkSize> nemotronChunkSizeFromRawValue(int rawValue);
std::span<const NemotronChunkSize> allNemotronChunkSizes();
Repo repo(NemotronChunkSize size);
// "nemotron_coreml_<ms>ms": the size's folder in the hub repository.
std::string subdirectory(NemotronChunkSize size);

// The geometry of a Nemotron model set, from its "metadata.json". The defaults describe the
// 1120 ms model.
struct NemotronStreamingConfig {
    // Samples per mel frame at 16 kHz.
    static constexpr std::int64_t melHopSamples = 160;

    std::int64_t sampleRate = 16000;
    std::int64_t melFeatures = 128;
    std::int64_t chunkMelFrames = 112;
    std::int64_t chunkMs = 1120;
    std::int64_t preEncodeCache = 9;
    std::int64_t totalMelFrames = 121;
    std::int64_t vocabSize = 1024;
    std::int64_t blankIdx = 1024;
    std::int64_t encoderDim = 1024;
    std::int64_t decoderHidden = 640;
    std::int64_t decoderLayers = 2;
    std::vector<std::int64_t> cacheChannelShape{1, 24, 70, 1024};
    std::vector<std::int64_t> cacheTimeShape{1, 24, 1024, 8};

    NemotronStreamingConfig() = default;
    // Reads a "metadata.json": a member that is absent or not an integer (a shape: not an array
    // of integers) keeps its default. Throws the file's read error, DecodingError for text that
    // is not JSON, and ASRError.processingFailed for a document that is not an object or holds
    // sizes the pipeline cannot work with (not positive, too large, a pre-encode cache longer
    // than the encoder's input, a blank id outside 32 bits).
    explicit NemotronStreamingConfig(const std::filesystem::path& metadataFile);

    std::int64_t chunkSamples() const { return chunkMelFrames * melHopSamples; }

    bool operator==(const NemotronStreamingConfig&) const = default;
};

}  // namespace korvane
