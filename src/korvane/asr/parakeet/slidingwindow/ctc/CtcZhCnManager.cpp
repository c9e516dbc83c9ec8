#include "korvane/asr/parakeet/slidingwindow/ctc/CtcZhCnManager.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "korvane/asr/parakeet/ASRError.h"
#include "korvane/asr/parakeet/slidingwindow/ctc/CtcLogitRows.h"
#include "korvane/asr/parakeet/tdt/decoder/ShapeText.h"
#include "korvane/shared/AudioConverter.h"
#include "korvane/shared/FiniteAudio.h"
#include "korvane/shared/TextTrimming.h"
#include "platform/ml/Model.h"

namespace korvane {

namespace {

using platform::ml::FeatureValue;
using platform::ml::MultiArray;
using platform::ml::MultiArrayDataType;

std::optional<MultiArray> arrayOutput(const platform::ml::FeatureProvider& output, const std::string& name) {
    const auto value = output.featureValue(name);
    return value ? value->multiArrayValue() : std::nullopt;
}

std::string withSpaces(std::string_view text) {
    static constexpr std::string_view marker = "\u2581";
    std::string spaced;
    spaced.reserve(text.size());
    while (!text.empty()) {
        if (text.starts_with(marker)) {
            spaced += ' ';
            text.remove_prefix(marker.size());
        } else {
            spaced += text.front();
            text.remove_prefix(1);
        }
    }
    return spaced;
}

}  // namespace

CtcZhCnManager::CtcZhCnManager(CtcZhCnModels models, int maxAudioSamples, int sampleRate)
    : models_(std::move(models)), maxAudioSamples_(maxAudioSamples), sampleRate_(sampleRate) {}

std::unique_ptr<CtcZhCnManager> CtcZhCnManager::load(bool useInt8Encoder,
                                                     const std::optional<platform::ml::ModelConfiguration>& configuration,
                                                     const DownloadUtils::ProgressHandler& progressHandler, std::stop_token stop) {
    const auto folder = CtcZhCnModels::download(std::nullopt, useInt8Encoder, false, false, progressHandler, stop);
    auto models = CtcZhCnModels::load(folder, useInt8Encoder, configuration, progressHandler, stop);
    return std::make_unique<CtcZhCnManager>(std::move(models), defaultMaxAudioSamples, defaultSampleRate);
}

std::string CtcZhCnManager::transcribe(std::span<const float> audio, std::optional<int> audioLength) {
    const std::scoped_lock lock(mutex_);
    return run(audio, audioLength);
}

std::string CtcZhCnManager::transcribe(const std::filesystem::path& audioURL) {
    const std::scoped_lock lock(mutex_);
    const AudioConverter converter(static_cast<double>(sampleRate_));
    const auto samples = converter.resampleAudioFile(audioURL);
    return run(samples, static_cast<int>(std::min<std::size_t>(samples.size(), static_cast<std::size_t>(INT32_MAX))));
}

void CtcZhCnManager::requireModels() const {
    const char* missing = !models_.preprocessor ? "preprocessor" : !models_.encoder ? "encoder" : !models_.decoder ? "decoder" : nullptr;
    if (missing) {
        throw ASRError::processingFailed(std::string("CTC zh-CN models are not loaded (no ") + missing +
                                         "); load them with CtcZhCnManager::load");
    }
}

std::string CtcZhCnManager::run(std::span<const float> audio, std::optional<int> audioLength) {
    requireFiniteAudio(audio);
    requireModels();
    const std::size_t window = static_cast<std::size_t>(std::max(maxAudioSamples_, 0));
    const std::int64_t length = audioLength ? *audioLength : static_cast<std::int64_t>(audio.size());

    MultiArray signal({1, window}, MultiArrayDataType::float32);  // zero-filled: the padding
    const std::size_t copied = std::min(audio.size(), window);
    if (copied > 0) std::memcpy(signal.data<float>(), audio.data(), copied * sizeof(float));
    MultiArray signalLength({1}, MultiArrayDataType::int32);
    signalLength.data<std::int32_t>()[0] = static_cast<std::int32_t>(std::min<std::int64_t>(static_cast<std::int64_t>(window), length));

    const auto preprocessed = models_.preprocessor->predict(
        platform::ml::DictionaryFeatureProvider({{"audio_signal", FeatureValue(signal)}, {"audio_length", FeatureValue(signalLength)}}));
    const auto mel = arrayOutput(preprocessed, "mel");
    const auto melLength = arrayOutput(preprocessed, "mel_length");
    if (!mel || !melLength) throw ASRError::processingFailed("Failed to extract mel or mel_length from preprocessor output");

    const auto encoded = models_.encoder->predict(
        platform::ml::DictionaryFeatureProvider({{"audio_signal", FeatureValue(*mel)}, {"length", FeatureValue(*melLength)}}));
    const auto encoderOutput = arrayOutput(encoded, "encoder_output");
    if (!encoderOutput) throw ASRError::processingFailed("Failed to extract encoder_output from encoder");

    const auto decoded =
        models_.decoder->predict(platform::ml::DictionaryFeatureProvider({{"encoder_output", FeatureValue(*encoderOutput)}}));
    const auto logits = arrayOutput(decoded, "ctc_logits");
    if (!logits) throw ASRError::processingFailed("Failed to extract ctc_logits from decoder");
    if (logits->shape().size() < 3) {
        std::string message = "ctc_logits has shape ";
        message += shapetext::list(logits->shape());
        message += ", expected [1, T, V]";
        throw ASRError::processingFailed(message);
    }

    std::string text;
    for (int id : ctcGreedyTokenIds(CtcLogitRows(*logits), models_.blankId)) {
        if (const auto piece = models_.vocabulary.find(id); piece != models_.vocabulary.end()) text += piece->second;
    }
    return TextTrimming::trimmingWhitespaceAndNewlines(withSpaces(text));
}

}  // namespace korvane
