// Links: korvane
//
// A Sortformer configuration as a caller may set it: the constructor's sizes, then any field set
// afterwards, past its normalisation. Validation refuses it with a typed error, or the speaker
// cache and FIFO updates run chunk after chunk within the sizes it names, compression included.
//
// Input: little-endian int32s, missing bytes reading as 0: chunkLen, chunkLeftContext,
// chunkRightContext, fifoLen, spkcacheLen, spkcacheUpdatePeriod, spkcacheSilFramesPerSpk (for the
// constructor); a byte of flags, bit i setting field i of numSpeakers, preEncoderDims,
// subsamplingFactor, spkcacheLen, spkcacheSilFramesPerSpk, spkcacheUpdatePeriod, fifoLen, maxIndex
// afterwards to the next int32 each; then five float32s: predScoreThreshold, scoresBoostLatest,
// strongBoostRate, weakBoostRate, minPosScoresRate. The remaining bytes seed the embeddings and
// probabilities.
#include <cmath>
#include <cstring>
#include <vector>

#include "FuzzSupport.h"
#include "korvane/diarizer/sortformer/SortformerConfig.h"
#include "korvane/diarizer/sortformer/SortformerStateUpdater.h"
#include "korvane/diarizer/sortformer/SortformerStreamingState.h"
#include "platform/sys/Error.h"

namespace {

std::int32_t i32(fuzzsupport::Bytes& bytes) {
    return static_cast<std::int32_t>(bytes.u32());
}

float f32(fuzzsupport::Bytes& bytes) {
    const std::uint32_t bits = bytes.u32();
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzzsupport::Bytes bytes(data, size);
    korvane::SortformerParameters parameters;
    for (int* field : {&parameters.chunkLen, &parameters.chunkLeftContext, &parameters.chunkRightContext, &parameters.fifoLen,
                       &parameters.spkcacheLen, &parameters.spkcacheUpdatePeriod, &parameters.spkcacheSilFramesPerSpk})
        *field = i32(bytes);
    korvane::SortformerConfig config(parameters);
    const std::uint8_t flags = bytes.byte();
    int* const later[] = {&config.numSpeakers,
                          &config.preEncoderDims,
                          &config.subsamplingFactor,
                          &config.spkcacheLen,
                          &config.spkcacheSilFramesPerSpk,
                          &config.spkcacheUpdatePeriod,
                          &config.fifoLen,
                          &config.maxIndex};
    for (int i = 0; i < 8; ++i)
        if (flags & (1 << i)) *later[i] = i32(bytes);
    for (float* field :
         {&config.predScoreThreshold, &config.scoresBoostLatest, &config.strongBoostRate, &config.weakBoostRate, &config.minPosScoresRate})
        *field = f32(bytes);
    try {
        config.validate();
    } catch (const platform::Error& error) {
        fuzzsupport::expected(error);
        return 0;
    }
    const std::int64_t n = config.numSpeakers, d = config.preEncoderDims;
    const std::int64_t rows = std::int64_t{config.fifoLen} + config.spkcacheLen + config.spkcacheUpdatePeriod + config.chunkLen +
                              config.chunkLeftContext + config.chunkRightContext;
    // Large accepted configurations are right too, but too slow to run for each input.
    if (rows * (d + n) > (1 << 16) || config.maxIndex > (1 << 20)) return 0;

    std::vector<std::uint8_t> seed = bytes.rest();
    if (seed.empty()) seed.push_back(0);
    std::size_t next = 0;
    const auto value = [&] { return static_cast<float>(seed[next++ % seed.size()]) / 255.0f; };
    const korvane::SortformerStateUpdater updater(config);
    korvane::SortformerStreamingState state(config);
    for (int step = 0; step < 8; ++step) {
        const std::int64_t left = step == 0 ? 0 : config.chunkLeftContext, right = config.chunkRightContext;
        std::vector<float> chunk(static_cast<std::size_t>((left + config.chunkLen + right) * d));
        for (float& v : chunk) v = value() - 0.5f;
        std::vector<float> preds(static_cast<std::size_t>(n * (state.spkcacheLength + state.fifoLength + left + config.chunkLen + right)));
        for (float& v : preds) v = value();
        try {
            const auto result = updater.streamingUpdate(state, chunk, preds, left, right);
            FUZZ_CHECK(result.confirmedFrameCount() == config.chunkLen && result.tentativeFrameCount() == right);
        } catch (const platform::Error& error) {
            fuzzsupport::expected(error);
            return 0;
        }
        FUZZ_CHECK(state.fifoLength >= 0 && state.fifoLength <= config.fifoLen);
        FUZZ_CHECK(state.spkcacheLength >= 0 && state.spkcacheLength <= config.spkcacheLen);
        FUZZ_CHECK(static_cast<std::int64_t>(state.fifo.size()) == state.fifoLength * d);
        FUZZ_CHECK(static_cast<std::int64_t>(state.spkcache.size()) == state.spkcacheLength * d);
        for (float v : state.spkcache) FUZZ_CHECK(std::isfinite(v));
    }
    return 0;
}
