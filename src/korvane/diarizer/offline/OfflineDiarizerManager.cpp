#include "korvane/diarizer/offline/OfflineDiarizerManager.h"

#include <atomic>
#include <cmath>
#include <exception>
#include <limits>
#include <thread>
#include <utility>

#include "korvane/Repo.h"
#include "korvane/diarizer/offline/clustering/AHCClustering.h"
#include "korvane/diarizer/offline/clustering/SpeakerCountConstraints.h"
#include "korvane/diarizer/offline/clustering/VBxClustering.h"
#include "korvane/diarizer/offline/core/OfflineDiarizationError.h"
#include "korvane/diarizer/offline/core/OfflineReconstruction.h"
#include "korvane/diarizer/offline/extraction/OfflineEmbeddingExtractor.h"
#include "korvane/diarizer/offline/extraction/PLDATransform.h"
#include "korvane/diarizer/offline/segmentation/OfflineSegmentationProcessor.h"
#include "korvane/shared/ANEMemoryOptimizer.h"
#include "korvane/shared/AudioSampleSource.h"
#include "korvane/shared/AudioSourceFactory.h"
#include "korvane/shared/FiniteAudio.h"
#include "korvane/shared/FiniteAudioSampleSource.h"
#include "korvane/shared/Model+Compat.h"
#include "korvane/shared/MultiArray+Helpers.h"
#include "korvane/shared/ZeroCopyDiarizerFeatureProvider.h"
#include "platform/concurrency/Cancellation.h"
#include "platform/concurrency/Channel.h"
#include "platform/text/NumberFormat.h"

namespace fs = std::filesystem;

namespace korvane {

namespace {

using SteadyClock = std::chrono::steady_clock;

std::string secondsText(double seconds) {
    return platform::text::shortestDescription(seconds);
}

bool isCancellation(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const platform::concurrency::CancellationError&) {
        return true;
    } catch (...) {
        return false;
    }
}

}  // namespace

struct OfflineDiarizerManager::StageResults {
    SegmentationOutput segmentation;
    double segmentationSeconds = 0;
    std::vector<TimedEmbedding> embeddings;
    double embeddingSeconds = 0;
};

OfflineDiarizerManager::OfflineDiarizerManager(OfflineDiarizerConfig config, Dependencies dependencies)
    : config_(std::move(config)), dependencies_(std::move(dependencies)) {
    if (!dependencies_.loadModels) dependencies_.loadModels = [](const fs::path& base) { return OfflineDiarizerModels::load(base); };
    if (!dependencies_.now) dependencies_.now = [] { return SteadyClock::now(); };
}

double OfflineDiarizerManager::seconds(SteadyClock::time_point since) const {
    return std::chrono::duration<double>(dependencies_.now() - since).count();
}

bool OfflineDiarizerManager::hasModels() const {
    std::lock_guard lock(mutex_);
    return models_.has_value();
}

void OfflineDiarizerManager::initialize(OfflineDiarizerModels models) {
    std::lock_guard lock(mutex_);
    installModels(std::move(models));
}

void OfflineDiarizerManager::installModels(OfflineDiarizerModels models) {
    models_ = std::move(models);
    logger_.info("Offline diarizer models initialized");
}

void OfflineDiarizerManager::prepareModels(const std::optional<fs::path>& directory, const std::optional<platform::ml::ModelConfiguration>&,
                                           bool forceRedownload) {
    std::lock_guard lock(mutex_);
    prepareModelsLocked(directory, forceRedownload);
}

void OfflineDiarizerManager::prepareModelsLocked(const std::optional<fs::path>& directory, bool forceRedownload) {
    if (!forceRedownload && models_) {
        logger_.debug("Offline diarizer models already prepared; skipping load");
        return;
    }
    const fs::path base =
        (directory ? *directory : dependencies_.defaultModelsDirectory.value_or(OfflineDiarizerModels::defaultModelsDirectory()))
            .lexically_normal();
    const auto purge = [&](const char* warning) {
        try {
            purgeDiarizerRepo(base);
        } catch (const std::exception& error) {
            logger_.warning(warning + platform::describe(error));
        }
    };
    if (forceRedownload) purge("Failed to purge diarizer cache during forced reload: ");

    try {
        auto models = dependencies_.loadModels(base);
        installModels(models);
        prewarmModelsIfNeeded(models);
        logger_.info("Offline diarizer models loaded from " + base.string());
        return;
    } catch (const std::exception& error) {
        logger_.error("Initial offline diarizer model load failed: " + platform::describe(error));
    }
    logger_.info("Attempting fallback download and compilation");
    purge("Failed to remove cached diarizer repo before fallback: ");
    try {
        auto models = dependencies_.loadModels(base);
        installModels(models);
        prewarmModelsIfNeeded(models);
        logger_.info("Fallback download + compile completed in " + platform::text::formatFixed(models.compilationDuration, 2) + "s at " +
                     base.string());
    } catch (const std::exception& error) {
        logger_.error("Fallback offline diarizer model load failed: " + platform::describe(error));
        throw;
    }
}

