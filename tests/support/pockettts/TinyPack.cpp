#include "support/pockettts/TinyPack.h"

#include <charconv>
#include <stdexcept>

#include "korvane/ModelNames.h"
#include "platform/sys/FileIO.h"
#include "support/ml/ProgramBuilder.h"
#include "support/pockettts/VoiceFiles.h"

namespace testsupport::pockettts {

namespace fs = std::filesystem;
namespace names = korvane::ModelNames::PocketTTS;

namespace {

const std::string cacheType = "tensor<fp32, [2, 1, 512, 16, 64]>";
const std::string positionType = "tensor<fp32, [1]>";

// "fp32(0x1.8p+1)": exact whatever the value.
std::string fp32(float value) {
    char digits[64];
    const auto [end, error] = std::to_chars(digits, digits + sizeof digits, value, std::chars_format::hex);
    if (error != std::errc()) throw std::logic_error("unprintable float");
    std::string text(digits, end);
    if (text.front() == '-') return "fp32(-0x" + text.substr(1) + ")";
    return "fp32(0x" + text + ")";
}

std::string layerParameters(std::size_t layers) {
    std::string text;
    for (std::size_t i = 0; i < layers; ++i) {
        text += ", " + cacheType + " cache" + std::to_string(i) + ", " + positionType + " position" + std::to_string(i);
    }
    return text;
}

// Caches through, positions plus one; the returns list the layers last to first, so that
// discovery has to sort them.
void addLayerOutputs(std::size_t layers, const std::set<std::string>& omitted, std::string& body, std::vector<std::string>& returns) {
    for (std::size_t i = layers; i-- > 0;) {
        const std::string cache = cacheOutputName(i), position = positionOutputName(i);
        body +=
            "        " + cacheType + " " + cache + " = identity(x = cache" + std::to_string(i) + ")[name = string(\"" + cache + "\")];\n";
        body += "        " + positionType + " " + position + " = add(x = position" + std::to_string(i) + ", y = " + fp32(1) +
                ")[name = string(\"" + position + "\")];\n";
        if (!omitted.count(position)) returns.push_back(position);
        if (!omitted.count(cache)) returns.push_back(cache);
    }
}

std::string joined(const std::vector<std::string>& names) {
    std::string text;
    for (const auto& name : names) text += (text.empty() ? "" : ", ") + name;
    return text;
}

}  // namespace

std::string cacheOutputName(std::size_t layer) {
    return "new_cache_" + std::to_string(2 * layer + 1) + "_update";
}
std::string positionOutputName(std::size_t layer) {
    return "var_" + std::to_string(100 + 7 * layer);
}

korvane::PocketTtsLayerKeys tinyLayerKeys(std::size_t layers, korvane::PocketTtsLayerKeys::ModelKind kind) {
    korvane::PocketTtsLayerKeys keys;
    for (std::size_t i = 0; i < layers; ++i) {
        keys.cacheKeys.push_back(cacheOutputName(i));
        keys.positionKeys.push_back(positionOutputName(i));
    }
    if (kind == korvane::PocketTtsLayerKeys::ModelKind::flowlm) {
        keys.transformerOut = transformerOutputName;
        keys.eosLogit = eosOutputName;
    }
    return keys;
}

TinyBundle condStepBundle(const StepModelOptions& options) {
    std::string body;
    std::vector<std::string> returns;
    addLayerOutputs(options.layers, options.omittedOutputs, body, returns);
    TinyBundle bundle{std::string(names::condStep)};
    bundle.main("tensor<fp32, [1, 1, 1024]> conditioning" + layerParameters(options.layers), body, joined(returns));
    return bundle;
}

TinyBundle flowLmStepBundle(const StepModelOptions& options, korvane::PocketTtsPrecision precision) {
    std::string body = R"(        tensor<bool, [1, 1, 32]> missing = not_equal(x = sequence, y = sequence)[name = string("missing")];
        tensor<fp32, [1, 1, 32]> bos = reshape(x = bos_emb, shape = )" +
                       ints({1, 1, 32}) + R"()[name = string("bos")];
        tensor<fp32, [1, 1, 32]> frame = select(cond = missing, a = bos, b = sequence)[name = string("frame")];
        tensor<fp32, [1, 1, 1024]> transformer_out = tile(x = frame, reps = )" +
                       ints({1, 1, 32}) + R"()[name = string("transformer_out")];
        tensor<fp32, [1, 1, 1]> p0 = reshape(x = position0, shape = )" +
                       ints({1, 1, 1}) + R"()[name = string("p0")];
        tensor<fp32, [1, 1, 1]> eos_logit = sub(x = p0, y = )" +
                       fp32(options.eosPosition + 3.5f) + R"()[name = string("eos_logit")];
)";
    std::vector<std::string> returns;
    for (const std::string& name : {transformerOutputName, eosOutputName})
        if (!options.omittedOutputs.count(name)) returns.push_back(name);
    addLayerOutputs(options.layers, options.omittedOutputs, body, returns);
    TinyBundle bundle{std::string(precision == korvane::PocketTtsPrecision::int8 ? names::flowlmStepV2 : names::flowlmStep)};
    bundle.main("tensor<fp32, [1, 1, 32]> sequence, tensor<fp32, [32]> bos_emb" + layerParameters(options.layers), body, joined(returns));
    return bundle;
}

