#include "support/kokoro/KokoroStagePrograms.h"

#include <cmath>
#include <cstring>

#include "korvane/ModelNames.h"
#include "platform/dsp/HalfFloat.h"
#include "platform/sys/FileIO.h"
#include "support/ml/ProgramBuilder.h"

namespace testsupport::kokoro {

namespace fs = std::filesystem;

namespace {

constexpr std::int64_t maxTokens = 512;
constexpr std::int64_t maxFrames = 4096;

// "KokoroAlbert.mlmodelc" → "KokoroAlbert".
std::string bundleStem(std::string_view bundle) {
    return std::string(bundle.substr(0, bundle.find('.')));
}

// Row `index` (of two) of a [1, 2, F] fp16 array, as fp32 [1, F].
std::string row(const std::string& source, const std::string& name, int index) {
    return "        tensor<fp32, [1, 1, ?]> " + name + "3 = slice_by_index(x = " + source + ", begin = " + ints({0, index, 0}) +
           ", end = " + ints({1, index + 1, 0}) + ", end_mask = tensor<bool, [3]>([true, false, true]));\n" +
           "        tensor<fp32, [1, ?]> " + name + " = squeeze(x = " + name + "3, axes = " + ints({1}) + ");\n";
}

// Element `index` of a [1, 128] style as fp32 [1, 1].
std::string element(const std::string& style, const std::string& name, int index) {
    return "        tensor<fp32, [1, 1]> " + name + " = slice_by_size(x = " + style + ", begin = " + ints({0, index}) +
           ", size = " + ints({1, 1}) + ");\n";
}

float half(float value) {
    return platform::dsp::roundedToHalf(value);
}

}  // namespace

TinyBundle albertBundle() {
    TinyBundle b(bundleStem(korvane::ModelNames::KokoroAne::albert));
    b.main("tensor<int32, [1, ?]> input_ids, tensor<int32, [1, ?]> attention_mask", R"(
        tensor<fp32, [1, ?]> ids = cast(x = input_ids, dtype = string("fp32"));
        tensor<fp32, [1, ?]> mask = cast(x = attention_mask, dtype = string("fp32"));
        tensor<fp32, [1, ?, 1]> ids3 = expand_dims(x = ids, axes = tensor<int32, [1]>([2]));
        tensor<fp32, [1, ?, 1]> mask3 = expand_dims(x = mask, axes = tensor<int32, [1]>([2]));
        tensor<fp32, [1, ?, 2]> both = concat(values = (ids3, mask3), axis = int32(2));
        tensor<fp16, [1, ?, 2]> bert_dur = cast(x = both, dtype = string("fp16"));)",
           "bert_dur");
    b.shapeRange("input_ids", {{1, 1}, {1, maxTokens}});
    b.shapeRange("attention_mask", {{1, 1}, {1, maxTokens}});
    return b;
}

TinyBundle postAlbertBundle(const StagePrograms& programs) {
    const std::string size = std::to_string(programs.durations.size());
    const std::string durationType = programs.variant == StageVariant::float64Outputs ? "fp64" : "fp16";
    TinyBundle b(bundleStem(korvane::ModelNames::KokoroAne::postAlbert));
    b.weights("table", programs.durations);
    b.main(
        "tensor<fp16, [1, ?, 2]> bert_dur, tensor<int32, [1, ?]> input_ids, tensor<fp16, [1, 128]> style_s, tensor<fp16, [1]> speed, "
        "tensor<int32, [1, ?]> attention_mask",
        "        tensor<fp32, [" + size + "]> table = const()[name = string(\"table\"), val = tensor<fp32, [" + size + "]>(${table})];\n" +
            R"(        tensor<fp32, [1, ?]> per_id = gather(x = table, indices = input_ids, axis = int32(0));
        tensor<fp32, [1]> speed32 = cast(x = speed, dtype = string("fp32"));
        tensor<fp32, [1, ?]> scaled = mul(x = per_id, y = speed32);
        tensor<)" +
            durationType + R"(, [1, ?]> duration = cast(x = scaled, dtype = string(")" + durationType + R"("));
        tensor<fp16, [1, ?, 2]> d = identity(x = bert_dur);
        tensor<fp16, [1, 2, ?]> t_en = transpose(x = bert_dur, perm = tensor<int32, [3]>([0, 2, 1]));)",
        "duration, d, t_en");
    b.shapeRange("bert_dur", {{1, 1}, {1, maxTokens}, {2, 2}});
    b.shapeRange("input_ids", {{1, 1}, {1, maxTokens}});
    b.shapeRange("attention_mask", {{1, 1}, {1, maxTokens}});
    return b;
}

