#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <stop_token>
#include <string_view>
#include <variant>
#include <vector>

#include "korvane/tts/pockettts/PocketTtsLanguage.h"
#include "korvane/tts/pockettts/assets/PocketTtsVoiceData.h"
#include "korvane/tts/pockettts/pipeline/PocketTtsSynthesizer+KVCache.h"
#include "korvane/tts/pockettts/pipeline/PocketTtsSynthesizer+Mimi.h"
#include "korvane/tts/pockettts/pipeline/PocketTtsSynthesizer+Models.h"
#include "korvane/tts/pockettts/pipeline/PocketTtsSynthesizer+Text.h"
#include "korvane/tts/pockettts/pipeline/SeededRNG.h"

namespace korvane {
class AppLogger;
struct PocketTtsConstantsBundle;
}  // namespace korvane

// The chunk frame loop: one text chunk to a run of 80 ms frames, stepping the flow language model
// until its end-of-speech signal and decoding each step to audio.
namespace korvane::PocketTtsSynthesizer {

struct AudioFrame {
    std::vector<float> samples;   // 1920 samples at 24000 Hz
    std::int64_t frameIndex = 0;  // the chunk's step; from 0 in every chunk
    std::int64_t chunkIndex = 0;
    std::int64_t chunkCount = 0;
    std::optional<std::int64_t> utteranceIndex;  // sessions only

    bool operator==(const AudioFrame&) const = default;
};

// One row of the text embedding table per id. Ids outside the table are clamped to it with a
// warning.
std::vector<std::vector<float>> embedTokens(std::span<const std::int64_t> ids, const PocketTtsConstantsBundle& constants);

// Two seconds plus one per word (words split at U+0020 only), at 12.5 frames a second.
std::int64_t estimateMaxFrames(std::string_view text);

platform::ml::MultiArray createNaNSequence();
platform::ml::MultiArray createSequenceFromLatent(std::span<const float> latent);
platform::ml::MultiArray createBosEmbedding(std::span<const float> values);

// The state a stream or session carries from chunk to chunk (the Mimi decoder's history and the
// random source), and how its chunks start: a stream prefills the voice for every chunk, a
// session copies the cache it prefilled once.
class FrameGenerator {
public:
    using Voice = std::variant<std::shared_ptr<const PocketTtsVoiceData>, KVCacheState>;
    using FrameSink = std::function<void(AudioFrame)>;

    // Reads the Mimi initial state, builds the BOS tensor, seeds the random source (an absent
    // seed is randomSeed()), then makes the voice; their errors pass through in that order.
    // Chunk lines go to `log`.
    FrameGenerator(SynthesisModels models, const std::function<Voice(const SynthesisModels&)>& makeVoice, float temperature,
                   std::optional<std::uint64_t> seed, PocketTtsLanguage language, const AppLogger& log);

    // Runs the loop for one chunk, delivering its frames to the sink. A stop ends it quietly at
    // the top of a step; the first error of a step is thrown.
    void generateChunk(const TextChunk& chunk, std::int64_t chunkIndex, std::int64_t chunkCount, std::optional<std::int64_t> utteranceIndex,
                       const FrameSink& sink, std::stop_token stop);

    const SynthesisModels& models() const { return models_; }

private:
    KVCacheState prepareCache(const std::vector<std::vector<float>>& textEmbeddings) const;
    bool isSession() const { return std::holds_alternative<KVCacheState>(voice_); }

    const SynthesisModels models_;
    const AppLogger* log_;
    const float temperature_;
    const PocketTtsLanguage language_;
    MimiState mimiState_;
    const platform::ml::MultiArray bosEmb_;
    SeededRNG rng_;
    const Voice voice_;
};

// 64 bits of the system's random source.
std::uint64_t randomSeed();

}  // namespace korvane::PocketTtsSynthesizer