void OfflineDiarizerManager::purgeDiarizerRepo(const fs::path& base) const {
    const fs::path repo = base / folderName(Repo::diarizer);
    std::error_code ec;
    if (!fs::exists(fs::symlink_status(repo, ec))) return;
    fs::remove_all(repo, ec);
    if (ec)
        throw platform::SystemError(platform::SystemError::posixDomain, ec.value(),
                                    "Could not remove \"" + repo.string() + "\": " + ec.message(), repo);
}

std::size_t OfflineDiarizerManager::warmupWindowSamples() const {
    const double samples = config_.segmentation.windowDurationSeconds * config_.segmentation.sampleRate;
    // An unvalidated configuration can ask for any window; warm-up is skipped for unusable ones.
    if (!(samples >= 1) || samples > double(std::numeric_limits<std::int32_t>::max())) {
        throw OfflineDiarizationError::invalidConfiguration("no warm-up window of " + secondsText(samples) + " samples");
    }
    return static_cast<std::size_t>(samples);
}

void OfflineDiarizerManager::prewarmModelsIfNeeded(const OfflineDiarizerModels& models) const {
    auto start = dependencies_.now();
    try {
        prewarmSegmentationModel(*models.segmentationModel);
        logger_.debug("Segmentation model prewarmed in " + platform::text::formatFixed(seconds(start), 3) + "s");
    } catch (const std::exception& error) {
        logger_.debug("Segmentation prewarm skipped: " + platform::describe(error));
    }
    start = dependencies_.now();
    try {
        prewarmEmbeddingStack(models);
        logger_.debug("Embedding stack prewarmed in " + platform::text::formatFixed(seconds(start), 3) + "s");
    } catch (const std::exception& error) {
        logger_.debug("Embedding prewarm skipped: " + platform::describe(error));
    }
}

void OfflineDiarizerManager::prewarmSegmentationModel(const platform::ml::Model& model) const {
    const auto input = ANEMemoryOptimizer().createAlignedArray({1, 1, warmupWindowSamples()}, platform::ml::MultiArrayDataType::float32);
    zeroElements(input);
    ZeroCopyDiarizerFeatureProvider provider({{"audio", input}});
    prefetchToNeuralEngine(input);
    compatPrediction(model, provider, platform::ml::PredictionOptions{});
}

void OfflineDiarizerManager::prewarmEmbeddingStack(const OfflineDiarizerModels& models) const {
    const std::size_t window = warmupWindowSamples();
    const OfflineEmbeddingExtractor extractor(models.fbankModel, models.embeddingModel, PLDATransform(models.pldaRhoModel, models.pldaPsi),
                                              config_);
    SegmentationOutput silence;
    silence.logProbs = {{{0.0f}}};
    silence.speakerWeights = {{{1.0f}}};
    silence.numChunks = silence.numFrames = silence.numSpeakers = 1;
    silence.chunkOffsets = {0.0};
    silence.frameDuration = std::max(config_.segmentation.windowDurationSeconds, 0.001);
    extractor.extractEmbeddings(std::vector<float>(window, 0.0f), silence);
}

DiarizationResult OfflineDiarizerManager::process(std::vector<float> audio, const ProgressCallback& progressCallback,
                                                  std::stop_token stop) {
    requireFiniteAudio(audio);
    const ArrayAudioSampleSource source(std::move(audio));
    return diarize(source, 0, progressCallback, std::move(stop));
}

