#pragma once

#include <cstddef>
#include <memory>
#include <span>
#include <stop_token>
#include <vector>

#include "korvane/shared/AppLogger.h"

namespace platform::ml {
class Model;
}

namespace korvane {

class ANEMemoryOptimizer;

// Projects 256-value speaker embeddings into the 128-value PLDA space with the PldaRho model,
// at most 32 rows per prediction, and carries the PLDA between-speaker variances (psi). Copies
// share the model and the memory optimiser; calls take no lock of their own.
class PLDATransform {
public:
    static constexpr std::size_t embeddingDimension = 256;
    static constexpr std::size_t rhoDimension = 128;
    static constexpr std::size_t maxBatchSize = 32;

    PLDATransform(std::shared_ptr<const platform::ml::Model> pldaRhoModel, std::vector<double> psi);

    // psi as given, never validated.
    const std::vector<double>& phiParameters() const { return psi_; }

    // One rho vector per embedding, in order. Every length is checked before any model work;
    // then one throw-away warm-up prediction (whose failure is only logged) and the batches.
    // Throws OfflineDiarizationError, the model's and the array pool's errors, and
    // CancellationError when `stop` is requested before a batch.
    std::vector<std::vector<double>> transform(const std::vector<std::vector<float>>& embeddings, std::stop_token stop = {}) const;
    // The rho vector of one embedding (warm-up included).
    std::vector<double> transform(const std::vector<float>& embedding, std::stop_token stop = {}) const;

    // Cosine similarity of two rho vectors; 0 unless both hold rhoDimension values and neither
    // is all zero.
    double score(const std::vector<double>& a, const std::vector<double>& b) const;

private:
    void performWarmup() const;
    std::vector<std::vector<double>> transformBatch(std::span<const std::vector<float>> embeddings) const;

    std::shared_ptr<const platform::ml::Model> pldaRhoModel_;
    std::vector<double> psi_;
    std::shared_ptr<ANEMemoryOptimizer> memoryOptimizer_;
    AppLogger logger_;
};

}  // namespace korvane
