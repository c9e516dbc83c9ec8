// Links: korvane
// What a downloaded Sortformer model answers: its six possible outputs with any type, shape,
// strides and values, read by the diarizer and fed through the speaker-cache and FIFO updates
// into the timeline, streamed and finalized.
//
// Input: for each output name in turn ("speaker_preds_out", "speaker_preds",
// "chunk_pre_encoder_embs_out", "chunk_pre_encoder_embs", "chunk_pre_encoder_lengths_out",
// "chunk_pre_encoder_lengths") a flags byte: bit 0 present, bits 1-2 the type (fp32, fp16, int32,
// fp64), bits 3-4 the rank minus one (1 to 3), bit 5 padded strides. A present output then has one
// little-endian uint16 per dimension, a count byte k and k 32-bit values (bits of the element
// type; fp16 takes the low half) that fill the elements cyclically. Missing bytes read as 0.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "korvane/diarizer/sortformer/SortformerDiarizer.h"
#include "platform/ml/FunctionModel.h"
#include "platform/sys/Error.h"

namespace {

namespace ml = platform::ml;

constexpr std::size_t maxElements = std::size_t{1} << 18;

void store(const ml::MultiArray& array, std::size_t index, std::uint32_t bits) {
    auto* base = static_cast<std::byte*>(array.dataPointer()) + array.elementOffset(index) * ml::elementSize(array.dataType());
    switch (array.dataType()) {
        case ml::MultiArrayDataType::float16: {
            const auto half = static_cast<std::uint16_t>(bits);
            std::memcpy(base, &half, sizeof half);
            break;
        }
        case ml::MultiArrayDataType::float64: {
            float f;
            std::memcpy(&f, &bits, sizeof f);
            const double d = f;
            std::memcpy(base, &d, sizeof d);
            break;
        }
        default:
            std::memcpy(base, &bits, sizeof bits);
    }
}

ml::FeatureDescription feature(const std::string& name, ml::MultiArrayDataType type, std::vector<std::optional<std::size_t>> shape,
                               bool optional) {
    return {name, ml::FeatureType::multiArray, optional, ml::MultiArrayConstraint{type, std::move(shape), {}, {}}};
}

const std::vector<float>& audio() {
    static const std::vector<float> samples = [] {
        std::vector<float> s(40000);
        for (std::size_t i = 0; i < s.size(); ++i) s[i] = 0.3f * static_cast<float>(std::sin(0.0863 * static_cast<double>(i)));
        return s;
    }();
    return samples;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzzsupport::Bytes in(data, size);
    const char* const names[] = {"speaker_preds_out",
                                 "speaker_preds",
                                 "chunk_pre_encoder_embs_out",
                                 "chunk_pre_encoder_embs",
                                 "chunk_pre_encoder_lengths_out",
                                 "chunk_pre_encoder_lengths"};
    const ml::MultiArrayDataType types[] = {ml::MultiArrayDataType::float32, ml::MultiArrayDataType::float16, ml::MultiArrayDataType::int32,
                                            ml::MultiArrayDataType::float64};
    const auto f32 = ml::MultiArrayDataType::float32, i32 = ml::MultiArrayDataType::int32;
    ml::ModelDescription description{{feature("chunk", f32, {1, 112, 128}, false), feature("chunk_lengths", i32, {1}, false),
                                      feature("spkcache", f32, {1, 188, 512}, false), feature("spkcache_lengths", i32, {1}, false),
                                      feature("fifo", f32, {1, 40, 512}, false), feature("fifo_lengths", i32, {1}, false)},
                                     {},
                                     {},
                                     {}};
    std::map<std::string, ml::FeatureValue> outputs;
    for (const char* name : names) {
        const std::uint8_t flags = in.byte();
        if (!(flags & 1)) continue;
        const auto type = types[(flags >> 1) & 3];
        const std::size_t rank = 1 + ((flags >> 3) & 3) % 3;
        ml::MultiArray::Shape shape(rank);
        std::size_t count = 1;
        for (auto& d : shape) {
            d = in.u16();
            count = d == 0 ? 0 : (count > maxElements / d ? maxElements + 1 : count * d);
        }
        std::vector<std::uint32_t> values(in.byte());
        for (auto& v : values) v = in.u32();
        if (count > maxElements) continue;
        auto strides = ml::MultiArray::rowMajorStrides(shape);
        if (flags & 0x20) {
            // One spare element after every row.
            std::size_t stride = 1;
            for (std::size_t i = rank; i-- > 0;) {
                strides[i] = stride;
                stride *= shape[i] + (i + 1 == rank ? 1 : 0);
            }
        }
        ml::MultiArray array(shape, type, strides);
        for (std::size_t i = 0; i < count && !values.empty(); ++i) store(array, i, values[i % values.size()]);
        description.outputs.push_back(feature(name, type, std::vector<std::optional<std::size_t>>(rank, std::nullopt), true));
        outputs.emplace(name, array);
    }
    auto model = std::make_shared<ml::FunctionModel>(
        description, [&outputs](const ml::FeatureProvider&, ml::ModelState*) { return ml::DictionaryFeatureProvider(outputs); });
    try {
        korvane::SortformerDiarizer diarizer;
        diarizer.initialize(korvane::SortformerModels(diarizer.config(), model, 0));
        diarizer.process(audio(), std::nullopt);
        diarizer.finalizeSession();
    } catch (const platform::Error&) {
        // Refusals are typed errors; anything else escapes and is a finding.
    }
    return 0;
}
