#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <utility>
#include <vector>

#include "korvane/diarizer/core/DiarizerTypes.h"
#include "korvane/diarizer/offline/core/OfflineDiarizerConfig.h"
#include "korvane/diarizer/offline/core/OfflineDiarizerModels.h"
#include "korvane/diarizer/offline/core/SegmentationOutput.h"
#include "korvane/diarizer/offline/core/TimedEmbedding.h"
#include "korvane/diarizer/offline/core/VBxOutput.h"
#include "korvane/shared/AppLogger.h"

namespace korvane {

class AudioSampleSource;

// Who spoke when in a whole recording: segmentation and embedding extraction run side by side
// joined by a stream of windows, then the embeddings are clustered, assigned to centroids and
// rebuilt into timed speaker segments. One operation runs at a time per manager.
class OfflineDiarizerManager {
public:
    // (completed windows, estimated windows); called on the segmentation thread.
    using ProgressCallback = std::function<void(int, int)>;
    using Clock = std::function<std::chrono::steady_clock::time_point()>;
    // Loads the model set from a base folder (OfflineDiarizerModels::load unless a test gives another).
    using ModelLoader = std::function<OfflineDiarizerModels(const std::filesystem::path&)>;

    struct Dependencies {
        ModelLoader loadModels;
        Clock now;
        // Base folder when prepareModels gets none; the package's models folder by default.
        std::optional<std::filesystem::path> defaultModelsDirectory;
    };

    // The configuration is validated when audio is processed, not here.
    explicit OfflineDiarizerManager(OfflineDiarizerConfig config, Dependencies dependencies = {});

    // Installs models as they are: no warm-up.
    void initialize(OfflineDiarizerModels models);
    // Loads and warms up the models unless they are there already (or `forceRedownload`, which
    // first removes the cached repository). A failed load is retried once after removing the
    // cache; the second error is thrown. The configuration is accepted and not used.
    void prepareModels(const std::optional<std::filesystem::path>& directory = std::nullopt,
                       const std::optional<platform::ml::ModelConfiguration>& configuration = std::nullopt, bool forceRedownload = false);

    // Mono samples at the configured rate. Audio holding a NaN, an infinity or a far too large
    // sample is refused first with NonFiniteAudioError naming the first.
    DiarizationResult process(std::vector<float> audio, const ProgressCallback& progressCallback = {}, std::stop_token stop = {});
    // The source must allow concurrent reads. Throws the validation error, the model load error,
    // OfflineDiarizationError (modelNotLoaded, noSpeechDetected), the first failure of either
    // stage, the export's errors, and CancellationError when `stop` is requested. A NaN, an
    // infinity or a far too large sample is NonFiniteAudioError naming the first, found as the
    // windows are read. Never returns while a stage still runs.
    DiarizationResult process(const AudioSampleSource& audioSource, double audioLoadingSeconds,
                              const ProgressCallback& progressCallback = {}, std::stop_token stop = {});
    // Converts the file to a temporary disk-backed source at the configured rate, removed again
    // on every path. Throws AudioSourceError for a file that cannot be read and NonFiniteAudioError
    // (its index in the converted audio) for a NaN, infinite or far too large sample, found during
    // the conversion.
    DiarizationResult process(const std::filesystem::path& file, const ProgressCallback& progressCallback = {}, std::stop_token stop = {});

    const OfflineDiarizerConfig& config() const { return config_; }
    bool hasModels() const;

    // The steps around the clustering models, public for tests.
    // Indices of the embeddings whose values are all finite; every index when none is.
    static std::vector<std::size_t> selectTrainingEmbeddings(const std::vector<TimedEmbedding>& timedEmbeddings);
    using Centroids = std::pair<std::vector<std::vector<double>>, std::map<int, int>>;
    static Centroids computeCentroids(const std::vector<std::vector<double>>& trainingEmbeddings, const VBxOutput& vbxOutput,
                                      const std::vector<int>& initialClusters);
    static Centroids computeCentroidsFromClusters(const std::vector<std::vector<double>>& embeddings, const std::vector<int>& clusters);
    static std::vector<std::vector<double>> computeFallbackCentroids(const std::vector<std::vector<double>>& rows);
    // The most cosine-similar centroid of each row; ties go to the lower index.
    static std::vector<int> assignEmbeddings(const std::vector<std::vector<double>>& embeddingFeatures,
                                             const std::vector<std::vector<double>>& centroids);
    // Per window and local speaker, the centroid index of its embedding, or -2.
    static std::vector<std::vector<int>> buildChunkAssignments(const SegmentationOutput& segmentation,
                                                               const std::vector<TimedEmbedding>& timedEmbeddings,
                                                               const std::vector<int>& assignments, int clusterCount);
    // Replaces the file at `path` atomically; its folder must exist. Throws
    // OfflineDiarizationError::exportFailed for a value JSON cannot hold and platform::SystemError
    // for the file system, leaving any existing file as it was.
    void exportEmbeddings(const std::vector<TimedEmbedding>& embeddings, const std::vector<int>& assignments,
                          const std::string& path) const;

private:
    struct StageResults;

    void prepareModelsLocked(const std::optional<std::filesystem::path>& directory, bool forceRedownload);
    void installModels(OfflineDiarizerModels models);
    void purgeDiarizerRepo(const std::filesystem::path& base) const;
    void prewarmModelsIfNeeded(const OfflineDiarizerModels& models) const;
    void prewarmSegmentationModel(const platform::ml::Model& model) const;
    void prewarmEmbeddingStack(const OfflineDiarizerModels& models) const;
    std::size_t warmupWindowSamples() const;
    // The pipeline over a source whose samples are checked already, or are checked as they are read.
    DiarizationResult diarize(const AudioSampleSource& audioSource, double audioLoadingSeconds, const ProgressCallback& progressCallback,
                              std::stop_token stop);
    StageResults runStages(const OfflineDiarizerModels& models, const AudioSampleSource& audioSource,
                           const ProgressCallback& progressCallback, std::stop_token stop) const;
    double seconds(std::chrono::steady_clock::time_point since) const;

    AppLogger logger_{"OfflineDiarizer"};
    OfflineDiarizerConfig config_;
    std::optional<OfflineDiarizerModels> models_;
    Dependencies dependencies_;
    mutable std::mutex mutex_;
};

}  // namespace korvane
