#include "korvane/asr/parakeet/tdt/ChunkProcessor.h"

#include <algorithm>
#include <cmath>
#include <deque>

#include "korvane/asr/parakeet/ASRError.h"
#include "korvane/asr/parakeet/tdt/AsrManager.h"
#include "korvane/asr/parakeet/tdt/decoder/TdtDecoderState.h"
#include "korvane/asr/parakeet/tdt/decoder/TdtHypothesis.h"
#include "korvane/shared/ASRConstants.h"
#include "korvane/shared/AudioSampleSource.h"
#include "korvane/shared/TextTrimming.h"
#include "platform/concurrency/Cancellation.h"
#include "platform/concurrency/TaskGroup.h"
#include "platform/dsp/ComputeThreads.h"

namespace korvane {

using platform::concurrency::throwIfCancelled;

namespace {

constexpr int frameSamples = ASRConstants::samplesPerEncoderFrame;
constexpr int modelWindowSamples = ASRConstants::maxModelSamples;
// The layout never comes closer than 7680 samples (6 frames) to the end of the previous window.
constexpr int startMarginSamples = 7680;
constexpr int energyHalfWindow = 1280;

// Mean of the squares, summed in single precision in sample order; 0 for no samples.
float meanSquare(std::span<const float> samples) {
    if (samples.empty()) return 0;
    float sum = 0;
    for (const float sample : samples) sum += sample * sample;
    return sum / static_cast<float>(samples.size());
}

struct Search {
    std::int64_t bestPosition = 0;
    float bestEnergy = 0;
    float median = 0;
    std::size_t count = 0;
};

}  // namespace

struct ChunkProcessor::WorkerPool {
    std::vector<AsrManager*> workers;  // slot 0 is the calling manager
    std::vector<std::unique_ptr<AsrManager>> clones;
};

std::vector<float> ChunkProcessor::readSamples(std::int64_t from, std::int64_t to) const {
    std::vector<float> samples(static_cast<std::size_t>(std::max<std::int64_t>(0, to - from)), 0.0f);
    if (!samples.empty()) sampleSource.copySamples(samples.data(), from, to - from);
    return samples;
}

ChunkProcessor::Layout ChunkProcessor::chunkLayout(bool melChunkContext, std::optional<AsrModelVersion> modelVersion) const {
    const int context = melChunkContext ? melContextSamples : 0;
    const int chunk = std::max(modelWindowSamples - context - ASRConstants::melHopSize, frameSamples) / frameSamples * frameSamples;
    const int warmup = !melChunkContext && modelVersion == AsrModelVersion::v3 ? noMelWarmupPrefixFrames * frameSamples : 0;
    return {chunk, strideSamples(chunk), context, warmup};
}

int ChunkProcessor::strideSamples(int chunkSamples) const {
    const int overlap = std::min(static_cast<int>(overlapSeconds * 16000.0), chunkSamples / 2) / frameSamples * frameSamples;
    const int stride = chunkSamples - overlap;
    if (stride <= frameSamples) return frameSamples;
    return stride / frameSamples * frameSamples;
}

std::vector<ChunkProcessor::ChunkStartDecision> ChunkProcessor::regularChunkStarts(int stride) const {
    std::vector<ChunkStartDecision> starts{{0, false}};
    for (std::int64_t start = stride; start < totalSamples; start += stride) starts.push_back({start, false});
    return starts;
}

std::vector<ChunkProcessor::ChunkStartDecision> ChunkProcessor::silenceAlignedChunkStarts(int chunkSamples, int stride,
                                                                                          bool canUseWarmupPrefix) const {
    const std::int64_t total = totalSamples;
    const std::int64_t lastFrame = (total - 1) / frameSamples;
    std::vector<float> scratch(2 * energyHalfWindow);
    const auto energyAt = [&](std::int64_t position) {
        const std::int64_t from = std::max<std::int64_t>(0, position - energyHalfWindow);
        const std::int64_t to = std::min<std::int64_t>(position + energyHalfWindow, total);
        if (to <= from) return 0.0f;
        const auto count = static_cast<std::size_t>(to - from);
        std::fill_n(scratch.begin(), count, 0.0f);
        sampleSource.copySamples(scratch.data(), from, to - from);
        return meanSquare(std::span<const float>(scratch.data(), count));
    };

    std::vector<ChunkStartDecision> starts{{0, false}};
    std::int64_t previous = 0;
    for (std::int64_t nominal = stride; nominal < total; nominal += stride) {
        const std::int64_t nominalFrame = nominal / frameSamples;
        const std::int64_t latest = previous + chunkSamples - startMarginSamples;
        const std::int64_t fallback = std::min(latest, std::max(nominalFrame * frameSamples, previous + frameSamples));
        const auto search = [&](std::int64_t halfWidth) {
            Search result;
            std::vector<float> energies;
            for (std::int64_t frame = std::max<std::int64_t>(1, nominalFrame - halfWidth); frame <= std::min(nominalFrame + halfWidth, lastFrame);
                 ++frame) {
                const std::int64_t position = frame * frameSamples;
                if (position <= previous || position > latest) continue;
                const float energy = energyAt(position);
                if (energies.empty() || energy < result.bestEnergy) {
                    result.bestEnergy = energy;
                    result.bestPosition = position;
                }
                energies.push_back(energy);
            }
            result.count = energies.size();
            if (!energies.empty()) {
                std::sort(energies.begin(), energies.end());
                result.median = energies[energies.size() / 2];
            }
            return result;
        };
        const auto quietEnough = [](const Search& found, float factor) {
            return found.median > 0 ? found.bestEnergy <= factor * found.median : found.bestEnergy <= 0;
        };

        std::int64_t chosen = fallback;
        bool warmup = false;
        const Search first = search(50);
        if (first.count > 0 && quietEnough(first, 0.05f)) {
            chosen = first.bestPosition;
            warmup = canUseWarmupPrefix && shouldUseWarmupPrefix(chosen);
            // A warm-up start early in the range is dropped when both the fallback and the end of
            // the window it would begin are loud.
            if (canUseWarmupPrefix && first.median > 0 && warmup && chosen < fallback) {
                const std::int64_t end = chosen + chunkSamples - startMarginSamples;
                if (end < total && boundaryEnergyScore(fallback, energyHalfWindow) > 0.8f * first.median &&
                    boundaryEnergyScore(end, energyHalfWindow) > 0.8f * first.median) {
                    chosen = fallback;
                    warmup = false;
                }
            }
        } else {
            const Search second = search(6);
            if (second.count > 0 && quietEnough(second, 0.35f)) chosen = second.bestPosition;
        }
        const std::int64_t start = chosen > previous ? chosen : std::min(total, previous + stride);
        starts.push_back({start, warmup});
        previous = start;
    }
    return starts;
}

bool ChunkProcessor::shouldUseWarmupPrefix(std::int64_t position) const {
    constexpr std::int64_t block = 320, span = 3200;
    constexpr float floor = 0.003f;
    float samples[block];
    for (std::int64_t offset = 0;;) {
        const std::int64_t at = position + offset;
        if (at >= totalSamples) return true;
        const std::int64_t count = std::min(block, totalSamples - at);
        std::fill_n(samples, count, 0.0f);
        sampleSource.copySamples(samples, at, count);
        if (std::sqrt(meanSquare(std::span<const float>(samples, static_cast<std::size_t>(count)))) >= floor) return true;
        offset += count;
        if (offset >= span) return false;
    }
}

float ChunkProcessor::boundaryEnergyScore(std::int64_t centre, std::int64_t halfWindowSamples) const {
    const std::int64_t from = std::max<std::int64_t>(0, centre - halfWindowSamples);
    const std::int64_t to = std::min(centre + halfWindowSamples, totalSamples);
    if (to <= from) return 0;
    return meanSquare(readSamples(from, to));
}

std::optional<ChunkProcessor::WorkerPool> ChunkProcessor::makeWorkerPool(AsrManager& manager, int count) const {
    if (count < 1) return std::nullopt;
    WorkerPool pool;
    pool.workers.push_back(&manager);
    if (count == 1) return pool;
    for (int slot = 1; slot < count; ++slot) {
        auto clone = manager.makeWorkerClone();
        if (!clone) return std::nullopt;
        pool.workers.push_back(clone.get());
        pool.clones.push_back(std::move(clone));
    }
    logger.debug("ChunkProcessor using worker pool of size " + std::to_string(pool.workers.size()));
    return pool;
}

ChunkProcessor::Tokens ChunkProcessor::windowTokens(const TdtHypothesis& hypothesis, int encoderSequenceLength) {
    if (hypothesis.ySequence.empty() || encoderSequenceLength == 0) return {};
    const std::size_t count = hypothesis.ySequence.size();
    if (hypothesis.timestamps.size() != count || hypothesis.tokenConfidences.size() != count)
        throw ASRError::processingFailed("Token, timestamp, and confidence arrays are misaligned");
    const bool haveDurations = hypothesis.tokenDurations.size() == count;
    Tokens tokens;
    tokens.reserve(count);
    for (std::size_t k = 0; k < count; ++k) {
        tokens.push_back({hypothesis.ySequence[k], hypothesis.timestamps[k], hypothesis.tokenConfidences[k],
                          haveDurations ? hypothesis.tokenDurations[k] : 0});
    }
    return tokens;
}

ASRResult ChunkProcessor::process(AsrManager& manager, TimePoint startTime, const ProgressHandler& progressHandler,
                                  std::optional<Language> language, std::stop_token stop) const {
    // The workers' predictions share the process's compute threads: more workers than the
    // budget allows would only take turns on the processors.
    const int budget = static_cast<int>(std::min<std::size_t>(platform::dsp::computeThreadBudget(), 1024));
    std::optional<WorkerPool> made = makeWorkerPool(manager, std::clamp(manager.config().parallelChunkConcurrency, 1, budget));
    if (!made) made.emplace().workers.push_back(&manager);
    const WorkerPool& pool = *made;

    const std::optional<AsrModelVersion> version = manager.modelVersion();
    const bool melChunkContext = manager.config().melChunkContext;
    const int decoderLayers = version == AsrModelVersion::tdtCtc110m ? 1 : 2;
    if (manager.config().dualDecodeArbitration && !melChunkContext && version == AsrModelVersion::v3) {
        return processWithDualDecodeArbitration(manager, {.workers = pool.workers,
                                                          .decoderLayers = decoderLayers,
                                                          .maxModelSamples = modelWindowSamples,
                                                          .modelVersion = version,
                                                          .startTime = startTime,
                                                          .progressHandler = progressHandler,
                                                          .language = language,
                                                          .stop = stop});
    }

    const Layout layout = chunkLayout(melChunkContext, version);
    const std::vector<ChunkStartDecision> starts =
        (!melChunkContext && version == AsrModelVersion::v3) || layout.warmupPrefixSamples >= 1
            ? silenceAlignedChunkStarts(layout.chunkSamples, layout.strideSamples, layout.warmupPrefixSamples > 0)
            : regularChunkStarts(layout.strideSamples);

    struct TaskResult {
        std::size_t index;
        Tokens tokens;
        std::size_t workerIndex;
    };
    std::vector<std::optional<Tokens>> results;
    std::deque<std::size_t> freeSlots;
    for (std::size_t slot = 0; slot < pool.workers.size(); ++slot) freeSlots.push_back(slot);
    std::size_t inFlight = 0;

    // Declared last so that leaving early cancels and joins the window tasks before anything
    // they use goes away.
    platform::concurrency::TaskGroup<TaskResult> group(pool.workers.size(), stop);
    const auto collectNextResult = [&] {
        TaskResult result = *group.next();
        results[result.index] = std::move(result.tokens);
        freeSlots.push_back(result.workerIndex);
        --inFlight;
    };

    std::size_t index = 0;
    ChunkStartDecision entry = starts.front();
    while (entry.start < totalSamples) {
        throwIfCancelled(stop);
        const std::int64_t start = entry.start;
        const std::int64_t prefix = index > 0 && entry.useWarmupPrefix ? std::min<std::int64_t>(start, layout.warmupPrefixSamples) : 0;
        const std::int64_t core = std::max<std::int64_t>(layout.chunkSamples - prefix, frameSamples);
        const std::int64_t unclampedEnd = start + core;
        const std::int64_t end = std::min(unclampedEnd, totalSamples);
        const std::int64_t left = prefix > 0 ? prefix : (index > 0 ? layout.melContextSamples : 0);
        std::vector<float> samples = readSamples(start - left, end);

        const std::size_t slot = freeSlots.front();
        freeSlots.pop_front();
        results.emplace_back();
        const int contextSamples = index > 0 && prefix == 0 ? layout.melContextSamples : 0;
        // The window's frame 0 lies at its first sample read, context or warm-up included, so
        // timestamps count from there.
        const std::int64_t windowStart = start - left;
        const bool isLastChunk = unclampedEnd >= totalSamples;
        const std::optional<int> emitAfter = prefix > 0 ? std::optional<int>(static_cast<int>(start / frameSamples)) : std::nullopt;
        AsrManager* worker = pool.workers[slot];
        group.add([=, samples = std::move(samples)](std::stop_token taskStop) mutable {
            TdtDecoderState state = TdtDecoderState::make(decoderLayers);
            state.reset();
            const auto count = static_cast<int>(samples.size());
            if (samples.size() < static_cast<std::size_t>(modelWindowSamples)) samples.resize(modelWindowSamples, 0.0f);
            // Every frame that holds audio, counted like the timestamps from the window's first
            // sample; decoding itself starts after the context frame.
            const int frames = static_cast<int>(std::ceil(static_cast<double>(count) / frameSamples));
            const AsrManager::InferenceResult inference =
                worker->executeMLInferenceWithTimings(samples, state,
                                                      {.originalLength = count,
                                                       .actualAudioFrames = frames,
                                                       .contextFrameAdjustment = contextSamples / frameSamples,
                                                       .isLastChunk = isLastChunk,
                                                       .globalFrameOffset = static_cast<int>(windowStart / frameSamples),
                                                       .language = language,
                                                       .emitTokensAfterGlobalFrame = emitAfter,
                                                       .initialTimeIndexOverride = emitAfter ? std::optional<int>(0) : std::nullopt,
                                                       .stop = taskStop});
            return TaskResult{index, windowTokens(inference.hypothesis, inference.encoderSequenceLength), slot};
        });
        ++inFlight;

        if (progressHandler && unclampedEnd < totalSamples) {
            const double progress = static_cast<double>(end) / static_cast<double>(totalSamples);
            progressHandler(std::isnan(progress) ? 0.0 : std::clamp(progress, 0.0, 1.0));
        }
        if (unclampedEnd >= totalSamples) break;

        ++index;
        entry = index < starts.size() ? starts[index] : ChunkStartDecision{start + layout.strideSamples, false};
        if (freeSlots.empty() && inFlight >= 1) collectNextResult();
    }
    while (inFlight > 0) {
        throwIfCancelled(stop);
        collectNextResult();
    }

    std::vector<Tokens> windows;
    windows.reserve(results.size());
    for (auto& tokens : results) windows.push_back(std::move(*tokens));
    return assembleResult(manager, windows, startTime);
}

ASRResult ChunkProcessor::assembleResult(AsrManager& manager, const std::vector<Tokens>& windows, TimePoint startTime) const {
    Tokens merged = windows.empty() ? Tokens{} : windows.front();
    for (std::size_t i = 1; i < windows.size(); ++i) merged = mergeChunks(merged, windows[i]);
    if (merged.size() > 1) {
        std::stable_sort(merged.begin(), merged.end(), [](const ChunkToken& a, const ChunkToken& b) { return a.timestamp < b.timestamp; });
    }
    std::vector<int> ids, timestamps, durations;
    std::vector<float> confidences;
    for (const ChunkToken& token : merged) {
        ids.push_back(token.token);
        timestamps.push_back(token.timestamp);
        confidences.push_back(token.confidence);
        durations.push_back(token.duration);
    }
    const double processingTime = std::chrono::duration<double>(manager.now() - startTime).count();

    ASRResult result;
    result.text = manager.convertTokensToText(ids);
    result.tokenTimings = manager.createTokenTimings(ids, timestamps, confidences, durations);
    const bool isEmpty = TextTrimming::trimmingWhitespaceAndNewlines(result.text).empty();
    result.confidence = manager.calculateConfidence(static_cast<int>(ids.size()), isEmpty, confidences);
    result.duration = static_cast<double>(totalSamples) / manager.config().sampleRate;
    result.processingTime = processingTime;
    return result;
}

}  // namespace korvane
