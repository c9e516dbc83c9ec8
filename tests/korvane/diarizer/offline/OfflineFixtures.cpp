#include "OfflineFixtures.h"

#include <algorithm>
#include <cstring>
#include <numeric>

namespace offlinetests {

testsupport::TinyBundle pldaRhoBundle() {
    testsupport::TinyBundle bundle("PldaRho");
    bundle.main("tensor<fp32, [is0, 256]> embedding", R"(
        tensor<fp32, [is0, 128]> low = slice_by_size(x = embedding, begin = tensor<int32, [2]>([0, 0]), size = tensor<int32, [2]>([-1, 128]))[name = string("low")];
        tensor<fp32, [is0, 128]> high = slice_by_size(x = embedding, begin = tensor<int32, [2]>([0, 128]), size = tensor<int32, [2]>([-1, 128]))[name = string("high")];
        tensor<fp32, [is0, 128]> rho = sub(x = low, y = high)[name = string("rho")];)",
                "rho");
    bundle.shapeRange("embedding", {{1, 32}, {256, 256}});
    return bundle;
}

std::vector<double> expectedRho(const std::vector<float>& embedding) {
    std::vector<double> rho(128);
    for (std::size_t k = 0; k < 128; ++k) rho[k] = static_cast<double>(embedding[k] - embedding[k + 128]);
    return rho;
}

void writeOfflineBundles(const std::filesystem::path& folder) {
    testsupport::TinyBundle segmentation("Segmentation");
    segmentation.main("tensor<fp32, [1, 1, 16]> audio",
                      R"(        tensor<fp32, [1, 1, 16]> log_probs = add(x = audio, y = audio)[name = string("log_probs")];)",
                      "log_probs");
    testsupport::TinyBundle fbank("FBank");
    fbank.main("tensor<fp32, [1, 16]> audio",
               R"(        tensor<fp32, [1, 16]> fbank_features = add(x = audio, y = audio)[name = string("fbank_features")];)",
               "fbank_features");
    testsupport::TinyBundle embedding("Embedding");
    embedding.main("tensor<fp32, [1, 16]> fbank_features, tensor<fp32, [1, 16]> weights",
                   R"(        tensor<fp32, [1, 16]> embedding = mul(x = fbank_features, y = weights)[name = string("embedding")];)",
                   "embedding");
    for (const auto* bundle : {&segmentation, &fbank, &embedding}) bundle->writeTo(folder);
    pldaRhoBundle().writeTo(folder);
}

korvane::OfflineDiarizerConfig tinyConfig(double stepRatio) {
    korvane::OfflineDiarizerConfig config;
    config.segmentation.windowDurationSeconds = 1.0;
    config.segmentation.sampleRate = tinySampleRate;
    config.segmentation.stepRatio = stepRatio;
    config.embedding.minSegmentDurationSeconds = 0.5;
    return config;
}

korvane::OfflineDiarizerModels tinyModels(const std::filesystem::path& folder) {
    korvane::OfflineDiarizerModels models;
    models.segmentationModel = segmentationBundle().load(folder);
    models.fbankModel = fbankBundle().load(folder);
    models.embeddingModel = embeddingBundle().load(folder);
    models.pldaRhoModel = pldaRhoBundle().load(folder);
    models.pldaPsi.assign(128, 2.0);
    return models;
}

testsupport::TinyBundle segmentationBundle() {
    testsupport::TinyBundle bundle("Segmentation");
    bundle.main("tensor<fp32, [is0, 1, 160]> audio", R"(
        tensor<fp32, [is0, 10, 16]> framed = reshape(x = audio, shape = tensor<int32, [3]>([-1, 10, 16]))[name = string("framed")];
        tensor<fp32, [is0, 10, 1]> means = reduce_mean(x = framed, axes = tensor<int32, [1]>([-1]), keep_dims = true)[name = string("means")];
        tensor<fp32, [is0, 10, 7]> log_probs = linear(x = means, weight = tensor<fp32, [7, 1]>([0, 10, -10, 0, 20, 0, 0]), bias = tensor<fp32, [7]>([1, 0, 0, -100, -15, -100, -100]))[name = string("log_probs")];)",
                "log_probs");
    bundle.shapeRange("audio", {{1, 32}, {1, 1}, {160, 160}});
    return bundle;
}