TinyBundle flowDecoderBundle() {
    TinyBundle bundle{std::string(names::flowDecoder)};
    bundle.main("tensor<fp32, [1, 1024]> transformer_out, tensor<fp32, [1, 32]> latent, tensor<fp32, [1, 1]> s, tensor<fp32, [1, 1]> t",
                R"(        tensor<fp32, [1, 32]> head = slice_by_size(x = transformer_out, begin = )" + ints({0, 0}) +
                    ", size = " + ints({1, 32}) + R"()[name = string("head")];
        tensor<fp32, [1, 1]> twice_t = mul(x = t, y = )" +
                    fp32(2) + R"()[name = string("twice_t")];
        tensor<fp32, [1, 32]> velocity = add(x = head, y = twice_t)[name = string("velocity")];)",
                velocityOutputName);
    return bundle;
}

TinyBundle mimiDecoderBundle(const MimiModelOptions& options) {
    std::string body = R"(        tensor<fp32, [1, 32, 1]> oldest = slice_by_size(x = conv0_prev, begin = )" + ints({0, 0, 0}) +
                       ", size = " + ints({1, 32, 1}) + R"()[name = string("oldest")];
        tensor<fp32, [1, 32]> oldest2 = reshape(x = oldest, shape = )" +
                       ints({1, 32}) + R"()[name = string("oldest2")];
        tensor<fp32, [1, 32]> mixed = add(x = latent, y = oldest2)[name = string("mixed")];
        tensor<fp32, [1, 32]> shifted = add(x = mixed, y = attn0_offset)[name = string("shifted")];
        tensor<fp32, [1, 1, 32]> row = reshape(x = shifted, shape = )" +
                       ints({1, 1, 32}) + R"()[name = string("row")];
        tensor<fp32, [1, 1, 1920]> samples = tile(x = row, reps = )" +
                       ints({1, 1, 60}) + R"()[name = string("samples")];
        tensor<fp32, [1]> var_7 = add(x = attn0_offset, y = attn1_offset)[name = string("var_7")];
        tensor<fp32, [1]> var_20 = identity(x = attn1_offset)[name = string("var_20")];
        tensor<fp32, [1, 32, 1]> newest = slice_by_size(x = conv0_prev, begin = )" +
                       ints({0, 0, 1}) + ", size = " + ints({1, 32, 1}) + R"()[name = string("newest")];
        tensor<fp32, [1, 32, 1]> incoming = reshape(x = latent, shape = )" +
                       ints({1, 32, 1}) + R"()[name = string("incoming")];
        tensor<fp32, [1, 32, 2]> var_113 = concat(values = (newest, incoming), axis = int32(2))[name = string("var_113")];
)";
    const std::string audioType = options.halfAudio ? "fp16" : "fp32";
    body += "        tensor<" + audioType +
            ", [1, 1, 1920]> audio = " + (options.halfAudio ? "cast(x = samples, dtype = string(\"fp16\"))" : "identity(x = samples)") +
            "[name = string(\"audio\")];";
    std::vector<std::string> returns;
    for (const std::string& name :
         {audioOutputName, std::string("var_20"), std::string("res0_conv0_first"), std::string("var_113"), std::string("var_7")}) {
        if (!options.omittedOutputs.count(name)) returns.push_back(name);
    }
    TinyBundle bundle{std::string(names::mimiDecoder)};
    bundle.main(
        "tensor<fp32, [1, 32]> latent, tensor<fp32, [1]> attn0_offset, tensor<fp32, [1]> attn1_offset, tensor<fp32, [1, 32, 2]> "
        "conv0_prev, tensor<fp32, [1, 4]> res0_conv0_first",
        body, joined(returns));
    return bundle;
}

