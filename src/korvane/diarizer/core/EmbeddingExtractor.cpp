#include "korvane/diarizer/core/EmbeddingExtractor.h"

#include <algorithm>
#include <stdexcept>

#include "korvane/diarizer/core/DiarizerError.h"
#include "korvane/shared/MultiArray+Helpers.h"
#include "korvane/shared/ZeroCopyDiarizerFeatureProvider.h"
#include "platform/ml/Model.h"

namespace korvane {

using platform::ml::MultiArray;
using platform::ml::MultiArrayDataType;

namespace {

constexpr std::size_t rows = 3;

// Repeats the first `filled` values of `row` until `length` are filled.
void tile(float* row, std::size_t filled, std::size_t length) {
    while (filled >= 1 && filled < length) {
        const std::size_t n = std::min(length - filled, filled);
        std::copy_n(row, n, row + filled);
        filled += n;
    }
}

}  // namespace

EmbeddingExtractor::EmbeddingExtractor(std::shared_ptr<const platform::ml::Model> embeddingModel)
    : wespeakerModel_(std::move(embeddingModel)), logger_("EmbeddingExtractor") {
    logger_.info("EmbeddingExtractor ready with ANE memory optimizer");
}

void EmbeddingExtractor::fillWaveformBuffer(std::span<const float> audio, float* buffer, std::size_t bufferSize) {
    const std::size_t n = std::min(bufferSize, audio.size());
    std::copy_n(audio.begin(), n, buffer);
    tile(buffer, n, std::min(windowSamples, bufferSize));
}

std::vector<std::vector<float>> EmbeddingExtractor::getEmbeddings(std::span<const float> audio,
                                                                  const std::vector<std::vector<float>>& masks,
                                                                  float minActivityThreshold) const {
    if (masks.empty()) return {};
    const std::size_t frames = masks.front().size();
    for (const auto& mask : masks) {
        if (mask.size() != frames) throw std::invalid_argument("EmbeddingExtractor: masks of unequal length");
    }
    MultiArray waveform = memoryOptimizer_.createAlignedArray({rows, windowSamples}, MultiArrayDataType::float32);
    MultiArray maskBuffer = memoryOptimizer_.createAlignedArray({rows, frames}, MultiArrayDataType::float32);
    fillWaveformBuffer(audio, waveform.data<float>(), waveform.count());

    // The mask frames that cover real audio: the frame count scaled by the audio's share of the
    // window, rounded half up. Audio of a window or more covers every frame.
    const std::size_t covered =
        audio.size() >= windowSamples
            ? frames
            : std::min<std::size_t>(frames, (static_cast<std::uint64_t>(frames) * audio.size() + windowSamples / 2) / windowSamples);

    std::vector<std::vector<float>> embeddings;
    embeddings.reserve(masks.size());
    for (const auto& mask : masks) {
        float activity = 0;
        for (float value : mask) activity += value;
        if (minActivityThreshold > activity) {
            embeddings.emplace_back(embeddingLength, 0.0f);
            continue;
        }
        float* row = maskBuffer.data<float>();
        std::fill_n(row, maskBuffer.count(), 0.0f);
        std::copy_n(mask.begin(), covered, row);
        tile(row, covered, frames);

        ZeroCopyDiarizerFeatureProvider input({{"waveform", waveform}, {"mask", maskBuffer}});
        prefetchToNeuralEngine(waveform);
        prefetchToNeuralEngine(maskBuffer);
        auto output = wespeakerModel_->predict(input);
        auto value = output.featureValue("embedding");
        auto array = value ? value->multiArrayValue() : std::nullopt;
        // Zeros here would make the speaker vanish from a run that reports success.
        if (!array || array->count() < embeddingLength) {
            logger_.error("Embedding model returned no usable embedding");
            throw DiarizerError::embeddingExtractionFailed();
        }
        embeddings.push_back(extractEmbeddingOptimized(*array, 0));
    }
    return embeddings;
}

std::vector<float> EmbeddingExtractor::extractEmbeddingOptimized(const MultiArray& output, std::size_t speakerIndex) const {
    std::vector<float> embedding(embeddingLength);
    const std::size_t offset = speakerIndex * embeddingLength;
    if (output.dataType() == MultiArrayDataType::float32 && output.isContiguous()) {
        try {
            MultiArray view = memoryOptimizer_.createZeroCopyView(output, {1, embeddingLength}, offset);
            std::copy_n(view.data<float>(), embeddingLength, embedding.begin());
            return embedding;
        } catch (const DiarizerError& error) {
            logger_.debug("Embedding view unavailable, copying directly: " + error.description());
        }
    }
    for (std::size_t i = 0; i < embeddingLength; ++i) embedding[i] = static_cast<float>(output.value(offset + i));
    return embedding;
}

}  // namespace korvane
