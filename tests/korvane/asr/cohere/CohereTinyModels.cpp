#include "CohereTinyModels.h"

#include <fstream>
#include <random>

#include "korvane/ModelNames.h"
#include "support/ml/TinyBundle.h"

namespace coheretest {

namespace fs = std::filesystem;
namespace ml = platform::ml;
using korvane::CoherePipeline;

namespace {

constexpr int rows = 36;
constexpr int positions = 108;
constexpr int promptSteps = 9;

std::vector<std::int32_t> table(const std::map<int, std::vector<int>>& script, int fallback) {
    std::vector<std::int32_t> values(rows * positions, fallback);
    for (const auto& [row, tokens] : script) {
        for (std::size_t i = 0; i < tokens.size() && promptSteps + i < positions; ++i)
            values[row * positions + promptSteps + i] = tokens[i];
    }
    return values;
}

std::string cacheNames(char kind) {
    std::string names;
    for (int layer = 0; layer < 8; ++layer)
        names += std::string(names.empty() ? "" : ", ") + kind + "_cache_" + std::to_string(layer) + "_out";
    return names;
}

}  // namespace

void writeEncoder(const fs::path& folder) {
    testsupport::TinyBundle b{std::string(korvane::ModelNames::CohereTranscribe::encoder)};
    b.main(
        "tensor<fp32, [1, 128, 3500]> input_features, tensor<int32, [1]> feature_length",
        R"(        tensor<fp32, [1, 1, 3500]> band = slice_by_size(x = input_features, begin = tensor<int32, [3]>([0, 0, 0]), size = tensor<int32, [3]>([1, 1, 3500]));
        tensor<fp32, [1, 1, 3504]> padded = pad(x = band, pad = tensor<int32, [2]>([0, 4]), mode = string("constant"), constant_val = fp32(0x0p+0));
        tensor<fp32, [1, 438, 8]> frames = reshape(x = padded, shape = tensor<int32, [3]>([1, 438, 8]));
        tensor<fp32, [1, 438, 1]> pooled = reduce_mean(x = frames, axes = tensor<int32, [1]>([2]), keep_dims = bool(true));
        tensor<fp32, [1]> length = cast(x = feature_length, dtype = string("fp32"));
        tensor<fp32, [1, 1, 1]> length3 = reshape(x = length, shape = tensor<int32, [3]>([1, 1, 1]));
        tensor<fp32, [1, 438, 1]> lengths = tile(x = length3, reps = tensor<int32, [3]>([1, 438, 1]));
        tensor<fp32, [1, 438, 2]> hidden_states = concat(values = (pooled, lengths), axis = int32(2));)",
        "hidden_states");
    b.writeTo(folder);
}

