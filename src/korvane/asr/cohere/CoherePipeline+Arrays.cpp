// Masks, caches and logits as multi-arrays, and the joining of windows' token streams.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "korvane/asr/cohere/CoherePipeline.h"
#include "platform/dsp/HalfFloat.h"

namespace korvane {

namespace ml = platform::ml;

namespace {

bool clearsAsBytes(const ml::MultiArray& array) {
    const auto type = array.dataType();
    return array.isContiguous() &&
           (type == ml::MultiArrayDataType::float16 || type == ml::MultiArrayDataType::float32 || type == ml::MultiArrayDataType::int32);
}

// Elements [from, count) of a zeroed row-major mask become the blocked value.
void block(ml::MultiArray& mask, std::size_t from) {
    const std::size_t count = mask.count();
    if (from >= count) return;
    switch (mask.dataType()) {
        case ml::MultiArrayDataType::float16:
            std::fill(mask.data<platform::dsp::Half>() + from, mask.data<platform::dsp::Half>() + count,
                      platform::dsp::halfFromFloat(CoherePipeline::maskBlocked));
            break;
        case ml::MultiArrayDataType::float32:
            std::fill(mask.data<float>() + from, mask.data<float>() + count, CoherePipeline::maskBlocked);
            break;
        default:
            for (std::size_t i = from; i < count; ++i) mask.setValue(i, CoherePipeline::maskBlocked);
    }
}

ml::MultiArray mask(std::size_t length, ml::MultiArrayDataType type) {
    ml::MultiArray array({1, 1, 1, length}, type);
    CoherePipeline::zeroFill(array);
    return array;
}

}  // namespace

int CoherePipeline::encoderValidFrames(int featureLength, int encoderSeqLen, int melFrames, int encoderFrames) {
    const double frames = std::ceil(static_cast<double>(featureLength) * encoderFrames / melFrames);
    // Not a number (no mel frames at all) counts as the whole sequence.
    const double bounded = std::isnan(frames) ? encoderSeqLen : std::min<double>(encoderSeqLen, frames);
    return bounded < 1 ? 1 : static_cast<int>(bounded);
}

void CoherePipeline::zeroFill(ml::MultiArray& array) {
    if (clearsAsBytes(array)) {
        std::memset(array.dataPointer(), 0, array.count() * ml::elementSize(array.dataType()));
        return;
    }
    for (std::size_t i = 0; i < array.count(); ++i) array.setValue(i, 0);
}

ml::MultiArray CoherePipeline::buildCrossAttentionMask(int encoderSeqLen, int encoderValid, ml::MultiArrayDataType type) {
    auto array = mask(static_cast<std::size_t>(std::max(encoderSeqLen, 0)), type);
    block(array, static_cast<std::size_t>(std::max(encoderValid, 0)));
    return array;
}

ml::MultiArray CoherePipeline::buildSelfAttentionMask(int step, bool useStatic, ml::MultiArrayDataType type) {
    const auto next = static_cast<std::size_t>(std::max(step, -1)) + 1;
    if (!useStatic) return mask(next, type);
    auto array = mask(static_cast<std::size_t>(CohereAsrConfig::maxSeqLen), type);
    block(array, next);
    return array;
}

std::vector<float> CoherePipeline::copyLogitsFloat32(const ml::MultiArray& logits) {
    std::vector<float> scores(logits.count());
    if (logits.isContiguous() && logits.dataType() == ml::MultiArrayDataType::float16) {
        platform::dsp::convertHalfToFloat(logits.data<const platform::dsp::Half>(), scores.data(), scores.size());
    } else if (logits.isContiguous() && logits.dataType() == ml::MultiArrayDataType::float32) {
        std::memcpy(scores.data(), logits.dataPointer(), scores.size() * sizeof(float));
    } else {
        for (std::size_t i = 0; i < scores.size(); ++i) scores[i] = static_cast<float>(logits.value(i));
    }
    return scores;
}

std::vector<int> CoherePipeline::mergeTokenStreams(std::span<const int> prefix, std::span<const int> suffix, int windowTokens,
                                                   int minMatch) {
    std::vector<int> merged(prefix.begin(), prefix.end());
    if (prefix.empty() || suffix.empty()) {
        merged.insert(merged.end(), suffix.begin(), suffix.end());
        return merged;
    }
    const auto window = static_cast<std::size_t>(std::max(windowTokens, 0));
    const auto tail = prefix.last(std::min(window, prefix.size()));
    const auto head = suffix.first(std::min(window, suffix.size()));
    // Longest common run: run[i][j] is the length of the run ending at tail[i - 1] and head[j - 1].
    std::vector<std::vector<int>> run(tail.size() + 1, std::vector<int>(head.size() + 1, 0));
    int longest = 0;
    std::size_t end = 0;
    for (std::size_t i = 1; i <= tail.size(); ++i) {
        for (std::size_t j = 1; j <= head.size(); ++j) {
            if (tail[i - 1] != head[j - 1]) continue;
            run[i][j] = run[i - 1][j - 1] + 1;
            if (run[i][j] > longest) {
                longest = run[i][j];
                end = j;
            }
        }
    }
    const std::size_t resume = longest < minMatch ? 0 : end;
    merged.insert(merged.end(), suffix.begin() + static_cast<std::ptrdiff_t>(resume), suffix.end());
    return merged;
}

}  // namespace korvane
