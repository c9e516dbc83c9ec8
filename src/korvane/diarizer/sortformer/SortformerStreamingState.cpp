#include "korvane/diarizer/sortformer/SortformerStreamingState.h"

#include <algorithm>

#include "korvane/diarizer/sortformer/SortformerConfig.h"

namespace korvane {

namespace {

// Room is only a hint: nothing is reserved for sizes a configuration cannot mean.
void reserveRows(std::vector<float>& values, std::int64_t rows, int width) {
    constexpr std::int64_t limit = std::int64_t{1} << 26;
    if (rows > 0 && width > 0 && rows <= limit / width) values.reserve(static_cast<std::size_t>(rows * width));
}

}  // namespace

SortformerStreamingState::SortformerStreamingState(const SortformerConfig& config)
    : meanSilenceEmbedding(static_cast<std::size_t>(std::max(config.preEncoderDims, 0)), 0.0f) {
    reserveRows(spkcache, std::int64_t{config.spkcacheLen} + config.spkcacheUpdatePeriod, config.preEncoderDims);
    reserveRows(fifo, std::int64_t{config.fifoLen} + config.chunkLen, config.preEncoderDims);
}

void SortformerStreamingState::cleanup() {
    spkcache = {};
    spkcacheLength = 0;
    spkcachePreds.reset();
    fifo = {};
    fifoLength = 0;
    fifoPreds.reset();
    meanSilenceEmbedding = {};
    silenceFrameCount = 0;
}

}  // namespace korvane
