#include "korvane/shared/FiniteAudio.h"
#include "korvane/vad/VadManager.h"
#include "korvane/vad/VadStreamRules.h"

namespace korvane {

VadStreamResult VadManager::processStreamingChunk(std::span<const float> chunk, const VadStreamState& state,
                                                  const VadSegmentationConfig& config, bool returnSeconds, int timeResolution) {
    requireFiniteAudio(chunk);
    VadResult chunkResult;
    {
        std::lock_guard lock(mutex_);
        chunkResult = processChunkLocked(chunk, state.modelState);
    }
    VadStreamState next{std::move(chunkResult.outputState), state.triggered, state.tempEndSample, state.processedSamples};
    auto event = advanceVadStream(next, chunkResult.probability, static_cast<std::int64_t>(chunk.size()),
                                  {.config = config,
                                   .detectorThreshold = config_.defaultThreshold,
                                   .returnSeconds = returnSeconds,
                                   .timeResolution = timeResolution});
    return VadStreamResult{std::move(next), event, chunkResult.probability};
}

}  // namespace korvane
