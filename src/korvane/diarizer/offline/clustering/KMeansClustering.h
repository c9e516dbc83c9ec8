#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace korvane {

// Seeded k-means on unit-length embeddings, used to re-cluster to a given speaker count.
class KMeansClustering {
public:
    KMeansClustering() = delete;

    // A 64-bit linear congruential generator; every draw is its new state.
    class SeededRNG {
    public:
        explicit SeededRNG(std::uint64_t seed) : state_(seed) {}

        std::uint64_t next() {
            state_ = state_ * 6364136223846793005ULL + 1442695040888963407ULL;
            return state_;
        }
        // A draw in 0 ..< upperBound (> 0) without modulo bias (Lemire's nearly divisionless method).
        std::uint64_t next(std::uint64_t upperBound);

        std::uint64_t state() const { return state_; }

    private:
        std::uint64_t state_;
    };

    struct Result {
        std::vector<int> clusters;
        std::vector<std::vector<double>> centroids;
    };

    // Labels 0 ..< k per embedding, k = min(embedding count, numClusters), and the k centroids.
    // Without a seed the generator starts from the seed source. Degenerate input (no embeddings,
    // empty or unequal lengths, k <= 0) gives all zeros and no centroids. Never throws.
    static Result clusterWithCentroids(const std::vector<std::vector<double>>& embeddings, int numClusters, int maxIterations,
                                       std::optional<std::uint64_t> seed);

    // Where unseeded runs take their seed: by default 8 bytes of the system's random source.
    // An empty function restores the default; returns the previous source.
    using SeedSource = std::function<std::uint64_t()>;
    static SeedSource setSeedSource(SeedSource source);
    static std::uint64_t systemRandomSeed();

private:
    // Rows of one length, stored flat.
    struct Matrix {
        std::vector<double> values;
        std::size_t rows = 0;
        std::size_t columns = 0;
        const double* row(std::size_t i) const { return values.data() + i * columns; }
        double* row(std::size_t i) { return values.data() + i * columns; }
    };

    static Matrix normalizeEmbeddings(const std::vector<std::vector<double>>& embeddings, std::size_t dimension);
    static Matrix initializeCentroids(const Matrix& embeddings, std::size_t k, SeededRNG& rng);
    // Moves one empty cluster's centroid onto the embedding farthest from its own; false when no
    // cluster is empty or no embedding lies away from its centroid.
    static bool reseedEmptyCluster(const Matrix& embeddings, const std::vector<int>& assignments, Matrix& centroids);
    static std::vector<int> assignToCentroids(const Matrix& embeddings, const Matrix& centroids);
    static Matrix updateCentroids(const Matrix& embeddings, const std::vector<int>& assignments, std::size_t k, std::size_t dimension,
                                  SeededRNG& rng);
};

}  // namespace korvane
