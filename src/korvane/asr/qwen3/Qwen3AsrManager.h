#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "korvane/asr/qwen3/Qwen3AsrConfig.h"
#include "korvane/asr/qwen3/Qwen3AsrModels.h"
#include "korvane/asr/qwen3/Qwen3LogMel.h"
#include "korvane/asr/qwen3/Qwen3RoPE.h"
#include "platform/ml/MultiArray.h"

namespace korvane {

// The Qwen3 recognizer: the log-mel spectrogram, encoded in windows of 100 frames; the audio
// vectors spliced into a prompt of token embeddings; one decoder pass over the whole prompt, then
// one per generated token with greedy choice, the key/value cache held in a decoder state that
// each transcription makes afresh; byte-level pieces decoded to text. One mutex covers each call.
class Qwen3AsrManager {
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;
    using Spectrogram = std::vector<std::vector<float>>;

    // `clock` (steady_clock by default) times the log lines.
    explicit Qwen3AsrManager(Clock clock = {});
    ~Qwen3AsrManager();
    Qwen3AsrManager(const Qwen3AsrManager&) = delete;
    Qwen3AsrManager& operator=(const Qwen3AsrManager&) = delete;

    // Replaces the loaded set; on failure the previous one stays and the error passes on.
    void loadModels(const std::filesystem::path& folder, platform::ml::ComputeUnits computeUnits);
    bool hasModels() const;

    // 16 kHz mono samples. A language code or English name in any case; an unknown one is
    // logged and the prompt carries no language.
    std::string transcribe(std::span<const float> audioSamples, const std::optional<std::string>& language, int maxNewTokens);
    std::string transcribe(std::span<const float> audioSamples, Qwen3AsrConfig::Language language, int maxNewTokens);
    // From a spectrogram of 128 bands; a shorter band reads as zeros past its end.
    std::string transcribe(const Spectrogram& melSpectrogram, const std::optional<std::string>& language, int maxNewTokens);

    // The steps of a transcription, for callers that drive them one by one.
    // The audio vectors of a spectrogram: 13 per full window of 100 frames, ⌈n / 8⌉ for a last
    // window of n.
    static std::vector<std::vector<float>> encodeAudio(const Spectrogram& melSpectrogram, const Qwen3AsrModels& models);
    static std::vector<std::int32_t> buildPromptTokens(std::size_t numAudioFrames, std::optional<Qwen3AsrConfig::Language> language);
    // The prompt's embeddings as one [1, L, 1024] array, each audio placeholder holding the next
    // audio vector.
    static platform::ml::MultiArray embedAndMerge(std::span<const std::int32_t> promptTokens,
                                                  const std::vector<std::vector<float>>& audioFeatures, const Qwen3AsrModels& models);
    // [1, 1, L, L]: -1e9 above the diagonal, 0 elsewhere.
    static platform::ml::MultiArray createPrefillMask(std::size_t seqLen);
    // [1, 1, 1, endStep] of zeros.
    static platform::ml::MultiArray createDecodeMask(std::size_t endStep);
    // Greedy ids after the prompt: at most min(maxNewTokens, 512 − L), stop ids left out.
    std::vector<std::int32_t> generate(const platform::ml::MultiArray& initialEmbeddings, std::size_t promptLength, int maxNewTokens,
                                       const Qwen3AsrModels& models) const;
    // The text after the first text marker, from byte-level pieces; invalid UTF-8 is repaired.
    static std::string decodeTokens(std::span<const std::int32_t> ids, const Qwen3AsrModels::Vocabulary& vocabulary);

    static constexpr float maskBlocked = -1e9f;

private:
    std::string transcribeLocked(const Spectrogram& melSpectrogram, const std::optional<std::string>& language, int maxNewTokens);
    double secondsSince(std::chrono::steady_clock::time_point start) const;

    mutable std::mutex mutex_;
    std::optional<Qwen3AsrModels> models_;
    Qwen3RoPE rope_;
    Qwen3LogMel melExtractor_;
    Clock clock_;
};

}  // namespace korvane