void writeDecoder(const fs::path& folder, const Script& script, CoherePipeline::DecoderVariant variant, CacheType cache) {
    const bool half = cache == CacheType::fp16;
    const std::string t = half ? "fp16" : "fp32";
    const std::string cacheType = "tensor<" + t + ", [1, 8, 108, 128]>";
    const bool fixedMask = CoherePipeline::usesStaticSelfMask(variant);
    std::string parameters =
        "tensor<int32, [1, 1]> input_id, tensor<int32, [1, 1]> position_id, tensor<fp32, [1, 438, 2]> encoder_hidden_states, "
        "tensor<" +
        t + ", [1, 1, 1, 438]> cross_attention_mask, tensor<" + t + ", [1, 1, 1, " + (fixedMask ? "108" : "?") + "]> attention_mask";
    for (char kind : {'k', 'v'}) {
        for (int layer = 0; layer < 8; ++layer) parameters += ", " + cacheType + " " + kind + "_cache_" + std::to_string(layer);
    }
    // Rows of the caches, then the count of marked rows and the checks of the mask and the values.
    std::string body = R"(
        tensor<fp32, [1, 1]> fed = cast(x = input_id, dtype = string("fp32"));
        tensor<fp32, [1, 1, 1, 1]> fed4 = reshape(x = fed, shape = tensor<int32, [4]>([1, 1, 1, 1]));
        tensor<fp32, [1, 1, 1, 126]> rest = fill(shape = tensor<int32, [4]>([1, 1, 1, 126]), value = fp32(0x0p+0));
        tensor<fp32, [1, 1, 1, 128]> row = concat(values = (tensor<fp32, [1, 1, 1, 1]>([1]), fed4, rest), axis = int32(3));
        tensor<fp32, [1, 8, 1, 128]> k_row32 = tile(x = row, reps = tensor<int32, [4]>([1, 8, 1, 1]));
        tensor<fp32, [1, 8, 1, 128]> v_row32 = mul(x = k_row32, y = fp32(0x1p+1));
)";
    if (half) {
        body += R"(        tensor<fp16, [1, 8, 1, 128]> k_row = cast(x = k_row32, dtype = string("fp16"));
        tensor<fp16, [1, 8, 1, 128]> v_row = cast(x = v_row32, dtype = string("fp16"));
)";
    } else {
        body += R"(        tensor<fp32, [1, 8, 1, 128]> k_row = identity(x = k_row32);
        tensor<fp32, [1, 8, 1, 128]> v_row = identity(x = v_row32);
)";
    }
    body += R"(        tensor<int32, [1]> p = reshape(x = position_id, shape = tensor<int32, [1]>([1]));
        tensor<int32, [1]> p1 = add(x = p, y = int32(1));
        tensor<int32, [4]> begin = concat(values = (tensor<int32, [2]>([0, 0]), p, tensor<int32, [1]>([0])), axis = int32(0));
        tensor<int32, [4]> end = concat(values = (tensor<int32, [2]>([1, 8]), p1, tensor<int32, [1]>([128])), axis = int32(0));
)";
    for (char kind : {'k', 'v'}) {
        for (int layer = 0; layer < 8; ++layer) {
            const std::string name = std::string(1, kind) + "_cache_" + std::to_string(layer);
            body += "        " + cacheType + " " + name + "_out = slice_update(x = " + name + ", update = " + kind +
                    "_row, begin = begin, end = end);\n";
        }
    }
    const std::string zero = t + "(0x0p+0)";
    body +=
        "        tensor<" + t +
        R"(, [1, 1, 108, 1]> k_marks = slice_by_index(x = k_cache_0_out, begin = tensor<int32, [4]>([0, 0, 0, 0]), end = tensor<int32, [4]>([1, 1, 108, 1]));
        tensor<)" +
        t +
        R"(, [1, 1, 108, 1]> v_marks = slice_by_index(x = v_cache_7_out, begin = tensor<int32, [4]>([0, 0, 0, 0]), end = tensor<int32, [4]>([1, 1, 108, 1]));
        tensor<fp32, [1, 1, 108, 1]> k_marks32 = cast(x = k_marks, dtype = string("fp32"));
        tensor<fp32, [1, 1, 108, 1]> v_marks32 = cast(x = v_marks, dtype = string("fp32"));
        tensor<fp32, [1, 1, 1, 1]> count = reduce_sum(x = k_marks32, axes = tensor<int32, [1]>([2]), keep_dims = bool(true));
        tensor<fp32, [1, 1, 1, 1]> v_count = reduce_sum(x = v_marks32, axes = tensor<int32, [1]>([2]), keep_dims = bool(true));
        tensor<fp32, [1, 1, 1, 1]> twice = mul(x = count, y = fp32(0x1p+1));
        tensor<bool, [1, 1, 1, 1]> values_ok = equal(x = v_count, y = twice);
        tensor<bool, [1, 1, 1, )" +
        (fixedMask ? "108" : "?") + R"(]> open = equal(x = attention_mask, y = )" + zero + R"();
        tensor<fp32, [1, 1, 1, )" +
        (fixedMask ? "108" : "?") + R"(]> open32 = cast(x = open, dtype = string("fp32"));
        tensor<fp32, [1, 1, 1, 1]> open_count = reduce_sum(x = open32, axes = tensor<int32, [1]>([3]), keep_dims = bool(true));
        tensor<bool, [1, 1, 1, 1]> mask_ok = equal(x = open_count, y = count);
        tensor<bool, [1, 1, 1, 1]> ok4 = logical_and(x = mask_ok, y = values_ok);
        tensor<bool, [1, 1]> ok = reshape(x = ok4, shape = tensor<int32, [2]>([1, 1]));
        tensor<fp32, [1, 1, 1]> length = slice_by_size(x = encoder_hidden_states, begin = tensor<int32, [3]>([0, 0, 1]), size = tensor<int32, [3]>([1, 1, 1]));
        tensor<fp32, [1, 1]> length2 = reshape(x = length, shape = tensor<int32, [2]>([1, 1]));
        tensor<int32, [1, 1]> frames = cast(x = length2, dtype = string("int32"));
        tensor<int32, [1, 1]> seconds = floor_div(x = frames, y = int32(100));
        tensor<int32, [1, 1]> script_row = minimum(x = seconds, y = int32(35));
        tensor<fp32, [1, 1]> count2 = reshape(x = count, shape = tensor<int32, [2]>([1, 1]));
        tensor<int32, [1, 1]> counted = cast(x = count2, dtype = string("int32"));
        tensor<int32, [1, 1]> step = sub(x = counted, y = int32(1));
        tensor<int32, [1, 1]> row_start = mul(x = script_row, y = int32(108));
        tensor<int32, [1, 1]> at = add(x = row_start, y = step);
        tensor<int32, [3888]> primary_table = const()[val = tensor<int32, [3888]>(${primary})];
        tensor<int32, [3888]> alternate_table = const()[val = tensor<int32, [3888]>(${alternate})];
        tensor<int32, [1, 1]> primary = gather(x = primary_table, indices = at, axis = int32(0));
        tensor<int32, [1, 1]> alternate = gather(x = alternate_table, indices = at, axis = int32(0));
        tensor<int32, [1, 1]> chosen = select(cond = ok, a = primary, b = int32()" +
        std::to_string(faultToken) + R"());
        tensor<fp32, [1, 1, 64]> first = one_hot(indices = chosen, one_hot_vector_size = int32(64), on_value = fp32(0x1p+1), off_value = fp32(0x0p+0));
        tensor<fp32, [1, 1, 64]> second = one_hot(indices = alternate, one_hot_vector_size = int32(64));
        tensor<fp32, [1, 1, 64]> logits = add(x = first, y = second);)";

    namespace names = korvane::ModelNames::CohereTranscribe;
    testsupport::TinyBundle b{std::string(fixedMask ? names::decoderCacheExternalV2 : names::decoderCacheExternal)};
    b.intWeights("primary", table(script.primary, korvane::CohereAsrConfig::SpecialTokens::eosToken));
    b.intWeights("alternate", table(script.alternate, 0));
    b.main(parameters, body, "logits, " + cacheNames('k') + ", " + cacheNames('v'));
    if (!fixedMask) b.shapeRange("attention_mask", {{1, 1}, {1, 1}, {1, 1}, {1, 108}});
    b.writeTo(folder);
}