float encoderRowValue(std::size_t d) {
    return static_cast<float>(d % 8 + 1) / 8;
}

TinyBundle mimiEncoderBundle(bool halfOutput) {
    std::vector<float> row(1024);
    for (std::size_t d = 0; d < row.size(); ++d) row[d] = encoderRowValue(d);
    TinyBundle bundle{std::string(names::mimiEncoder)};
    bundle.weights("row", row);
    std::string body = R"(        tensor<fp32, [1, 125, 1920]> frames = reshape(x = audio, shape = )" + ints({1, 125, 1920}) +
                       R"()[name = string("frames")];
        tensor<fp32, [1, 125, 1]> means = reduce_mean(x = frames, axes = tensor<int32, [1]>([2]), keep_dims = true)[name = string("means")];
        tensor<fp32, [1, 1, 1024]> row = const()[name = string("row"), val = tensor<fp32, [1, 1, 1024]>(${row})];
        tensor<fp32, [1, 125, 1024]> scaled = mul(x = means, y = row)[name = string("scaled")];
)";
    body +=
        halfOutput
            ? R"(        tensor<fp16, [1, 125, 1024]> conditioning = cast(x = scaled, dtype = string("fp16"))[name = string("conditioning")];)"
            : R"(        tensor<fp32, [1, 125, 1024]> conditioning = identity(x = scaled)[name = string("conditioning")];)";
    bundle.main("tensor<fp32, [1, 1, 240000]> audio", body, "conditioning");
    return bundle;
}

std::map<std::string, std::vector<float>> defaultMimiInitialState() {
    std::vector<float> prev(64);
    for (std::size_t i = 0; i < prev.size(); ++i) prev[i] = static_cast<float>(i) / 4;
    return {{"attn0_offset", {10}}, {"attn1_offset", {1}}, {"conv0_prev", prev}};
}

TinyPack::TinyPack() {
    for (const auto& [name, values] : defaultMimiInitialState()) mimiInitialState[name] = floatBytes(values);
}

fs::path writeTinyPack(const fs::path& packFolder, const TinyPack& pack) {
    const StepModelOptions steps{static_cast<std::size_t>(korvane::transformerLayers(pack.language)), pack.eosPosition, {}};
    condStepBundle(steps).writeTo(packFolder);
    flowLmStepBundle(steps, pack.precision).writeTo(packFolder);
    flowDecoderBundle().writeTo(packFolder);
    mimiDecoderBundle({pack.halfAudio, {}}).writeTo(packFolder);
    writeConstantsPack(packFolder, pack.constants);
    const fs::path states = packFolder / names::constantsBinDir / "mimi_init_state";
    for (const auto& [name, bytes] : pack.mimiInitialState) platform::sys::writeFileAtomically(states / (name + ".bin"), bytes);
    return packFolder;
}

}  // namespace testsupport::pockettts
