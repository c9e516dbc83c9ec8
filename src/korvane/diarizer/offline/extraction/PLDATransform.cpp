#include "korvane/diarizer/offline/extraction/PLDATransform.h"

#include <cmath>
#include <cstring>
#include <string>

#include "korvane/diarizer/offline/core/OfflineDiarizationError.h"
#include "korvane/shared/ANEMemoryOptimizer.h"
#include "korvane/shared/Model+Compat.h"
#include "korvane/shared/MultiArray+Helpers.h"
#include "korvane/shared/ZeroCopyDiarizerFeatureProvider.h"
#include "platform/concurrency/Cancellation.h"
#include "platform/dsp/Conversion.h"

namespace korvane {

using platform::ml::MultiArray;
using platform::ml::MultiArrayDataType;

namespace {

const std::string embeddingFeature = "embedding";
const std::string rhoFeature = "rho";

platform::ml::DictionaryFeatureProvider predict(const platform::ml::Model& model, const MultiArray& input) {
    ZeroCopyDiarizerFeatureProvider provider({{embeddingFeature, input}});
    prefetchToNeuralEngine(input);
    return compatPrediction(model, provider, platform::ml::PredictionOptions{});
}

// The first rows × rhoDimension values of the output in logical order, widened.
std::vector<std::vector<double>> readRho(const MultiArray& rho, std::size_t rows) {
    const std::size_t needed = rows * PLDATransform::rhoDimension;
    if (rho.count() < needed) {
        throw OfflineDiarizationError::processingFailed("PldaRho rho output holds " + std::to_string(rho.count()) + " values, expected " +
                                                        std::to_string(needed));
    }
    std::vector<std::vector<double>> result(rows, std::vector<double>(PLDATransform::rhoDimension));
    const bool dense = rho.dataType() == MultiArrayDataType::float32 && rho.isContiguous();
    for (std::size_t row = 0; row < rows; ++row) {
        const std::size_t first = row * PLDATransform::rhoDimension;
        if (dense) {
            platform::dsp::widen(rho.data<float>() + first, result[row].data(), PLDATransform::rhoDimension);
        } else {
            for (std::size_t k = 0; k < PLDATransform::rhoDimension; ++k) result[row][k] = rho.value(first + k);
        }
    }
    return result;
}

}  // namespace

PLDATransform::PLDATransform(std::shared_ptr<const platform::ml::Model> pldaRhoModel, std::vector<double> psi)
    : pldaRhoModel_(std::move(pldaRhoModel)),
      psi_(std::move(psi)),
      memoryOptimizer_(std::make_shared<ANEMemoryOptimizer>()),
      logger_("OfflinePLDA") {}

std::vector<std::vector<double>> PLDATransform::transform(const std::vector<std::vector<float>>& embeddings, std::stop_token stop) const {
    if (embeddings.empty()) return {};
    for (const auto& embedding : embeddings) {
        if (embedding.size() != embeddingDimension) {
            throw OfflineDiarizationError::invalidConfiguration("Expected " + std::to_string(embeddingDimension) + "-dim embeddings, got " +
                                                                std::to_string(embedding.size()));
        }
    }
    std::vector<std::vector<double>> result;
    result.reserve(embeddings.size());
    try {
        performWarmup();
    } catch (const std::exception& error) {
        logger_.debug("PLDA warmup skipped due to error: " + platform::describe(error));
    }
    const std::span<const std::vector<float>> all(embeddings);
    for (std::size_t start = 0; start < all.size(); start += maxBatchSize) {
        platform::concurrency::throwIfCancelled(stop);
        auto rows = transformBatch(all.subspan(start, std::min(maxBatchSize, all.size() - start)));
        for (auto& row : rows) result.push_back(std::move(row));
    }
    return result;
}

std::vector<double> PLDATransform::transform(const std::vector<float>& embedding, std::stop_token stop) const {
    if (embedding.size() != embeddingDimension) {
        throw OfflineDiarizationError::invalidConfiguration("Expected " + std::to_string(embeddingDimension) + "-dim embedding, got " +
                                                            std::to_string(embedding.size()));
    }
    auto rows = transform(std::vector<std::vector<float>>{embedding}, stop);
    return rows.empty() ? std::vector<double>{} : std::move(rows.front());
}

double PLDATransform::score(const std::vector<double>& a, const std::vector<double>& b) const {
    if (a.size() != rhoDimension || b.size() != a.size()) return 0;
    double dot = 0, na = 0, nb = 0;
    for (std::size_t k = 0; k < a.size(); ++k) {
        dot += a[k] * b[k];
        na += a[k] * a[k];
        nb += b[k] * b[k];
    }
    const double denominator = std::sqrt(na) * std::sqrt(nb);
    if (denominator <= 0) return 0;
    return dot / denominator;
}

void PLDATransform::performWarmup() const {
    const MultiArray input = memoryOptimizer_->getPooledBuffer("offline_plda_warmup_embedding_" + std::to_string(embeddingDimension),
                                                               {1, embeddingDimension}, MultiArrayDataType::float32);
    zeroElements(input);
    predict(*pldaRhoModel_, input);
}

std::vector<std::vector<double>> PLDATransform::transformBatch(std::span<const std::vector<float>> embeddings) const {
    if (embeddings.empty()) return {};
    if (embeddings.size() > maxBatchSize) {
        throw OfflineDiarizationError::invalidBatchSize("PldaRho batch size must be <= " + std::to_string(maxBatchSize) + ", got " +
                                                        std::to_string(embeddings.size()));
    }
    const std::size_t rows = embeddings.size();
    const MultiArray input = memoryOptimizer_->createAlignedArray({rows, embeddingDimension}, MultiArrayDataType::float32);
    const std::size_t rowStride = input.strides()[0];
    for (std::size_t j = 0; j < rows; ++j) {
        std::memcpy(input.data<float>() + j * rowStride, embeddings[j].data(), embeddingDimension * sizeof(float));
    }
    const auto output = predict(*pldaRhoModel_, input);
    const auto rho = output.featureValue(rhoFeature);
    const auto array = rho ? rho->multiArrayValue() : std::nullopt;
    if (!array) throw OfflineDiarizationError::processingFailed("PldaRho model did not produce rho output");
    return readRho(*array, rows);
}

}  // namespace korvane