void writeVocabulary(const fs::path& folder, const std::map<int, std::string>& pieces) {
    std::string json = "{";
    for (const auto& [id, piece] : pieces) json += (json.size() > 1 ? ", \"" : "\"") + std::to_string(id) + "\": \"" + piece + "\"";
    fs::create_directories(folder);
    std::ofstream(folder / "vocab.json") << json << "}";
}

std::vector<float> audioOfSeconds(int seconds, int extra) {
    std::mt19937 random(static_cast<unsigned>(seconds * 7919 + extra));
    std::normal_distribution<float> noise(0.0f, 0.01f);
    std::vector<float> samples(static_cast<std::size_t>(seconds) * 16000 + static_cast<std::size_t>(extra));
    for (float& s : samples) s = noise(random);
    return samples;
}

RecordingModel recording(std::shared_ptr<const ml::Model> inner, std::function<void(ml::DictionaryFeatureProvider&, std::size_t)> edit) {
    ml::ModelDescription description = inner->description();
    for (auto& output : description.outputs) {
        output.isOptional = true;
        output.multiArrayConstraint.reset();
    }
    auto calls = std::make_shared<std::vector<ml::DictionaryFeatureProvider>>();
    auto model = std::make_shared<ml::FunctionModel>(description, [inner, edit, calls](const ml::FeatureProvider& input, ml::ModelState*) {
        std::map<std::string, ml::FeatureValue> values;
        for (const auto& name : input.featureNames()) values.emplace(name, *input.featureValue(name));
        calls->emplace_back(values);
        auto output = inner->predict(input);
        if (edit) edit(output, calls->size() - 1);
        return output;
    });
    return {model, calls};
}

}  // namespace coheretest