TinyBundle alignmentBundle() {
    TinyBundle b(bundleStem(korvane::ModelNames::KokoroAne::alignment));
    b.main("tensor<int32, [1, ?]> pred_dur, tensor<fp16, [1, ?, 2]> d, tensor<fp16, [1, 2, ?]> t_en", R"(
        tensor<fp32, [1, ?]> dur = cast(x = pred_dur, dtype = string("fp32"));
        tensor<fp32, [?]> dur1 = reshape(x = dur, shape = tensor<int32, [1]>([-1]));
        tensor<fp32, [?]> zeros = mul(x = dur1, y = fp32(0));
        tensor<fp32, [?]> ones = add(x = zeros, y = fp32(1));
        tensor<fp32, []> count = reduce_sum(x = ones, axes = tensor<int32, [1]>([0]), keep_dims = false);
        tensor<fp32, [?]> tokens = range_1d(end = count, start = fp32(0), step = fp32(1));
        tensor<fp32, [?, 1]> token_rows = expand_dims(x = tokens, axes = tensor<int32, [1]>([1]));
        tensor<fp32, [1, ?]> token_columns = expand_dims(x = tokens, axes = tensor<int32, [1]>([0]));
        tensor<bool, [?, ?]> upper = less_equal(x = token_rows, y = token_columns);
        tensor<fp32, [?, ?]> upper32 = cast(x = upper, dtype = string("fp32"));
        tensor<fp32, [1, ?]> ends = matmul(x = dur, y = upper32);
        tensor<fp32, [1, ?]> starts = sub(x = ends, y = dur);
        tensor<fp32, []> total = reduce_sum(x = dur1, axes = tensor<int32, [1]>([0]), keep_dims = false);
        tensor<fp32, [?]> frames = range_1d(end = total, start = fp32(0), step = fp32(1));
        tensor<fp32, [1, ?]> frame_row = expand_dims(x = frames, axes = tensor<int32, [1]>([0]));
        tensor<fp32, [?, 1]> start_column = reshape(x = starts, shape = tensor<int32, [2]>([-1, 1]));
        tensor<fp32, [?, 1]> end_column = reshape(x = ends, shape = tensor<int32, [2]>([-1, 1]));
        tensor<bool, [?, ?]> begun = less_equal(x = start_column, y = frame_row);
        tensor<bool, [?, ?]> unfinished = less(x = frame_row, y = end_column);
        tensor<bool, [?, ?]> inside = logical_and(x = begun, y = unfinished);
        tensor<fp32, [?, ?]> alignment = cast(x = inside, dtype = string("fp32"));
        tensor<fp32, [1, ?, 2]> d32 = cast(x = d, dtype = string("fp32"));
        tensor<fp32, [1, 2, ?]> d_channels = transpose(x = d32, perm = tensor<int32, [3]>([0, 2, 1]));
        tensor<fp32, [1, 2, ?]> en32 = matmul(x = d_channels, y = alignment);
        tensor<fp16, [1, 2, ?]> en = cast(x = en32, dtype = string("fp16"));
        tensor<fp32, [1, 2, ?]> t_en32 = cast(x = t_en, dtype = string("fp32"));
        tensor<fp32, [1, 2, ?]> asr32 = matmul(x = t_en32, y = alignment);
        tensor<fp16, [1, 2, ?]> asr = cast(x = asr32, dtype = string("fp16"));)",
           "en, asr");
    b.shapeRange("pred_dur", {{1, 1}, {1, maxTokens}});
    b.shapeRange("d", {{1, 1}, {1, maxTokens}, {2, 2}});
    b.shapeRange("t_en", {{1, 1}, {2, 2}, {1, maxTokens}});
    return b;
}

