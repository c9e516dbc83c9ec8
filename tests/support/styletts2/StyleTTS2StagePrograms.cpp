#include "support/styletts2/StyleTTS2StagePrograms.h"

#include <stdexcept>
#include <string_view>
#include <vector>

#include "korvane/ModelNames.h"
#include "support/ml/ProgramBuilder.h"

namespace testsupport::styletts2 {

namespace fs = std::filesystem;
namespace names = korvane::ModelNames::StyleTTS2;

namespace {

std::string stem(std::string_view bundle) {
    return std::string(bundle.substr(0, bundle.find('.')));
}

// Element 0 of a [1, 128] style as [1, 1].
std::string first(const std::string& style, const std::string& name) {
    return "        tensor<fp32, [1, 1]> " + name + " = slice_by_size(x = " + style + ", begin = " + ints({0, 0}) +
           ", size = " + ints({1, 1}) + ");\n";
}

// Channel `c` of a [1, C, ?] array as [1, ?].
std::string channel(const std::string& source, const std::string& name, int c) {
    return "        tensor<fp32, [1, 1, ?]> " + name + "3 = slice_by_index(x = " + source + ", begin = " + ints({0, c, 0}) +
           ", end = " + ints({1, c + 1, 0}) + ", end_mask = tensor<bool, [3]>([true, false, true]));\n" + "        tensor<fp32, [1, ?]> " +
           name + " = squeeze(x = " + name + "3, axes = " + ints({1}) + ");\n";
}

std::string bucketName(std::string_view defaultName, std::int64_t padded) {
    if (padded == 57) return stem(defaultName);
    if (padded != 64 && padded != 128 && padded != 256) throw std::invalid_argument("no bucket of " + std::to_string(padded));
    return stem(defaultName) + "_t" + std::to_string(padded);
}

}  // namespace

TinyBundle textEncoderBundle() {
    TinyBundle b(stem(names::textEncoderFile));
    b.main("tensor<int32, [1, ?]> tokens, tensor<int32, [1]> input_lengths, tensor<fp32, [1, ?]> text_mask", R"(
        tensor<fp32, [1, ?]> ids = cast(x = tokens, dtype = string("fp32"));
        tensor<fp32, [1, ?]> masked = add(x = ids, y = text_mask);
        tensor<fp32, [1, ?]> shifted = add(x = masked, y = fp32(0.5));
        tensor<fp32, [2, ?]> both = concat(values = (ids, shifted), axis = int32(0));
        tensor<fp32, [1, 2, ?]> text_features = expand_dims(x = both, axes = tensor<int32, [1]>([0]));)",
           "text_features");
    return b;
}

TinyBundle bertBundle(std::int64_t padded) {
    const std::string p = std::to_string(padded);
    TinyBundle b(bucketName(names::bertFile, padded));
    b.main("tensor<int32, [1, " + p + "]> tokens, tensor<int32, [1, " + p + "]> attention_mask", R"(
        tensor<fp32, [1, ?]> ids = cast(x = tokens, dtype = string("fp32"));
        tensor<fp32, [1, ?]> mask = cast(x = attention_mask, dtype = string("fp32"));
        tensor<fp32, [1, ?, 1]> ids3 = expand_dims(x = ids, axes = tensor<int32, [1]>([2]));
        tensor<fp32, [1, ?, 1]> mask3 = expand_dims(x = mask, axes = tensor<int32, [1]>([2]));
        tensor<fp32, [1, ?, 2]> bert_dur = concat(values = (ids3, mask3), axis = int32(2));
        tensor<fp32, [1, 2, ?]> d_en = transpose(x = bert_dur, perm = tensor<int32, [3]>([0, 2, 1]));)",
           "bert_dur, d_en");
    return b;
}

TinyBundle refEncoderBundle() {
    std::vector<float> ramp(256);
    for (std::size_t i = 0; i < ramp.size(); ++i) ramp[i] = static_cast<float>(i) / 256.0f;
    TinyBundle b(stem(names::refEncoderFile));
    b.weights("ramp", ramp);
    b.main("tensor<fp32, [1, 1, 80, ?]> mel", R"(
        tensor<fp32, [1, 256]> ramp = const()[name = string("ramp"), val = tensor<fp32, [1, 256]>(${ramp})];
        tensor<fp32, []> level = reduce_mean(x = mel, axes = tensor<int32, [4]>([0, 1, 2, 3]), keep_dims = bool(false));
        tensor<fp32, [1, 256]> ref_s = add(x = ramp, y = level);)",
           "ref_s");
    return b;
}

TinyBundle samplerBundle(std::int64_t padded) {
    TinyBundle b(bucketName(names::fusedDiffusionSamplerFile, padded));
    b.main("tensor<fp32, [1, 1, 256]> noise_init, tensor<fp32, [4, 1, 1, 256]> noises_aux, tensor<fp32, [1, " + std::to_string(padded) +
               ", 2]> embedding, tensor<fp32, [1, 256]> features",
           R"(
        tensor<fp32, [1, 256]> noise = reshape(x = noise_init, shape = tensor<int32, [2]>([1, 256]));
        tensor<fp32, [1, 256]> aux = reduce_sum(x = noises_aux, axes = tensor<int32, [2]>([0, 1]), keep_dims = bool(false));
        tensor<fp32, []> level = reduce_mean(x = embedding, axes = tensor<int32, [3]>([0, 1, 2]), keep_dims = bool(false));
        tensor<fp32, [1, 256]> a = add(x = features, y = noise);
        tensor<fp32, [1, 256]> b = add(x = a, y = aux);
        tensor<fp32, [1, 256]> style_pred = add(x = b, y = level);)",
           "style_pred");
    return b;
}

