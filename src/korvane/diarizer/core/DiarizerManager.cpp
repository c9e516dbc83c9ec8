#include "korvane/diarizer/core/DiarizerManager.h"

#include <algorithm>
#include <cmath>

#include "korvane/diarizer/core/DiarizerError.h"
#include "korvane/shared/FiniteAudio.h"
#include "platform/dsp/Reduction.h"
#include "platform/ml/Model.h"
#include "platform/text/NumberFormat.h"

namespace korvane {

namespace {

constexpr float overlapFrameLimit = 2.0f;
constexpr float activeThreshold = 0.3f;
constexpr float overlappedActiveThreshold = 0.15f;
constexpr float wholeRecordingMinActivity = 10.0f;

SpeakerManager databaseFor(const DiarizerConfig& config) {
    return SpeakerManager(1.2f * config.clusteringThreshold, 0.8f * config.clusteringThreshold, config.minSpeechDuration,
                          config.minEmbeddingUpdateDuration);
}

std::string describe(float value) {
    return platform::text::shortestDescription(value);
}

}  // namespace

DiarizerManager::DiarizerManager(DiarizerConfig config, Clock clock)
    : logger_("Diarizer"),
      config_(config),
      clock_(clock ? std::move(clock) : Clock([] { return std::chrono::steady_clock::now(); })),
      speakerManager_(databaseFor(config)) {}

std::shared_ptr<const platform::ml::Model> DiarizerManager::segmentationModel() const {
    return models_ ? models_->segmentationModel : nullptr;
}

void DiarizerManager::initialize(DiarizerModels models) {
    logger_.info("Initializing diarization system");
    embeddingExtractor_ = std::make_shared<EmbeddingExtractor>(models.embeddingModel);
    logger_.info("EmbeddingExtractor initialized with embedding model");
    models_ = std::move(models);
}

void DiarizerManager::cleanup() {
    models_.reset();
    logger_.info("Diarization resources cleaned up");
}

void DiarizerManager::initializeKnownSpeakers(const std::vector<Speaker>& speakers) {
    speakerManager_.initializeKnownSpeakers(speakers, SpeakerInitializationMode::skip, true);
}

double DiarizerManager::secondsSince(std::chrono::steady_clock::time_point start) const {
    return std::chrono::duration<double>(clock_() - start).count();
}

DiarizationResult DiarizerManager::performCompleteDiarization(std::span<const float> samples, std::int64_t sampleRate, double atTime) {
    requireFiniteAudio(samples);
    if (!isAvailable()) throw DiarizerError::notInitialized();
    const DiarizerModels& models = *models_;
    // Nothing resamples: at another rate the chunk sizes, times and model input would all be wrong.
    if (sampleRate != 16000) {
        throw DiarizerError::processingFailed("sampleRate " + std::to_string(sampleRate) + " is not supported; the audio must be 16000 Hz");
    }
    if (!std::isfinite(config_.chunkDuration) || !std::isfinite(config_.chunkOverlap)) {
        throw DiarizerError::processingFailed("chunkDuration and chunkOverlap must be finite");
    }
    const double chunkSeconds = std::round(config_.chunkDuration);
    const double overlapSeconds = std::round(config_.chunkOverlap);
    // The model hears 10 s; the rest of a longer chunk would go unheard.
    if (chunkSeconds > 10) {
        throw DiarizerError::processingFailed("chunkDuration " + describe(config_.chunkDuration) +
                                              " is longer than the model's 10 s window");
    }
    const double rate = static_cast<double>(sampleRate);
    const double stepSamples = (chunkSeconds - overlapSeconds) * rate;
    if (stepSamples == 0) {
        throw DiarizerError::processingFailed("chunkOverlap " + describe(config_.chunkOverlap) + " with chunkDuration " +
                                              describe(config_.chunkDuration) + " leaves a chunk step of zero samples");
    }
    std::vector<TimedSpeakerSegment> segments;
    ChunkTimings sums;
    if (stepSamples > 0) {
        if (chunkSeconds < 0) {
            throw DiarizerError::processingFailed("chunkDuration " + describe(config_.chunkDuration) + " gives chunks of negative length");
        }
        const auto chunkSize = static_cast<std::size_t>(chunkSeconds * rate);
        // Any step past the end gives the one chunk at 0.
        const auto step = static_cast<std::size_t>(std::min(stepSamples, static_cast<double>(samples.size()) + 1));
        std::vector<float> chunkBuffer(std::max<std::size_t>(1, chunkSize), 0.0f);
        for (std::size_t start = 0; start < samples.size(); start += step) {
            const auto chunk = samples.subspan(start, std::min(chunkSize, samples.size() - start));
            const double offset = atTime + static_cast<double>(start) / rate;
            auto result = processChunkWithSpeakerTracking(chunk, offset, models, chunkSize, chunkBuffer);
            std::move(result.segments.begin(), result.segments.end(), std::back_inserter(segments));
            sums.segmentation += result.timings.segmentation;
            sums.embedding += result.timings.embedding;
            sums.assignment += result.timings.assignment;
        }
    }
    // Chunks are concatenated as they come; there is nothing to sort or merge across them.
    const auto postStart = clock_();
    const double postProcessing = secondsSince(postStart);

    DiarizationResult result;
    result.segments = std::move(segments);
    if (!config_.debugMode) return result;
    std::map<std::string, std::vector<float>> snapshot;
    for (const auto& [id, speaker] : speakerManager_.getAllSpeakers()) snapshot.emplace(id, speaker.currentEmbedding);
    result.speakerDatabase = std::move(snapshot);
    result.timings = PipelineTimings(models.compilationDuration, 0, sums.segmentation, sums.embedding, sums.assignment, postProcessing);
    return result;
}

DiarizerManager::ChunkResult DiarizerManager::processChunkWithSpeakerTracking(std::span<const float> chunk, double chunkOffset,
                                                                              const DiarizerModels& models, std::size_t chunkSize,
                                                                              std::vector<float>& chunkBuffer) {
    ChunkResult result;
    const auto segmentationStart = clock_();
    if (chunkBuffer.size() != chunkSize) chunkBuffer.assign(chunkSize, 0.0f);
    std::fill(chunkBuffer.begin(), chunkBuffer.end(), 0.0f);
    std::copy_n(chunk.begin(), std::min(chunkSize, chunk.size()), chunkBuffer.begin());
    const std::span<const float> audio(chunkBuffer.data(), chunkSize);

    auto segmentation = segmentationProcessor_.getSegments(audio, *models.segmentationModel, modelWindowSamples);
    const Activity& activity = segmentation.segments.at(0);
    result.timings.segmentation = secondsSince(segmentationStart);
    const auto embeddingStart = clock_();

    if (!embeddingExtractor_) throw DiarizerError::notInitialized();
    const std::size_t frames = activity.size();
    const std::size_t speakers = frames ? activity.front().size() : 0;
    // Frames where speakers overlap would blur both voices; they stay out of every mask.
    std::vector<std::vector<float>> masks(speakers, std::vector<float>(frames, 0.0f));
    std::vector<float> activities(speakers, 0.0f);
    for (std::size_t f = 0; f < frames; ++f) {
        const auto& row = activity[f];
        float frameSum = 0;
        for (float value : row) frameSum += value;
        for (std::size_t s = 0; s < speakers; ++s) {
            if (frameSum < overlapFrameLimit) masks[s][f] = row[s];
        }
    }
    const auto embeddings = embeddingExtractor_->getEmbeddings(audio, masks, config_.minActiveFramesCount);
    result.timings.embedding = secondsSince(embeddingStart);
    const auto assignmentStart = clock_();

    for (std::size_t f = 0; f < frames; ++f) {
        for (std::size_t s = 0; s < speakers; ++s) activities[s] += activity[f][s];
    }
    std::vector<std::string> labels(speakers);
    for (std::size_t s = 0; s < speakers; ++s) {
        if (!(activities[s] > config_.minActiveFramesCount)) continue;
        if (s >= embeddings.size() || !audioValidation_.validateEmbedding(embeddings[s])) continue;
        const float speechDuration = activities[s] * static_cast<float>(frameStepSeconds);
        if (const Speaker* speaker = speakerManager_.assignSpeaker(embeddings[s], speechDuration)) labels[s] = speaker->id();
    }
    result.timings.assignment = secondsSince(assignmentStart);
    result.segments = createTimedSegments(activity, chunkOffset, embeddings, labels, activities);
    return result;
}

std::vector<TimedSpeakerSegment> DiarizerManager::createTimedSegments(const Activity& activity, double windowStart,
                                                                      const std::vector<std::vector<float>>& embeddings,
                                                                      const std::vector<std::string>& labels,
                                                                      const std::vector<float>& activities) const {
    std::vector<TimedSpeakerSegment> segments;
    const std::size_t frames = activity.size();
    const std::size_t speakers = frames ? activity.front().size() : 0;
    auto frameTime = [&](std::size_t frame) { return windowStart + static_cast<double>(frame) * frameStepSeconds; };
    for (std::size_t s = 0; s < speakers; ++s) {
        if (activities[s] < config_.minActiveFramesCount) continue;
        auto emit = [&](std::size_t first, std::size_t end) {
            if (labels[s].empty() || s >= embeddings.size()) return;
            const double start = frameTime(first);
            const double finish = frameTime(end);
            if (!(static_cast<float>(finish - start) >= config_.minSpeechDuration)) return;
            const auto& embedding = embeddings[s];
            const float norm = std::sqrt(platform::dsp::sumOfSquares(embedding.data(), embedding.size()));
            const float quality = (activities[s] / static_cast<float>(end - first)) * std::min(norm / 10.0f, 1.0f);
            segments.emplace_back(labels[s], embedding, static_cast<float>(start), static_cast<float>(finish), quality);
        };
        // The first frame of the run under way; `frames` while none is (an
        // optional here has gcc -O3 warn of reading it unset).
        std::size_t open = frames;
        for (std::size_t f = 0; f < frames; ++f) {
            const auto& row = activity[f];
            bool othersActive = false;
            for (std::size_t o = 0; o < speakers; ++o) othersActive |= o != s && row[o] > activeThreshold;
            const bool active = row[s] > activeThreshold || (othersActive && row[s] > overlappedActiveThreshold);
            if (active && open == frames) open = f;
            if (!active && open != frames) {
                emit(open, f);
                open = frames;
            }
        }
        if (open != frames) emit(open, frames);
    }
    std::stable_sort(segments.begin(), segments.end(),
                     [](const TimedSpeakerSegment& a, const TimedSpeakerSegment& b) { return a.startTimeSeconds < b.startTimeSeconds; });
    return segments;
}

std::vector<float> DiarizerManager::extractSpeakerEmbedding(std::span<const float> samples) {
    requireFiniteAudio(samples);
    if (!embeddingExtractor_ || !isAvailable()) throw DiarizerError::notInitialized();
    const auto* output = models_->segmentationModel->description().output("segments");
    const auto* constraint = output && output->multiArrayConstraint ? &*output->multiArrayConstraint : nullptr;
    if (!constraint || constraint->shape.size() < 2 || !constraint->shape[1]) {
        throw DiarizerError::processingFailed("Cannot determine segmentation frame count from model output shape");
    }
    const std::size_t frames = *constraint->shape[1];
    auto embeddings = embeddingExtractor_->getEmbeddings(samples, {std::vector<float>(frames, 1.0f)}, wholeRecordingMinActivity);
    if (embeddings.empty()) throw DiarizerError::embeddingExtractionFailed();
    return std::move(embeddings.front());
}

}  // namespace korvane