TinyBundle prosodyBundle(StageVariant variant) {
    const std::string type = variant == StageVariant::float64Outputs ? "fp64" : "fp16";
    TinyBundle b(bundleStem(korvane::ModelNames::KokoroAne::prosody));
    std::string body = "        tensor<fp32, [1, 2, ?]> en32 = cast(x = en, dtype = string(\"fp32\"));\n" + row("en32", "ids", 0) +
                       row("en32", "masks", 1) + "        tensor<fp32, [1, 128]> style32 = cast(x = style_s, dtype = string(\"fp32\"));\n" +
                       element("style32", "s0", 0) + "        tensor<fp32, [1, ?]> f0 = add(x = ids, y = s0);\n" + "        tensor<" +
                       type + ", [1, ?]> F0 = cast(x = f0, dtype = string(\"" + type + "\"));\n" + "        tensor<" + type +
                       ", [1, ?]> N = cast(x = masks, dtype = string(\"" + type + "\"));";
    b.main("tensor<fp16, [1, 2, ?]> en, tensor<fp16, [1, 128]> style_s", body, variant == StageVariant::missingOutput ? "F0" : "F0, N");
    b.shapeRange("en", {{1, 1}, {2, 2}, {1, maxFrames}});
    return b;
}

TinyBundle noiseBundle() {
    TinyBundle b(bundleStem(korvane::ModelNames::KokoroAne::noise));
    b.main("tensor<fp32, [1, ?]> F0_curve, tensor<fp32, [1, 128]> style_timbre",
           element("style_timbre", "t0", 0) + element("style_timbre", "t1", 1) + R"(
        tensor<fp32, [1, ?]> harmonic = mul(x = F0_curve, y = t0);
        tensor<fp32, [1, 1, ?]> harmonic3 = expand_dims(x = harmonic, axes = tensor<int32, [1]>([1]));
        tensor<fp16, [1, 1, ?]> x_source_0 = cast(x = harmonic3, dtype = string("fp16"));
        tensor<fp32, [1, ?]> shifted = add(x = F0_curve, y = t1);
        tensor<fp16, [1, ?]> x_source_1 = cast(x = shifted, dtype = string("fp16"));)",
           "x_source_0, x_source_1");
    b.shapeRange("F0_curve", {{1, 1}, {1, maxFrames}});
    return b;
}

TinyBundle vocoderBundle() {
    TinyBundle b(bundleStem(korvane::ModelNames::KokoroAne::vocoder));
    const std::string body = "        tensor<fp32, [1, 2, ?]> asr32 = cast(x = asr, dtype = string(\"fp32\"));\n" + row("asr32", "ids", 0) +
                             row("asr32", "masks", 1) +
                             "        tensor<fp32, [1, 128]> timbre32 = cast(x = style_timbre, dtype = string(\"fp32\"));\n" +
                             element("timbre32", "t2", 2) + R"(
        tensor<fp32, [1, ?]> f0 = cast(x = F0_curve, dtype = string("fp32"));
        tensor<fp32, [1, ?]> n = cast(x = N_pred, dtype = string("fp32"));
        tensor<fp32, [1, 1, ?]> source0_3 = cast(x = x_source_0, dtype = string("fp32"));
        tensor<fp32, [1, ?]> source0 = squeeze(x = source0_3, axes = tensor<int32, [1]>([1]));
        tensor<fp32, [1, ?]> source1 = cast(x = x_source_1, dtype = string("fp32"));
        tensor<fp32, [1, ?]> sum1 = add(x = source1, y = n);
        tensor<fp32, [1, ?]> sum2 = add(x = sum1, y = masks);
        tensor<fp32, [1, ?]> sum3 = add(x = sum2, y = t2);
        tensor<fp32, [1, ?]> third = add(x = sum3, y = f0);
        tensor<fp32, [1, ?, 1]> first3 = expand_dims(x = ids, axes = tensor<int32, [1]>([2]));
        tensor<fp32, [1, ?, 1]> second3 = expand_dims(x = source0, axes = tensor<int32, [1]>([2]));
        tensor<fp32, [1, ?, 1]> third3 = expand_dims(x = third, axes = tensor<int32, [1]>([2]));
        tensor<fp32, [1, ?, 3]> x_pre = concat(values = (first3, second3, third3), axis = int32(2));)";
    b.main(
        "tensor<fp16, [1, 2, ?]> asr, tensor<fp16, [1, ?]> F0_curve, tensor<fp16, [1, ?]> N_pred, tensor<fp16, [1, 1, ?]> x_source_0, "
        "tensor<fp16, [1, ?]> x_source_1, tensor<fp16, [1, 128]> style_timbre",
        body, "x_pre");
    b.shapeRange("asr", {{1, 1}, {2, 2}, {1, maxFrames}});
    b.shapeRange("F0_curve", {{1, 1}, {1, maxFrames}});
    b.shapeRange("N_pred", {{1, 1}, {1, maxFrames}});
    b.shapeRange("x_source_0", {{1, 1}, {1, 1}, {1, maxFrames}});
    b.shapeRange("x_source_1", {{1, 1}, {1, maxFrames}});
    return b;
}

