#pragma once

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <stop_token>
#include <string>

#include "korvane/asr/parakeet/slidingwindow/ctc/CtcZhCnModels.h"

namespace korvane {

// Transcribes Mandarin speech with the three-bundle CTC model: one fixed window of audio (longer
// input is cut, not chunked) through preprocessor, encoder and decoder, decoded greedily.
// Transcriptions on one manager run one at a time. Failures: ASRError.processingFailed for
// missing outputs or a model set without its three bundles, NonFiniteAudioError for audio with
// a NaN, an infinity or a far too large sample, the models' prediction errors, the audio
// converter's errors.
//
// Feature contract: the preprocessor takes "audio_signal" (float32 [1, maxAudioSamples]) and
// "audio_length" (int32 [1]) and yields "mel" and "mel_length"; the encoder takes "audio_signal"
// (the mel) and "length" and yields "encoder_output"; the decoder takes "encoder_output" and
// yields "ctc_logits" [1, T, V] whose class index is the vocabulary's token id.
class CtcZhCnManager {
public:
    static constexpr int defaultMaxAudioSamples = 240000;  // 15 s
    static constexpr int defaultSampleRate = 16000;

    CtcZhCnManager(CtcZhCnModels models, int maxAudioSamples, int sampleRate);

    // Fetches the model set into its default cache folder when missing and loads it with the
    // given encoder build (no fallback to the other).
    static std::unique_ptr<CtcZhCnManager> load(bool useInt8Encoder = true,
                                                const std::optional<platform::ml::ModelConfiguration>& configuration = std::nullopt,
                                                const DownloadUtils::ProgressHandler& progressHandler = {}, std::stop_token stop = {});

    // 16 kHz mono samples; the length tells the model how many are speech (default: all).
    std::string transcribe(std::span<const float> audio, std::optional<int> audioLength = std::nullopt);
    std::string transcribe(const std::filesystem::path& audioURL);

    const CtcZhCnModels& models() const { return models_; }
    int maxAudioSamples() const { return maxAudioSamples_; }
    int sampleRate() const { return sampleRate_; }

private:
    // A model set without one of its three bundles is refused before any model runs.
    void requireModels() const;
    std::string run(std::span<const float> audio, std::optional<int> audioLength);

    const CtcZhCnModels models_;
    const int maxAudioSamples_;
    const int sampleRate_;
    std::mutex mutex_;
};

}  // namespace korvane
