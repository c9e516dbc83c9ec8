// Links: korvane
// What a downloaded StyleTTS2 duration predictor answers, through the glue after it: the logits
// array with any type, rank, shape, strides and values is rounded to durations, which build the
// alignment that expands a feature matrix to frames; the product, the transposition and the
// one-frame delay are checked element by element.
//
// Input: a flags byte (bits 0-1 the type: fp32, fp16, int32, fp64; bits 2-3 the rank minus one;
// bit 4 padded strides), one byte per dimension (taken mod 33), a channel count byte (mod 9), a
// count byte k and k little-endian 32-bit values (bits of the element type; fp16 takes the low
// half) that fill the logits cyclically. Missing bytes read as 0.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "FuzzSupport.h"
#include "korvane/tts/styletts2/StyleTTS2Error.h"
#include "korvane/tts/styletts2/pipeline/StyleTTS2GlueOps.h"
#include "platform/ml/MultiArray.h"

namespace {

namespace ml = platform::ml;
namespace Glue = korvane::StyleTTS2GlueOps;

void store(const ml::MultiArray& array, std::size_t index, std::uint32_t bits) {
    auto* base = static_cast<std::byte*>(array.dataPointer()) + array.elementOffset(index) * ml::elementSize(array.dataType());
    if (array.dataType() == ml::MultiArrayDataType::float16) {
        const auto half = static_cast<std::uint16_t>(bits);
        std::memcpy(base, &half, sizeof half);
    } else if (array.dataType() == ml::MultiArrayDataType::float64) {
        float f;
        std::memcpy(&f, &bits, sizeof f);
        const double d = f;
        std::memcpy(base, &d, sizeof d);
    } else {
        std::memcpy(base, &bits, sizeof bits);
    }
}

ml::MultiArray logits(fuzzsupport::Bytes& in) {
    static constexpr ml::MultiArrayDataType types[] = {ml::MultiArrayDataType::float32, ml::MultiArrayDataType::float16,
                                                       ml::MultiArrayDataType::int32, ml::MultiArrayDataType::float64};
    const std::uint8_t flags = in.byte();
    const std::size_t rank = ((flags >> 2) & 3u) + 1;
    ml::MultiArray::Shape shape(rank);
    for (auto& d : shape) d = in.byte() % 33u;
    const auto type = types[flags & 3u];
    if (!(flags & 16u)) return ml::MultiArray(shape, type);
    ml::MultiArray::Strides strides(rank);
    std::size_t stride = 1;
    for (std::size_t i = rank; i-- > 0;) {
        strides[i] = stride;
        stride *= shape[i] + 1;
    }
    return ml::MultiArray(shape, type, strides);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzzsupport::Bytes in(data, size);
    const ml::MultiArray array = logits(in);
    const std::int64_t channels = in.byte() % 9u;
    std::vector<std::uint32_t> values(in.byte());
    for (auto& v : values) v = in.u32();
    for (std::size_t i = 0; i < array.count() && !values.empty(); ++i) store(array, i, values[i % values.size()]);

    std::vector<std::int64_t> durations;
    try {
        durations = Glue::roundDurations(array);
    } catch (const korvane::StyleTTS2Error& error) {
        FUZZ_CHECK(array.shape().size() != 3);
        fuzzsupport::expected(error);
        return 0;
    } catch (const platform::Error& error) {
        // Tokens and classes but no batch row to read them from.
        FUZZ_CHECK(array.shape().size() == 3 && array.count() == 0);
        fuzzsupport::expected(error);
        return 0;
    }
    FUZZ_CHECK(array.shape().size() == 3);
    const std::size_t classes = array.shape()[2];
    FUZZ_CHECK(durations.size() == array.shape()[1]);
    for (std::int64_t d : durations) FUZZ_CHECK(d >= 1 && static_cast<std::size_t>(d) <= std::max<std::size_t>(classes, 1));

    const auto alignment = Glue::buildAlignmentMatrix(durations);
    const auto tokens = static_cast<std::int64_t>(durations.size());
    const auto frames = static_cast<std::size_t>(alignment.totalFrames);
    std::vector<std::size_t> owner;
    for (std::size_t i = 0; i < durations.size(); ++i) owner.insert(owner.end(), static_cast<std::size_t>(durations[i]), i);
    FUZZ_CHECK(owner.size() == frames);
    for (std::size_t f = 0; f < frames; ++f) {
        for (std::size_t i = 0; i < durations.size(); ++i) FUZZ_CHECK(alignment.matrix[i * frames + f] == (i == owner[f] ? 1.0f : 0.0f));
    }

    // Small whole numbers: the products are exact.
    std::vector<float> features(static_cast<std::size_t>(channels * tokens));
    for (std::size_t i = 0; i < features.size(); ++i) features[i] = static_cast<float>(static_cast<int>(i % 7) - 3);
    const auto expanded = Glue::matmulAligned(features, channels, tokens, alignment.matrix, alignment.totalFrames);
    FUZZ_CHECK(expanded.size() == static_cast<std::size_t>(channels) * frames);
    const auto t = static_cast<std::size_t>(tokens);
    for (std::size_t c = 0; c < static_cast<std::size_t>(channels); ++c) {
        for (std::size_t f = 0; f < frames; ++f) FUZZ_CHECK(expanded[c * frames + f] == features[c * t + owner[f]]);
    }

    const auto turned = Glue::transposeLast2D(features, channels, tokens);
    for (std::size_t c = 0; c < static_cast<std::size_t>(channels); ++c) {
        for (std::size_t i = 0; i < t; ++i) FUZZ_CHECK(turned[i * static_cast<std::size_t>(channels) + c] == features[c * t + i]);
    }

    if (frames == 0 && channels > 0) return 0;
    const auto shifted = Glue::hifiganShift(expanded, channels, alignment.totalFrames);
    FUZZ_CHECK(shifted.size() == expanded.size());
    for (std::size_t c = 0; c < static_cast<std::size_t>(channels); ++c) {
        for (std::size_t f = 0; f < frames; ++f) FUZZ_CHECK(shifted[c * frames + f] == expanded[c * frames + (f == 0 ? 0 : f - 1)]);
    }
    return 0;
}