TinyBundle tailBundle() {
    TinyBundle b(bundleStem(korvane::ModelNames::KokoroAne::tail));
    b.main("tensor<fp32, [1, ?, 3]> x_pre", R"(
        tensor<fp32, [1, ?]> audio = reshape(x = x_pre, shape = tensor<int32, [2]>([1, -1]));)",
           "audio");
    b.shapeRange("x_pre", {{1, 1}, {1, maxFrames}, {3, 3}});
    return b;
}

void writeStageBundles(const fs::path& folder, const StagePrograms& programs) {
    fs::create_directories(folder);
    for (const auto& bundle : {albertBundle(), postAlbertBundle(programs), alignmentBundle(), prosodyBundle(programs.variant),
                               noiseBundle(), vocoderBundle(), tailBundle()}) {
        bundle.writeTo(folder);
    }
}

std::vector<float> expectedAudio(const std::vector<std::int32_t>& ids, const std::vector<std::int32_t>& frames,
                                 const std::vector<float>& styleS, const std::vector<float>& styleTimbre) {
    const float mask = 1;
    std::vector<float> audio;
    for (std::size_t t = 0; t < ids.size(); ++t) {
        const auto id = static_cast<float>(ids[t]);
        const float f0 = half(id + half(styleS[0]));
        const float source0 = half(f0 * styleTimbre[0]);
        const float source1 = half(f0 + styleTimbre[1]);
        const float third = source1 + mask + mask + half(styleTimbre[2]) + f0;
        for (std::int32_t f = 0; f < frames[t]; ++f) audio.insert(audio.end(), {id, source0, third});
    }
    return audio;
}

std::string voicePackBytes() {
    std::vector<float> values;
    for (int r = 0; r < 510; ++r)
        for (int c = 0; c < 256; ++c) values.push_back(static_cast<float>(r) + static_cast<float>(c) / 256.0f);
    std::string bytes(values.size() * sizeof(float), '\0');
    std::memcpy(bytes.data(), values.data(), bytes.size());
    return bytes;
}

std::string vocabJson(const std::vector<std::pair<std::string, std::int32_t>>& entries) {
    std::string json = "{";
    for (const auto& [character, id] : entries) json += (json.size() > 1 ? ", \"" : "\"") + character + "\": " + std::to_string(id);
    return json + "}";
}

void writeVariantFolder(const fs::path& folder, const StagePrograms& programs, bool voicesSubdir) {
    writeStageBundles(folder, programs);
    platform::sys::writeFileAtomically(folder / "vocab.json", vocabJson({{"a", 1}, {"b", 2}, {"c", 3}, {"d", 4}, {"e", 5}}));
    platform::sys::writeFileAtomically(folder / (voicesSubdir ? "voices/zf_001.bin" : "af_heart.bin"), voicePackBytes());
}

}  // namespace testsupport::kokoro
