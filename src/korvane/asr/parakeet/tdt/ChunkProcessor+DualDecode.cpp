// Choosing between three window layouts by decoding the first windows under each.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "korvane/asr/parakeet/tdt/AsrManager.h"
#include "korvane/asr/parakeet/tdt/ChunkProcessor.h"
#include "korvane/asr/parakeet/tdt/decoder/TdtDecoderState.h"
#include "korvane/shared/ASRConstants.h"
#include "platform/concurrency/Cancellation.h"
#include "platform/text/NumberFormat.h"

namespace korvane {

using platform::concurrency::throwIfCancelled;

namespace {

constexpr int frameSamples = ASRConstants::samplesPerEncoderFrame;
constexpr int dualChunkSamples = 239360;
constexpr std::int64_t maxWarmupSamples = 8960;
constexpr int maxProbes = 3;

float mean(float sum, int count) { return count > 0 ? sum / static_cast<float>(count) : -std::numeric_limits<float>::infinity(); }

}  // namespace

ChunkProcessor::Arbitration ChunkProcessor::arbitrate(const ProbeStatistics& s) {
    Arbitration a;
    a.meanA = mean(s.confidenceSumA, s.countA);
    a.meanB = mean(s.confidenceSumB, s.countB);
    a.meanC = mean(s.confidenceSumC, s.countC);
    if (s.countA > 0) {
        const auto countA = static_cast<float>(s.countA);
        a.ratioBA = static_cast<float>(s.countB) / countA;
        a.ratioCA = static_cast<float>(s.countC) / countA;
        a.agreement = static_cast<float>(s.matchedA) / countA;
    }
    if (s.countA == 0) {
        a.choice = 'A';
    } else if (a.ratioCA >= 1.15f && a.agreement >= 0.75f && a.meanC <= a.meanA + 0.03f && a.meanC >= a.meanA - 0.03f) {
        a.choice = 'C';
    } else if (a.ratioBA < 0.6f || a.ratioBA > 0.9f) {
        a.choice = 'A';
    } else if (a.meanA + 0.001f < a.meanB) {
        a.choice = 'B';
    } else {
        a.choice = 'A';
    }
    return a;
}

ChunkProcessor::Tokens ChunkProcessor::decodeOneChunk(const DualWindow& window, AsrManager& worker,
                                                      const DualDecodeParameters& parameters) const {
    const std::int64_t start = window.start;
    const int warmupSamples = window.warmupSamples;
    const int maxModelSamples = parameters.maxModelSamples;
    const std::int64_t end = start + std::max(window.chunkSamples - warmupSamples, frameSamples);
    const std::int64_t readEnd = std::min(end, totalSamples);
    if (start >= readEnd) return {};
    const std::int64_t windowStart = start - warmupSamples;
    std::vector<float> samples = readSamples(windowStart, readEnd);
    TdtDecoderState state = TdtDecoderState::make(parameters.decoderLayers);
    state.reset();
    const auto count = static_cast<int>(samples.size());
    if (count == 0) return {};
    if (count < maxModelSamples) samples.resize(static_cast<std::size_t>(maxModelSamples), 0.0f);
    const int frames = static_cast<int>(std::ceil(static_cast<double>(count) / frameSamples));
    const bool warm = warmupSamples > 0;
    const AsrManager::InferenceResult inference = worker.executeMLInferenceWithTimings(
        samples, state,
        {.originalLength = count,
         .actualAudioFrames = frames,
         .isLastChunk = end >= totalSamples,
         .globalFrameOffset = static_cast<int>(windowStart / frameSamples),
         .language = parameters.language,
         .emitTokensAfterGlobalFrame = warm ? std::optional<int>(static_cast<int>(start / frameSamples)) : std::nullopt,
         .initialTimeIndexOverride = warm ? std::optional<int>(0) : std::nullopt,
         .stop = parameters.stop});
    return windowTokens(inference.hypothesis, inference.encoderSequenceLength);
}

ASRResult ChunkProcessor::processWithDualDecodeArbitration(AsrManager& manager, const DualDecodeParameters& parameters) const {
    const std::span<AsrManager* const> workers = parameters.workers;
    const TimePoint startTime = parameters.startTime;
    const ProgressHandler& progressHandler = parameters.progressHandler;
    const std::stop_token& stop = parameters.stop;
    const AppLogger dualLogger("ChunkProcessor");
    const int stride = strideSamples(dualChunkSamples);
    const std::vector<ChunkStartDecision> layoutA = silenceAlignedChunkStarts(dualChunkSamples, stride, false);
    const std::vector<ChunkStartDecision> layoutB = silenceAlignedChunkStarts(dualChunkSamples, stride, true);
    const std::vector<ChunkStartDecision> layoutC = regularChunkStarts(stride);
    const auto entries = static_cast<int>(layoutA.size());
    AsrManager& decoder = workers.empty() ? manager : *workers.front();
    std::vector<Tokens> windows;
    if (entries == 0) return assembleResult(manager, windows, startTime);

    const auto decode = [&](std::int64_t start, std::int64_t warmup) {
        return decodeOneChunk({.start = start, .chunkSamples = dualChunkSamples, .warmupSamples = static_cast<int>(warmup)}, decoder,
                              parameters);
    };
    const auto report = [&](int done) {
        if (progressHandler) progressHandler(std::min(static_cast<double>(done) / static_cast<double>(entries), 1.0));
    };

    windows.push_back(decode(layoutA.front().start, 0));
    report(1);

    const int probes = entries > maxProbes ? maxProbes : entries - 1;
    std::vector<Tokens> probeA, probeB, probeC;
    ProbeStatistics statistics;
    const auto tally = [](const Tokens& tokens, int& count, float& sum) {
        count += static_cast<int>(tokens.size());
        for (const ChunkToken& token : tokens) sum += token.confidence;
    };
    for (int k = 1; k <= probes; ++k) {
        throwIfCancelled(stop);
        const auto index = static_cast<std::size_t>(k);
        const std::int64_t startA = layoutA[index].start;
        Tokens a = decode(startA, 0);
        Tokens b = a;
        if (index < layoutB.size()) {
            const ChunkStartDecision& entryB = layoutB[index];
            const std::int64_t warmup = entryB.useWarmupPrefix ? std::min(entryB.start, maxWarmupSamples) : 0;
            if (warmup != 0 || entryB.start != startA) b = decode(entryB.start, warmup);
        }
        Tokens c = a;
        if (index < layoutC.size() && layoutC[index].start != startA) c = decode(layoutC[index].start, 0);
        tally(a, statistics.countA, statistics.confidenceSumA);
        tally(b, statistics.countB, statistics.confidenceSumB);
        tally(c, statistics.countC, statistics.confidenceSumC);
        probeA.push_back(std::move(a));
        probeB.push_back(std::move(b));
        probeC.push_back(std::move(c));
    }

    const int tolerance = static_cast<int>(overlapSeconds / 0.08) / 2;
    for (std::size_t k = 0; k < probeA.size(); ++k) {
        for (const ChunkToken& token : probeA[k]) {
            const bool matched = std::any_of(probeC[k].begin(), probeC[k].end(), [&](const ChunkToken& other) {
                return other.token == token.token && std::abs(other.timestamp - token.timestamp) <= tolerance;
            });
            if (matched) ++statistics.matchedA;
        }
    }
    const Arbitration arbitration = arbitrate(statistics);
    using platform::text::shortestDescription;
    dualLogger.debug("[dual-decode probe] A=(n=" + std::to_string(statistics.countA) + ", conf=" + shortestDescription(arbitration.meanA) +
                     ") B=(n=" + std::to_string(statistics.countB) + ", conf=" + shortestDescription(arbitration.meanB) +
                     ") C=(n=" + std::to_string(statistics.countC) + ", conf=" + shortestDescription(arbitration.meanC) +
                     ") B/A=" + shortestDescription(arbitration.ratioBA) + " C/A=" + shortestDescription(arbitration.ratioCA) +
                     " C-agree=" + shortestDescription(arbitration.agreement) + " -> " + std::string(1, arbitration.choice));

    const char choice = arbitration.choice;
    std::vector<Tokens>& chosenProbes = choice == 'B' ? probeB : choice == 'C' ? probeC : probeA;
    for (Tokens& tokens : chosenProbes) windows.push_back(std::move(tokens));
    if (probes > 0) report(probes + 1);

    const std::vector<ChunkStartDecision>& chosen = choice == 'B' ? layoutB : choice == 'C' ? layoutC : layoutA;
    const auto warmupOf = [&](const ChunkStartDecision& entry) {
        return choice == 'B' && entry.useWarmupPrefix ? std::min(entry.start, maxWarmupSamples) : 0;
    };
    const auto windowEnd = [](const ChunkStartDecision& entry, std::int64_t warmup) {
        return entry.start + std::max<std::int64_t>(dualChunkSamples - warmup, frameSamples);
    };
    ChunkStartDecision last = chosen[static_cast<std::size_t>(probes)];
    std::int64_t lastEnd = windowEnd(last, warmupOf(last));
    // Starts moved earlier to quiet frames can leave the end of the audio after the layout's last
    // window; further windows at the stride cover it.
    for (std::size_t k = static_cast<std::size_t>(probes) + 1; k < chosen.size() || lastEnd < totalSamples; ++k) {
        throwIfCancelled(stop);
        const ChunkStartDecision entry = k < chosen.size() ? chosen[k] : ChunkStartDecision{last.start + stride, false};
        const std::int64_t warmup = warmupOf(entry);
        windows.push_back(decode(entry.start, warmup));
        report(static_cast<int>(k) + 1);
        last = entry;
        lastEnd = windowEnd(entry, warmup);
    }
    return assembleResult(manager, windows, startTime);
}

}  // namespace korvane