DiarizationResult OfflineDiarizerManager::process(const fs::path& file, const ProgressCallback& progressCallback, std::stop_token stop) {
    auto converted = AudioSourceFactory().makeDiskBackedSource(file, config_.segmentation.sampleRate);
    try {
        auto result = diarize(converted.source, converted.loadDuration, progressCallback, std::move(stop));
        converted.source.cleanup();
        return result;
    } catch (...) {
        converted.source.cleanup();
        throw;
    }
}

OfflineDiarizerManager::StageResults OfflineDiarizerManager::runStages(const OfflineDiarizerModels& models,
                                                                       const AudioSampleSource& audioSource,
                                                                       const ProgressCallback& progressCallback,
                                                                       std::stop_token stop) const {
    const std::int64_t step = config_.samplesPerStep();
    const std::int64_t count = audioSource.sampleCount();
    const int estimatedChunks =
        static_cast<int>(std::clamp<std::int64_t>(count / step + (count % step > 0 ? 1 : 0), 1, std::numeric_limits<int>::max()));

    platform::concurrency::Channel<SegmentationChunk> stream;
    // The first failure, or the caller's stop, stops both stages at once.
    std::stop_source stages;
    std::stop_callback forward(stop, [&stages] { stages.request_stop(); });
    StageResults results;
    std::exception_ptr segmentationError, embeddingError;
    std::atomic<bool> embeddingFailedFirst = false;

    std::jthread segmenter([&] {
        try {
            const auto start = dependencies_.now();
            results.segmentation = OfflineSegmentationProcessor().process(
                audioSource, *models.segmentationModel, config_,
                [&](const SegmentationChunk& chunk) {
                    if (progressCallback) progressCallback(chunk.chunkIndex + 1, estimatedChunks);
                    return stream.send(chunk) ? SegmentationChunkContinuation::proceed : SegmentationChunkContinuation::stop;
                },
                stages.get_token());
            results.segmentationSeconds = seconds(start);
            stream.finish();
        } catch (...) {
            segmentationError = std::current_exception();
            stream.fail(segmentationError);
            stages.request_stop();
        }
    });
    std::jthread embedder([&] {
        try {
            const OfflineEmbeddingExtractor extractor(models.fbankModel, models.embeddingModel,
                                                      PLDATransform(models.pldaRhoModel, models.pldaPsi), config_);
            const auto start = dependencies_.now();
            results.embeddings = extractor.extractEmbeddings(audioSource, stream, stages.get_token());
            results.embeddingSeconds = seconds(start);
        } catch (...) {
            embeddingError = std::current_exception();
            if (!stages.stop_requested()) embeddingFailedFirst = true;
            stream.fail(embeddingError);
            stages.request_stop();
        }
    });
    segmenter.join();
    embedder.join();

    // Segmentation's own failure wins; its cancellation only counts when the embedding stage did
    // not cause it.
    if (segmentationError && !(embeddingFailedFirst && isCancellation(segmentationError))) std::rethrow_exception(segmentationError);
    if (embeddingError) std::rethrow_exception(embeddingError);
    return results;
}

DiarizationResult OfflineDiarizerManager::process(const AudioSampleSource& audioSource, double audioLoadingSeconds,
                                                  const ProgressCallback& progressCallback, std::stop_token stop) {
    // Checked as the stages read it: segmentation takes the windows in order, so the first bad
    // sample is the one found, and a recording on disk is not read an extra time.
    const FiniteAudioSampleSource checked(audioSource);
    return diarize(checked, audioLoadingSeconds, progressCallback, std::move(stop));
}