testsupport::TinyBundle fbankBundle() {
    testsupport::TinyBundle bundle("FBank");
    bundle.main("tensor<fp32, [is0, 160]> audio", R"(
        tensor<fp32, [is0, 10, 16]> fbank_features = reshape(x = audio, shape = tensor<int32, [3]>([-1, 10, 16]))[name = string("fbank_features")];)",
                "fbank_features");
    bundle.shapeRange("audio", {{1, 32}, {160, 160}});
    return bundle;
}

testsupport::TinyBundle embeddingBundle(int weightFrames) {
    const std::string frames = std::to_string(weightFrames), zeros = std::to_string(256 - weightFrames - tinyFrames);
    testsupport::TinyBundle bundle("Embedding");
    bundle.main("tensor<fp32, [1, 10, 16]> fbank_features, tensor<fp32, [1, " + frames + "]> weights",
                R"(
        tensor<fp32, [1, 10]> means = reduce_mean(x = fbank_features, axes = tensor<int32, [1]>([-1]), keep_dims = false)[name = string("means")];
        tensor<fp32, [1, )" +
                    zeros + R"(]> zeros = fill(shape = tensor<int32, [2]>([1, )" + zeros + R"(]), value = fp32(0))[name = string("zeros")];
        tensor<fp32, [1, 256]> embedding = concat(values = (weights, means, zeros), axis = int32(1))[name = string("embedding")];)",
                "embedding");
    return bundle;
}

std::vector<float> ramp(std::size_t count) {
    std::vector<float> samples(count);
    std::iota(samples.begin(), samples.end(), 1.0f);
    return samples;
}

std::vector<float> offsets(std::size_t count, const std::vector<std::tuple<std::size_t, std::size_t, float>>& runs) {
    std::vector<float> samples(count);
    for (const auto& [from, to, value] : runs) std::fill(samples.begin() + from, samples.begin() + to, value);
    return samples;
}

std::shared_ptr<platform::ml::FunctionModel> scriptedModel(
    const std::vector<std::pair<std::string, platform::ml::MultiArrayConstraint>>& inputs,
    const std::vector<std::pair<std::string, platform::ml::FeatureType>>& outputs, Script script) {
    platform::ml::ModelDescription description;
    for (const auto& [name, input] : inputs) description.inputs.push_back({name, platform::ml::FeatureType::multiArray, false, input});
    for (const auto& [name, type] : outputs) description.outputs.push_back({name, type, true, std::nullopt});
    return std::make_shared<platform::ml::FunctionModel>(description,
                                                         [script = std::move(script)](const platform::ml::FeatureProvider& input, auto*) {
                                                             return platform::ml::DictionaryFeatureProvider(script(input));
                                                         });
}

platform::ml::MultiArrayConstraint constraint(std::vector<std::optional<std::size_t>> shape, std::vector<platform::ml::ShapeRange> ranges) {
    return {platform::ml::MultiArrayDataType::float32, std::move(shape), {}, std::move(ranges)};
}

std::string base64(const std::string& bytes) {
    static const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string text;
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        const std::size_t n = std::min<std::size_t>(3, bytes.size() - i);
        std::uint32_t bits = 0;
        for (std::size_t j = 0; j < 3; ++j) bits = (bits << 8) | (j < n ? static_cast<unsigned char>(bytes[i + j]) : 0);
        for (std::size_t j = 0; j < 4; ++j) text += j <= n ? alphabet[(bits >> (18 - 6 * j)) & 63] : '=';
    }
    return text;
}

std::string floatBytes(const std::vector<float>& values) {
    std::string bytes(values.size() * 4, '\0');
    std::memcpy(bytes.data(), values.data(), bytes.size());  // the test machines are little-endian
    return bytes;
}

std::string pldaParametersJson(const std::vector<float>& psi) {
    return R"({"tensors": {"psi": {"shape": [)" + std::to_string(psi.size()) + R"(], "data_base64": ")" + base64(floatBytes(psi)) +
           R"("}}})";
}

std::vector<float> embedding(int i) {
    std::vector<float> values(256);
    for (int k = 0; k < 256; ++k) values[k] = static_cast<float>(k < 128 ? i : -i) + static_cast<float>(k * k % 97) / 8.0f;
    return values;
}

std::vector<std::vector<float>> embeddings(int count) {
    std::vector<std::vector<float>> list;
    for (int i = 0; i < count; ++i) list.push_back(embedding(i));
    return list;
}

}  // namespace offlinetests