TinyBundle durationPredictorBundle() {
    std::vector<float> steps(durationClasses);
    for (int j = 0; j < durationClasses; ++j) steps[static_cast<std::size_t>(j)] = static_cast<float>(j) + 0.5f;
    const std::string k = std::to_string(durationClasses);
    TinyBundle b(stem(names::durationPredictorFile));
    b.weights("steps", steps);
    b.main("tensor<fp32, [1, 2, ?]> d_en, tensor<fp32, [1, 128]> s, tensor<fp32, [1, ?]> text_mask",
           "        tensor<fp32, [1, 1, " + k + "]> steps = const()[name = string(\"steps\"), val = tensor<fp32, [1, 1, " + k +
               "]>(${steps})];\n" + first("s", "s0") + R"(
        tensor<fp32, [1, ?, 2]> turned = transpose(x = d_en, perm = tensor<int32, [3]>([0, 2, 1]));
        tensor<fp32, [1, ?, 2]> d = add(x = turned, y = s0);
        tensor<fp32, [1, 1, ?]> id_row = slice_by_index(x = d_en, begin = tensor<int32, [3]>([0, 0, 0]), end = tensor<int32, [3]>([1, 1, 0]), end_mask = tensor<bool, [3]>([true, false, true]));
        tensor<fp32, [1, ?, 1]> id_column = transpose(x = id_row, perm = tensor<int32, [3]>([0, 2, 1]));
        tensor<fp32, [1, ?, )" +
               k + R"(]> gap = sub(x = id_column, y = steps);
        tensor<fp32, [1, ?, )" +
               k + R"(]> logits = mul(x = gap, y = fp32(100));)",
           "d, logits");
    return b;
}

TinyBundle fusedF0nHarSourceBundle() {
    TinyBundle b(stem(names::fusedF0nHarSourceFile));
    b.main("tensor<fp32, [1, 2, ?]> en, tensor<fp32, [1, 128]> s", first("s", "s0") + channel("en", "e0", 0) + channel("en", "e1", 1) + R"(
        tensor<fp32, [1, ?]> f0_curve = add(x = e0, y = s0);
        tensor<fp32, [1, ?]> n_curve = identity(x = e1);
        tensor<fp32, [1, ?]> both = add(x = f0_curve, y = n_curve);
        tensor<fp32, [1, 1, ?]> source_har = expand_dims(x = both, axes = tensor<int32, [1]>([1]));)",
           "f0_curve, n_curve, source_har");
    return b;
}

TinyBundle decoderPreBundle() {
    TinyBundle b(stem(names::decoderPreFile));
    b.main("tensor<fp32, [1, 2, ?]> asr, tensor<fp32, [1, ?]> f0_pred, tensor<fp32, [1, ?]> n_pred, tensor<fp32, [1, 128]> ref",
           first("ref", "r0") + channel("asr", "a0", 0) + R"(
        tensor<fp32, [1, ?]> curves = add(x = f0_pred, y = n_pred);
        tensor<fp32, [1, ?]> row = concat(values = (a0, curves), axis = int32(1));
        tensor<fp32, [1, ?]> lifted = add(x = row, y = r0);
        tensor<fp32, [1, 1, ?]> row3 = expand_dims(x = lifted, axes = tensor<int32, [1]>([1]));
        tensor<fp32, [1, 512, ?]> x_pre = tile(x = row3, reps = tensor<int32, [3]>([1, 512, 1]));)",
           "x_pre");
    return b;
}

TinyBundle decoderUpsampleBundle() {
    TinyBundle b(stem(names::decoderUpsampleFile));
    b.main("tensor<fp32, [1, 512, ?]> x_pre, tensor<fp32, [1, 128]> ref, tensor<fp32, [1, 1, ?]> har_source", first("ref", "r0") + R"(
        tensor<fp32, [1, 4, ?]> four = slice_by_index(x = x_pre, begin = tensor<int32, [3]>([0, 0, 0]), end = tensor<int32, [3]>([1, 4, 0]), end_mask = tensor<bool, [3]>([true, false, true]));
        tensor<fp32, [1, ?, 4]> frames = transpose(x = four, perm = tensor<int32, [3]>([0, 2, 1]));
        tensor<fp32, [1, ?]> flat = reshape(x = frames, shape = tensor<int32, [2]>([1, -1]));
        tensor<fp32, []> source = reduce_mean(x = har_source, axes = tensor<int32, [3]>([0, 1, 2]), keep_dims = bool(false));
        tensor<fp32, [1, ?]> lifted = add(x = flat, y = r0);
        tensor<fp32, [1, ?]> audio = add(x = lifted, y = source);)",
           "audio");
    return b;
}

void writeDefaultBundles(const fs::path& folder) {
    for (const auto& bundle : {textEncoderBundle(), bertBundle(), refEncoderBundle(), samplerBundle(), durationPredictorBundle(),
                               fusedF0nHarSourceBundle(), decoderPreBundle(), decoderUpsampleBundle()})
        bundle.writeTo(folder);
}

void writeBucketBundles(const fs::path& folder, std::int64_t t) {
    bertBundle(t).writeTo(folder);
    samplerBundle(t).writeTo(folder);
}

void writeRepository(const fs::path& folder) {
    writeDefaultBundles(folder / "iteration_3" / "compiled");
    for (std::int64_t t : {64, 128, 256}) writeBucketBundles(folder, t);
}

}  // namespace testsupport::styletts2
