#include "korvane/diarizer/offline/clustering/KMeansClustering.h"

#include <cblas.h>
#include <sys/random.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <limits>
#include <mutex>
#include <numeric>
#include <random>
#include <string>

#include "korvane/diarizer/offline/core/DiarizationSignposter.h"
#include "korvane/shared/AppLogger.h"
#include "platform/dsp/SquaredDistance.h"

namespace korvane {

namespace {

const AppLogger& logger() {
    static const AppLogger shared("KMeansClustering");
    return shared;
}

const platform::log::Signposter& signposter() {
    static const platform::log::Signposter shared = diarizationSignposter();
    return shared;
}

std::mutex seedSourceMutex;
KMeansClustering::SeedSource seedSource;

std::uint64_t drawSeed() {
    KMeansClustering::SeedSource source;
    {
        std::lock_guard lock(seedSourceMutex);
        source = seedSource;
    }
    return source ? source() : KMeansClustering::systemRandomSeed();
}

// Iterations after which every further one is reported as slow.
constexpr int slowConvergenceIteration = 81;

}  // namespace

std::uint64_t KMeansClustering::SeededRNG::next(std::uint64_t upperBound) {
    unsigned __int128 product = static_cast<unsigned __int128>(next()) * upperBound;
    auto low = static_cast<std::uint64_t>(product);
    if (low < upperBound) {
        const std::uint64_t threshold = (0 - upperBound) % upperBound;
        while (low < threshold) {
            product = static_cast<unsigned __int128>(next()) * upperBound;
            low = static_cast<std::uint64_t>(product);
        }
    }
    return static_cast<std::uint64_t>(product >> 64);
}

KMeansClustering::SeedSource KMeansClustering::setSeedSource(SeedSource source) {
    std::lock_guard lock(seedSourceMutex);
    std::swap(seedSource, source);
    return source;
}

std::uint64_t KMeansClustering::systemRandomSeed() {
    std::uint64_t seed = 0;
    auto* bytes = reinterpret_cast<unsigned char*>(&seed);
    std::size_t filled = 0;
    while (filled < sizeof seed) {
        const ssize_t got = getrandom(bytes + filled, sizeof seed - filled, 0);
        if (got > 0) {
            filled += static_cast<std::size_t>(got);
        } else if (got < 0 && errno != EINTR) {
            logger().error(std::string("The system's random source failed (") + std::strerror(errno) +
                           "); seeding from std::random_device");
            std::random_device device;
            return (static_cast<std::uint64_t>(device()) << 32) ^ device();
        }
    }
    return seed;
}

KMeansClustering::Result KMeansClustering::clusterWithCentroids(const std::vector<std::vector<double>>& embeddings, int numClusters,
                                                                int maxIterations, std::optional<std::uint64_t> seed) {
    const auto interval = signposter().beginInterval("KMeans Clustering");
    const std::size_t n = embeddings.size();
    if (n == 0) return {};
    const std::size_t dimension = embeddings[0].size();
    const auto k = static_cast<std::size_t>(std::max(0, numClusters));
    if (dimension == 0 || std::min(n, k) == 0) return {std::vector<int>(n, 0), {}};
    if (k >= n) {
        std::vector<int> own(n);
        std::iota(own.begin(), own.end(), 0);
        return {std::move(own), embeddings};
    }
    for (const auto& embedding : embeddings) {
        if (embedding.size() != dimension) {
            logger().error("Embeddings differ in length (" + std::to_string(embedding.size()) + " and " + std::to_string(dimension) +
                           "); every embedding goes to cluster 0");
            return {std::vector<int>(n, 0), {}};
        }
    }

    SeededRNG rng(seed ? *seed : drawSeed());
    const Matrix normalized = normalizeEmbeddings(embeddings, dimension);
    Matrix centroids = initializeCentroids(normalized, k, rng);
    std::vector<int> assignments(n, 0);
    // A negative limit counts as none: the loop would otherwise only stop on convergence. The
    // first assignment is always taken, so a start whose every embedding is nearest centroid 0
    // cannot pass for convergence; nor can one that leaves a cluster empty while some embedding
    // lies away from its centroid.
    for (int i = 0; i < maxIterations; ++i) {
        std::vector<int> next = assignToCentroids(normalized, centroids);
        if (i > 0 && next == assignments) {
            if (!reseedEmptyCluster(normalized, assignments, centroids)) break;
            continue;
        }
        assignments = std::move(next);
        centroids = updateCentroids(normalized, assignments, k, dimension, rng);
        if (i >= slowConvergenceIteration) logger().warning("K-Means slow convergence at iteration " + std::to_string(i + 1));
    }

    Result result{std::move(assignments), std::vector<std::vector<double>>(k)};
    for (std::size_t c = 0; c < k; ++c) result.centroids[c].assign(centroids.row(c), centroids.row(c) + dimension);
    return result;
}

KMeansClustering::Matrix KMeansClustering::normalizeEmbeddings(const std::vector<std::vector<double>>& embeddings, std::size_t dimension) {
    Matrix result{std::vector<double>(embeddings.size() * dimension), embeddings.size(), dimension};
    const int d = static_cast<int>(dimension);
    for (std::size_t i = 0; i < embeddings.size(); ++i) {
        double* row = result.row(i);
        std::copy_n(embeddings[i].data(), dimension, row);
        const double norm = std::sqrt(cblas_ddot(d, row, 1, row, 1));
        // Multiplied element by element: an infinite norm must turn infinities into NaN, which a
        // scaling routine special-casing a factor of 0 would not.
        if (norm > 1e-10) {
            const double scale = 1.0 / norm;
            for (std::size_t j = 0; j < dimension; ++j) row[j] *= scale;
        }
    }
    return result;
}

KMeansClustering::Matrix KMeansClustering::initializeCentroids(const Matrix& embeddings, std::size_t k, SeededRNG& rng) {
    const std::size_t n = embeddings.rows, dimension = embeddings.columns;
    std::vector<std::size_t> order(n);
    std::iota(order.begin(), order.end(), 0);
    for (std::size_t i = 0; i + 1 < n; ++i) std::swap(order[i], order[i + rng.next(n - i)]);
    // The first k distinct rows in the shuffled order: two equal centroids would split nothing.
    // Only when fewer rows differ do the rest repeat the shuffle's first rows.
    std::vector<std::size_t> chosen;
    for (std::size_t i = 0; i < n && chosen.size() < k; ++i) {
        const double* row = embeddings.row(order[i]);
        const bool repeats = std::any_of(chosen.begin(), chosen.end(),
                                         [&](std::size_t other) { return std::equal(row, row + dimension, embeddings.row(other)); });
        if (!repeats) chosen.push_back(order[i]);
    }
    for (std::size_t i = 0; chosen.size() < k; ++i) chosen.push_back(order[i]);
    Matrix centroids{std::vector<double>(k * dimension), k, dimension};
    for (std::size_t c = 0; c < k; ++c) std::copy_n(embeddings.row(chosen[c]), dimension, centroids.row(c));
    return centroids;
}

bool KMeansClustering::reseedEmptyCluster(const Matrix& embeddings, const std::vector<int>& assignments, Matrix& centroids) {
    const std::size_t k = centroids.rows, dimension = embeddings.columns;
    std::vector<std::size_t> counts(k, 0);
    for (int c : assignments) ++counts[static_cast<std::size_t>(c)];
    const auto empty = std::find(counts.begin(), counts.end(), std::size_t{0});
    if (empty == counts.end()) return false;
    // The embedding farthest from its centroid, in a cluster it does not hold alone, starts the
    // empty cluster; none when every such embedding sits on its centroid.
    double farthest = 0;
    std::optional<std::size_t> seed;
    for (std::size_t i = 0; i < embeddings.rows; ++i) {
        const auto c = static_cast<std::size_t>(assignments[i]);
        if (counts[c] < 2) continue;
        double distance = 0;
        for (std::size_t j = 0; j < dimension; ++j) {
            const double difference = embeddings.row(i)[j] - centroids.row(c)[j];
            distance += difference * difference;
        }
        if (distance > farthest) {
            farthest = distance;
            seed = i;
        }
    }
    if (!seed) return false;
    std::copy_n(embeddings.row(*seed), dimension, centroids.row(static_cast<std::size_t>(empty - counts.begin())));
    return true;
}

std::vector<int> KMeansClustering::assignToCentroids(const Matrix& embeddings, const Matrix& centroids) {
    constexpr std::size_t lanes = platform::dsp::distancePanelLanes;
    const std::size_t dimension = embeddings.columns;
    const std::size_t panelCount = (centroids.rows + lanes - 1) / lanes;
    std::vector<double> panels(panelCount * lanes * dimension, 0.0);
    for (std::size_t c = 0; c < centroids.rows; ++c) {
        double* lane = panels.data() + c / lanes * lanes * dimension + c % lanes;
        for (std::size_t j = 0; j < dimension; ++j) lane[j * lanes] = centroids.row(c)[j];
    }
    const std::size_t stride = panelCount * lanes;
    std::vector<double> distances(embeddings.rows * stride);
    platform::dsp::squaredDistancesToPanels(embeddings.values.data(), dimension, embeddings.rows, panels.data(), panelCount, dimension,
                                            distances.data(), stride);
    std::vector<int> assignments(embeddings.rows);
    for (std::size_t i = 0; i < embeddings.rows; ++i) {
        // Starting from the largest finite distance, an embedding whose every distance is NaN or
        // infinite goes to centroid 0.
        double best = std::numeric_limits<double>::max();
        int closest = 0;
        for (std::size_t c = 0; c < centroids.rows; ++c) {
            const double d = distances[i * stride + c];
            if (d < best) {
                best = d;
                closest = static_cast<int>(c);
            }
        }
        assignments[i] = closest;
    }
    return assignments;
}

KMeansClustering::Matrix KMeansClustering::updateCentroids(const Matrix& embeddings, const std::vector<int>& assignments, std::size_t k,
                                                           std::size_t dimension, SeededRNG& rng) {
    const int d = static_cast<int>(dimension);
    Matrix centroids{std::vector<double>(k * dimension, 0.0), k, dimension};
    std::vector<std::size_t> counts(k, 0);
    for (std::size_t i = 0; i < embeddings.rows; ++i) {
        const auto c = static_cast<std::size_t>(assignments[i]);
        cblas_daxpy(d, 1.0, embeddings.row(i), 1, centroids.row(c), 1);
        ++counts[c];
    }
    for (std::size_t c = 0; c < k; ++c) {
        if (counts[c] > 0) {
            cblas_dscal(d, 1.0 / static_cast<double>(counts[c]), centroids.row(c), 1);
        } else {
            std::copy_n(embeddings.row(rng.next(embeddings.rows)), dimension, centroids.row(c));
        }
    }
    return centroids;
}

}  // namespace korvane
