#include "korvane/asr/qwen3/Qwen3AsrManager.h"

#include <algorithm>
#include <cstring>

#include "korvane/asr/qwen3/EmbeddingWeights.h"
#include "korvane/asr/qwen3/Qwen3AsrError.h"
#include "korvane/asr/qwen3/Qwen3Logger.h"
#include "korvane/shared/MultiArray+Values.h"
#include "korvane/shared/TextTrimming.h"
#include "platform/ml/DictionaryFeatureProvider.h"
#include "platform/ml/Model.h"
#include "platform/text/NumberFormat.h"
#include "platform/text/Unicode.h"

namespace korvane {

namespace ml = platform::ml;
using Qwen3AsrConfig::Language;
using TimePoint = std::chrono::steady_clock::time_point;

namespace {

constexpr auto hidden = static_cast<std::size_t>(Qwen3AsrConfig::hiddenSize);
constexpr auto featureWidth = static_cast<std::size_t>(Qwen3AsrConfig::encoderOutputDim);
constexpr auto bands = static_cast<std::size_t>(Qwen3AsrConfig::numMelBins);
constexpr auto window = static_cast<std::size_t>(Qwen3AsrConfig::melWindowSize);
constexpr auto vocabSize = static_cast<std::size_t>(Qwen3AsrConfig::vocabSize);
constexpr auto headDim = static_cast<std::size_t>(Qwen3AsrConfig::headDim);
constexpr auto cacheCapacity = static_cast<std::int64_t>(Qwen3AsrConfig::maxCacheSeqLen);

const Qwen3Logger& logger() {
    static const Qwen3Logger log("Qwen3AsrManager");
    return log;
}

// The index of the largest of the first vocabSize scores; the lowest index on ties.
std::int32_t greedyToken(const ml::DictionaryFeatureProvider& output) {
    const auto value = output.featureValue("logits");
    const auto logits = value ? value->multiArrayValue() : std::nullopt;
    if (!logits) throw Qwen3AsrError::decoderFailed("Missing logits from stateful decoder");
    if (logits->count() < vocabSize) {
        throw Qwen3AsrError::decoderFailed("The decoder gave " + std::to_string(logits->count()) + " logits where " +
                                           std::to_string(vocabSize) + " are needed");
    }
    std::vector<float> converted;
    const float* scores = nullptr;
    if (logits->isContiguous() && logits->dataType() == ml::MultiArrayDataType::float32) {
        scores = logits->data<const float>();
    } else {
        converted.resize(vocabSize);
        for (std::size_t i = 0; i < vocabSize; ++i) converted[i] = static_cast<float>(logits->value(i));
        scores = converted.data();
    }
    return static_cast<std::int32_t>(std::max_element(scores, scores + vocabSize) - scores);
}

// The byte each character of a vocabulary piece stands for: printable Latin-1 as itself, the
// other 68 byte values as U+0100 onwards in ascending order.
const std::unordered_map<char32_t, std::uint8_t>& bpeUnicodeToByte() {
    static const std::unordered_map<char32_t, std::uint8_t> table = [] {
        std::unordered_map<char32_t, std::uint8_t> map;
        char32_t next = 0x100;
        for (unsigned b = 0; b < 256; ++b) {
            const bool printable = (b >= 33 && b <= 126) || (b >= 161 && b <= 172) || (b >= 174);
            map.emplace(printable ? static_cast<char32_t>(b) : next++, static_cast<std::uint8_t>(b));
        }
        return map;
    }();
    return table;
}

}  // namespace

Qwen3AsrManager::Qwen3AsrManager(Clock clock) : clock_(clock ? std::move(clock) : Clock([] { return std::chrono::steady_clock::now(); })) {}

Qwen3AsrManager::~Qwen3AsrManager() = default;

double Qwen3AsrManager::secondsSince(TimePoint start) const {
    return std::chrono::duration<double>(clock_() - start).count();
}

void Qwen3AsrManager::loadModels(const std::filesystem::path& folder, platform::ml::ComputeUnits computeUnits) {
    auto loaded = Qwen3AsrModels::load(folder, computeUnits);
    std::lock_guard lock(mutex_);
    models_ = std::move(loaded);
    logger().info("Qwen3-ASR models (2-model pipeline) loaded successfully");
}

bool Qwen3AsrManager::hasModels() const {
    std::lock_guard lock(mutex_);
    return models_.has_value();
}

std::string Qwen3AsrManager::transcribe(std::span<const float> audioSamples, const std::optional<std::string>& language, int maxNewTokens) {
    std::lock_guard lock(mutex_);
    const auto& mel = melExtractor_.compute(audioSamples);
    if (mel.empty()) throw Qwen3AsrError::generationFailed("Audio too short to extract mel spectrogram");
    return transcribeLocked(mel, language, maxNewTokens);
}

std::string Qwen3AsrManager::transcribe(std::span<const float> audioSamples, Language language, int maxNewTokens) {
    return transcribe(audioSamples, std::optional<std::string>(Qwen3AsrConfig::englishName(language)), maxNewTokens);
}

std::string Qwen3AsrManager::transcribe(const Spectrogram& melSpectrogram, const std::optional<std::string>& language, int maxNewTokens) {
    std::lock_guard lock(mutex_);
    return transcribeLocked(melSpectrogram, language, maxNewTokens);
}

std::string Qwen3AsrManager::transcribeLocked(const Spectrogram& melSpectrogram, const std::optional<std::string>& language,
                                              int maxNewTokens) {
    if (!models_) throw Qwen3AsrError::generationFailed("Models not loaded");
    if (maxNewTokens < 1) throw Qwen3AsrError::generationFailed("maxNewTokens must be at least 1, not " + std::to_string(maxNewTokens));
    if (!melSpectrogram.empty() && melSpectrogram.size() != bands) {
        throw Qwen3AsrError::generationFailed("The spectrogram has " + std::to_string(melSpectrogram.size()) + " bands where " +
                                              std::to_string(bands) + " are needed");
    }
    const TimePoint start = clock_();
    std::optional<Language> resolved;
    if (language) {
        resolved = Qwen3AsrConfig::languageFrom(*language);
        if (!resolved) logger().error("Unknown language '" + *language + "', using automatic detection");
    }

    TimePoint stepStart = clock_();
    const auto features = encodeAudio(melSpectrogram, *models_);
    const double audioSeconds = secondsSince(stepStart);
    const auto prompt = buildPromptTokens(features.size(), resolved);

    stepStart = clock_();
    const auto embeddings = embedAndMerge(prompt, features, *models_);
    const double embedSeconds = secondsSince(stepStart);

    stepStart = clock_();
    const auto ids = generate(embeddings, prompt.size(), maxNewTokens, *models_);
    const double generateSeconds = secondsSince(stepStart);

    auto text = decodeTokens(ids, models_->vocabulary);
    using platform::text::formatFixed;
    logger().debug("Timing: audio=" + formatFixed(audioSeconds, 2) + "s embed=" + formatFixed(embedSeconds, 2) +
                   "s gen=" + formatFixed(generateSeconds, 2) + "s total=" + formatFixed(secondsSince(start), 2) +
                   "s prompt=" + std::to_string(prompt.size()) + " decoded=" + std::to_string(ids.size()));
    return text;
}

std::vector<std::vector<float>> Qwen3AsrManager::encodeAudio(const Spectrogram& melSpectrogram, const Qwen3AsrModels& models) {
    std::vector<std::vector<float>> features;
    const std::size_t frames = melSpectrogram.empty() ? 0 : melSpectrogram.front().size();
    const std::size_t rows = std::min(melSpectrogram.size(), bands);
    for (std::size_t start = 0; start < frames; start += window) {
        const std::size_t n = std::min(frames, start + window) - start;
        auto input = ml::MultiArray({1, bands, window}, ml::MultiArrayDataType::float32);
        float* destination = input.data<float>();
        for (std::size_t b = 0; b < rows; ++b) {
            const auto& band = melSpectrogram[b];
            if (start < band.size())
                std::copy_n(band.begin() + static_cast<std::ptrdiff_t>(start), std::min(n, band.size() - start), destination + b * window);
        }
        const auto output = models.audioEncoder->predict(ml::DictionaryFeatureProvider({{"mel_input", input}}));
        const auto value = output.featureValue("audio_features");
        const auto audio = value ? value->multiArrayValue() : std::nullopt;
        if (!audio) throw Qwen3AsrError::encoderFailed("No audio_features output");

        const std::size_t kept = n == window ? static_cast<std::size_t>(Qwen3AsrConfig::outputFramesPerWindow)
                                             : (n + Qwen3AsrConfig::convDownsampleFactor - 1) / Qwen3AsrConfig::convDownsampleFactor;
        if (audio->count() < kept * featureWidth) {
            throw Qwen3AsrError::encoderFailed("audio_features holds " + std::to_string(audio->count()) + " values where " +
                                               std::to_string(kept) + " frames of " + std::to_string(featureWidth) + " are needed");
        }
        const bool direct = audio->isContiguous() && audio->dataType() == ml::MultiArrayDataType::float32;
        for (std::size_t i = 0; i < kept; ++i) {
            std::vector<float> frame(featureWidth);
            if (direct) {
                std::copy_n(audio->data<const float>() + i * featureWidth, featureWidth, frame.data());
            } else {
                for (std::size_t j = 0; j < featureWidth; ++j) frame[j] = static_cast<float>(audio->value(i * featureWidth + j));
            }
            features.push_back(std::move(frame));
        }
    }
    return features;
}

std::vector<std::int32_t> Qwen3AsrManager::buildPromptTokens(std::size_t numAudioFrames, std::optional<Language> language) {
    using namespace Qwen3AsrConfig;
    std::vector<std::int32_t> tokens{imStartTokenId, systemTokenId, newlineTokenId};
    if (language) {
        const auto task = taskTokens(*language);
        tokens.insert(tokens.end(), task.begin(), task.end());
    }
    tokens.insert(tokens.end(), {imEndTokenId, newlineTokenId, imStartTokenId, userTokenId, newlineTokenId, audioStartTokenId});
    tokens.insert(tokens.end(), numAudioFrames, audioTokenId);
    tokens.insert(tokens.end(), {audioEndTokenId, imEndTokenId, newlineTokenId, imStartTokenId, assistantTokenId, newlineTokenId});
    return tokens;
}

ml::MultiArray Qwen3AsrManager::embedAndMerge(std::span<const std::int32_t> promptTokens,
                                              const std::vector<std::vector<float>>& audioFeatures, const Qwen3AsrModels& models) {
    auto merged = ml::MultiArray({1, promptTokens.size(), hidden}, ml::MultiArrayDataType::float32);
    float* rows = merged.data<float>();
    std::size_t nextFeature = 0;
    for (std::size_t i = 0; i < promptTokens.size(); ++i) {
        float* row = rows + i * hidden;
        if (promptTokens[i] == Qwen3AsrConfig::audioTokenId && nextFeature < audioFeatures.size()) {
            const auto& feature = audioFeatures[nextFeature++];
            std::copy_n(feature.begin(), std::min(feature.size(), hidden), row);
        } else {
            models.embeddingWeights->copyEmbedding(promptTokens[i], row);
        }
    }
    return merged;
}

ml::MultiArray Qwen3AsrManager::createPrefillMask(std::size_t seqLen) {
    auto mask = ml::MultiArray({1, 1, seqLen, seqLen}, ml::MultiArrayDataType::float32);
    float* values = mask.data<float>();
    for (std::size_t i = 0; i < seqLen; ++i) std::fill(values + i * seqLen + i + 1, values + (i + 1) * seqLen, maskBlocked);
    return mask;
}

ml::MultiArray Qwen3AsrManager::createDecodeMask(std::size_t endStep) {
    return ml::MultiArray({1, 1, 1, endStep}, ml::MultiArrayDataType::float32);
}

std::vector<std::int32_t> Qwen3AsrManager::generate(const ml::MultiArray& initialEmbeddings, std::size_t promptLength, int maxNewTokens,
                                                    const Qwen3AsrModels& models) const {
    const auto state = models.decoderStateful->makeState();
    if (promptLength < 1) throw Qwen3AsrError::generationFailed("Empty prompt");
    if (maxNewTokens < 1) throw Qwen3AsrError::generationFailed("maxNewTokens must be at least 1, not " + std::to_string(maxNewTokens));
    const auto length = static_cast<std::int64_t>(promptLength);
    const std::int64_t budget = std::min<std::int64_t>(maxNewTokens, cacheCapacity - length);
    if (budget < 1) {
        throw Qwen3AsrError::generationFailed("Prompt length " + std::to_string(promptLength) + " exceeds cache capacity " +
                                              std::to_string(cacheCapacity));
    }

    const TimePoint prefillStart = clock_();
    const auto rope = rope_.computeRange(0, length);
    auto prefill = models.decoderStateful->predict(ml::DictionaryFeatureProvider({
                                                       {"hidden_states", initialEmbeddings},
                                                       {"position_cos", float32Array({1, promptLength, headDim}, rope.cos)},
                                                       {"position_sin", float32Array({1, promptLength, headDim}, rope.sin)},
                                                       {"attention_mask", createPrefillMask(promptLength)},
                                                   }),
                                                   *state);
    std::int32_t token = greedyToken(prefill);
    std::vector<std::int32_t> generated;
    if (!Qwen3AsrConfig::isEosToken(token)) generated.push_back(token);
    logger().debug("Prefill: " + platform::text::formatFixed(secondsSince(prefillStart), 3) + "s for " + std::to_string(promptLength) +
                   " tokens");
    if (generated.empty()) return generated;

    // The step's row and rotary values are refilled in place; only the growing mask is new.
    auto stepHidden = ml::MultiArray({1, 1, hidden}, ml::MultiArrayDataType::float32);
    auto stepCos = ml::MultiArray({1, 1, headDim}, ml::MultiArrayDataType::float32);
    auto stepSin = ml::MultiArray({1, 1, headDim}, ml::MultiArrayDataType::float32);
    const TimePoint loopStart = clock_();
    for (std::int64_t step = 1, position = length; step < budget; ++step, ++position) {
        models.embeddingWeights->copyEmbedding(token, stepHidden.data<float>());
        rope_.fill(position, stepCos.data<float>(), stepSin.data<float>());
        const auto output =
            models.decoderStateful->predict(ml::DictionaryFeatureProvider({
                                                {"hidden_states", stepHidden},
                                                {"position_cos", stepCos},
                                                {"position_sin", stepSin},
                                                {"attention_mask", createDecodeMask(static_cast<std::size_t>(position) + 1)},
                                            }),
                                            *state);
        token = greedyToken(output);
        if (Qwen3AsrConfig::isEosToken(token)) break;
        generated.push_back(token);
    }
    const double loopSeconds = secondsSince(loopStart);
    const double perToken = generated.empty() ? 0.0 : loopSeconds / static_cast<double>(generated.size()) * 1000.0;
    logger().debug("Decode: " + platform::text::formatFixed(loopSeconds, 3) + "s for " + std::to_string(generated.size()) + " tokens (" +
                   platform::text::formatFixed(perToken, 1) + "ms/tok)");
    return generated;
}

std::string Qwen3AsrManager::decodeTokens(std::span<const std::int32_t> ids, const Qwen3AsrModels::Vocabulary& vocabulary) {
    const auto marker = std::find(ids.begin(), ids.end(), Qwen3AsrConfig::asrTextTokenId);
    if (marker != ids.end()) ids = ids.subspan(static_cast<std::size_t>(marker - ids.begin()) + 1);
    std::string pieces;
    for (std::int32_t id : ids) {
        if (const auto found = vocabulary.find(id); found != vocabulary.end()) pieces += found->second;
    }
    std::string bytes;
    const auto& table = bpeUnicodeToByte();
    for (char32_t c : platform::text::scalars(pieces)) {
        if (const auto found = table.find(c); found != table.end()) bytes += static_cast<char>(found->second);
    }
    // Invalid sequences become U+FFFD one by one, so spaces and the rest of the text survive.
    return TextTrimming::trimmingWhitespaceAndNewlines(platform::text::isValidUtf8(bytes) ? bytes : platform::text::repairUtf8(bytes));
}

}  // namespace korvane