DiarizationResult OfflineDiarizerManager::diarize(const AudioSampleSource& audioSource, double audioLoadingSeconds,
                                                  const ProgressCallback& progressCallback, std::stop_token stop) {
    std::lock_guard lock(mutex_);
    config_.validate();
    if (!models_) prepareModelsLocked(std::nullopt, false);
    if (!models_) throw OfflineDiarizationError::modelNotLoaded("offline-diarizer");
    const OfflineDiarizerModels models = *models_;
    // A set handed to initialize() may lack a model that a load never leaves out.
    const std::pair<const char*, const platform::ml::Model*> bundles[] = {{"Segmentation", models.segmentationModel.get()},
                                                                          {"FBank", models.fbankModel.get()},
                                                                          {"Embedding", models.embeddingModel.get()},
                                                                          {"PldaRho", models.pldaRhoModel.get()}};
    for (const auto& [name, model] : bundles)
        if (!model) throw OfflineDiarizationError::modelNotLoaded(name);

    const auto processingStart = dependencies_.now();
    auto stages = runStages(models, audioSource, progressCallback, stop);
    auto& embeddings = stages.embeddings;
    logger_.debug("Segmentation completed in " + secondsText(stages.segmentationSeconds) + "s (async)");
    logger_.debug("Embedding extraction produced " + std::to_string(embeddings.size()) + " vectors in " +
                  secondsText(stages.embeddingSeconds) + "s (async)");
    const PLDATransform plda(models.pldaRhoModel, models.pldaPsi);
    if (embeddings.empty()) throw OfflineDiarizationError::noSpeechDetected();

    // Clustering.
    std::vector<std::vector<double>> features, rhoFeatures;
    features.reserve(embeddings.size());
    rhoFeatures.reserve(embeddings.size());
    for (const auto& e : embeddings) {
        features.emplace_back(e.embedding256.begin(), e.embedding256.end());
        rhoFeatures.push_back(e.rho128);
    }
    const auto clusteringStart = dependencies_.now();
    const auto training = selectTrainingEmbeddings(embeddings);
    std::vector<std::vector<double>> trainingEmbeddings, trainingRho;
    for (std::size_t i : training) {
        trainingEmbeddings.push_back(features[i]);
        trainingRho.push_back(rhoFeatures[i]);
    }
    logger_.debug("Clustering will use " + std::to_string(training.size()) + "/" + std::to_string(embeddings.size()) +
                  " embeddings (NaN filtered)");
    std::vector<int> labels;
    if (trainingEmbeddings.size() >= 2) {
        labels = AHCClustering().cluster(trainingEmbeddings, config_.clustering.threshold);
    } else if (trainingEmbeddings.size() == 1) {
        labels = {0};
    }
    VBxOutput vbx;
    if (trainingRho.empty() || labels.empty()) {
        vbx.hardClusters = {labels};
        vbx.numClusters = labels.empty() ? 0 : *std::max_element(labels.begin(), labels.end()) + 1;
    } else {
        std::optional<SpeakerCountConstraints> constraints;
        const auto& c = config_.clustering;
        if (c.numSpeakers || c.minSpeakers || c.maxSpeakers) {
            constraints =
                SpeakerCountConstraints::resolve(static_cast<int>(trainingEmbeddings.size()), c.numSpeakers, c.minSpeakers, c.maxSpeakers);
        }
        vbx = VBxClustering(config_, plda).refineWithConstraints(trainingRho, trainingEmbeddings, labels, constraints);
    }
    auto centroids = computeCentroids(trainingEmbeddings, vbx, labels).first;
    if (centroids.empty()) centroids = computeFallbackCentroids(features);
    const auto assignments = assignEmbeddings(features, centroids);
    const auto chunkAssignments = buildChunkAssignments(stages.segmentation, embeddings, assignments, static_cast<int>(centroids.size()));
    const double clusteringSeconds = seconds(clusteringStart);
    if (assignments.empty()) {
        logger_.debug("Clustering completed in " + secondsText(clusteringSeconds) + "s with no assignments");
    } else {
        std::map<int, int> histogram;
        for (int a : assignments) ++histogram[a];
        std::string text;
        for (const auto& [index, n] : histogram) text += (text.empty() ? "" : ", ") + std::to_string(index) + ": " + std::to_string(n);
        logger_.debug("Clustering completed in " + secondsText(clusteringSeconds) + "s with " + std::to_string(centroids.size()) +
                      " centroids (assignment histogram: [" + text + "])");
    }

    const OfflineReconstruction reconstruction{config_, AppLogger("OfflineReconstruction")};
    DiarizationResult result;
    result.segments = reconstruction.buildSegments(stages.segmentation, chunkAssignments, centroids);
    result.speakerDatabase = reconstruction.buildSpeakerDatabase(result.segments);
    if (config_.export_.embeddingsPath) exportEmbeddings(embeddings, assignments, *config_.export_.embeddingsPath);

    const double processing = seconds(processingStart);
    const double postProcessing = std::max(0.0, processing - stages.segmentationSeconds - stages.embeddingSeconds - clusteringSeconds);
    result.timings = PipelineTimings(models.compilationDuration, audioLoadingSeconds, stages.segmentationSeconds, stages.embeddingSeconds,
                                     clusteringSeconds, postProcessing);
    return result;
}

}  // namespace korvane
