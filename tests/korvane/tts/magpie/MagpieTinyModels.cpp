#include "MagpieTinyModels.h"

#include <string>

#include "korvane/tts/magpie/pipeline/synthesize/MagpieKvCache.h"
#include "support/ml/TinyBundle.h"

namespace magpietests {

namespace {

using korvane::MagpieKvCache;

const std::string cacheType = "tensor<fp16, [1, 16, 2, 4]>";
const std::string encoderInputs = "tensor<fp32, [1, 4, 8]> encoder_output, tensor<fp32, [1, 4]> encoder_mask";

std::string layerIndex(int layer) {
    return std::to_string(layer);
}

}  // namespace

std::shared_ptr<platform::ml::Model> decoderStep(const std::filesystem::path& folder) {
    std::string parameters = "tensor<fp32, [1, 1, 8]> audio_embed, " + encoderInputs;
    std::string body =
        "        tensor<fp32, [1, 1, 2, 4]> row = reshape(x = audio_embed, shape = tensor<int32, [4]>([1, 1, 2, 4]));\n"
        "        tensor<fp32, [1, 1, 8]> input = mul(x = audio_embed, y = fp32(0x1p+1));\n";
    std::string returns;
    for (int layer = 0; layer < tinyLayers; ++layer) {
        const std::string l = layerIndex(layer);
        parameters += ", " + cacheType + " cache_k" + l + ", " + cacheType + " cache_v" + l + ", tensor<fp16, [1]> position" + l;
        const std::string k(MagpieKvCache::cacheKOutputKeys[layer]);
        const std::string v(MagpieKvCache::cacheVOutputKeys[layer]);
        const std::string p(MagpieKvCache::positionOutputKeys[layer]);
        body += "        tensor<fp32, [1, 1, 2, 4]> k32_" + l + " = add(x = row, y = fp32(" + l + "));\n" +
                "        tensor<fp32, [1, 1, 2, 4]> v32_" + l + " = mul(x = k32_" + l + ", y = fp32(-1));\n" +
                "        tensor<fp16, [1, 1, 2, 4]> k16_" + l + " = cast(x = k32_" + l + ", dtype = string(\"fp16\"));\n" +
                "        tensor<fp16, [1, 1, 2, 4]> v16_" + l + " = cast(x = v32_" + l + ", dtype = string(\"fp16\"));\n" +
                "        tensor<int32, [1]> at_" + l + " = cast(x = position" + l + ", dtype = string(\"int32\"));\n" +
                "        tensor<int32, [1]> next_" + l + " = add(x = at_" + l + ", y = int32(1));\n" + "        tensor<int32, [4]> begin_" +
                l + " = concat(values = (tensor<int32, [1]>([0]), at_" + l + ", tensor<int32, [2]>([0, 0])), axis = int32(0));\n" +
                "        tensor<int32, [4]> end_" + l + " = concat(values = (tensor<int32, [1]>([1]), next_" + l +
                ", tensor<int32, [2]>([2, 4])), axis = int32(0));\n" + "        " + cacheType + " " + k + " = slice_update(x = cache_k" +
                l + ", update = k16_" + l + ", begin = begin_" + l + ", end = end_" + l + ");\n" + "        " + cacheType + " " + v +
                " = slice_update(x = cache_v" + l + ", update = v16_" + l + ", begin = begin_" + l + ", end = end_" + l + ");\n" +
                "        tensor<fp16, [1]> " + p + " = add(x = position" + l + ", y = fp16(0x1p+0));\n";
        returns += k + ", " + v + ", " + p + ", ";
    }
    testsupport::TinyBundle bundle("decoder_step");
    bundle.main(parameters, body, returns + "input");
    return bundle.load(folder);
}

std::shared_ptr<platform::ml::Model> decoderPrefill(const std::filesystem::path& folder, int rows) {
    const std::string r = std::to_string(rows);
    const std::string parameters = "tensor<fp32, [1, " + r + ", 8]> audio_embed, " + encoderInputs;
    std::string body =
        "        tensor<fp32, [1, " + r + ", 2, 4]> x = reshape(x = audio_embed, shape = tensor<int32, [4]>([1, " + r + ", 2, 4]));\n";
    std::string returns;
    for (int layer = 0; layer < tinyLayers; ++layer) {
        const std::string l = layerIndex(layer);
        const std::string out(MagpieKvCache::prefillCacheOutputKeys[layer]);
        body += "        tensor<fp32, [1, " + r + ", 2, 4]> k_" + l + " = add(x = x, y = fp32(" + l + "));\n" +
                "        tensor<fp32, [1, 16, 2, 4]> kp_" + l + " = pad(x = k_" + l + ", pad = tensor<int32, [8]>([0, 0, 0, " +
                std::to_string(tinyCacheLength - rows) + ", 0, 0, 0, 0]), mode = string(\"constant\"), constant_val = fp32(0x0p+0));\n" +
                "        tensor<fp32, [1, 16, 2, 4]> vp_" + l + " = mul(x = kp_" + l + ", y = fp32(-1));\n" +
                "        tensor<fp32, [2, 16, 2, 4]> kv_" + l + " = concat(values = (kp_" + l + ", vp_" + l + "), axis = int32(0));\n" +
                "        tensor<fp32, [2, 1, 16, 2, 4]> kv5_" + l + " = reshape(x = kv_" + l +
                ", shape = tensor<int32, [5]>([2, 1, 16, 2, 4]));\n" + "        tensor<fp16, [2, 1, 16, 2, 4]> " + out +
                " = cast(x = kv5_" + l + ", dtype = string(\"fp16\"));\n";
        returns += (layer ? ", " : "") + out;
    }
    testsupport::TinyBundle bundle("decoder_prefill");
    bundle.main(parameters, body, returns);
    return bundle.load(folder);
}

std::shared_ptr<platform::ml::Model> codec(const std::filesystem::path& folder, int codebooks, int samplesPerFrame) {
    const std::string n = std::to_string(codebooks);
    const std::string s = std::to_string(samplesPerFrame);
    const std::string total = std::to_string(64 * samplesPerFrame);
    testsupport::TinyBundle bundle("nanocodec_decoder");
    bundle.main("tensor<int32, [1, " + n + ", 64]> tokens",
                "        tensor<int32, [1, 1, 64]> first = slice_by_index(x = tokens, begin = tensor<int32, [3]>([0, 0, 0]), end = "
                "tensor<int32, [3]>([1, 1, 64]));\n"
                "        tensor<fp32, [1, 1, 64]> codes = cast(x = first, dtype = string(\"fp32\"));\n"
                "        tensor<fp32, [64, 1]> column = reshape(x = codes, shape = tensor<int32, [2]>([64, 1]));\n"
                "        tensor<fp32, [64, " +
                    s + "]> repeated = tile(x = column, reps = tensor<int32, [2]>([1, " + s +
                    "]));\n"
                    "        tensor<fp32, [1, " +
                    total + "]> audio = reshape(x = repeated, shape = tensor<int32, [2]>([1, " + total + "]));\n",
                "audio");
    return bundle.load(folder);
}

}  // namespace magpietests
