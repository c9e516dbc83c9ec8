// Links: korvane test_support
// A local-transformer folder of valid weight files (256 wide, dModel 3, 2 codebooks of 5 codes)
// in which one file is replaced: the first byte picks the file (in load order), the rest is its
// content.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "korvane/tts/magpie/MagpieError.h"
#include "korvane/tts/magpie/assets/MagpieLocalTransformerLoader.h"
#include "korvane/tts/magpie/localtransformer/MagpieLocalTransformer.h"
#include "support/NpyWriter.h"

namespace {

struct WeightFile {
    std::string name;
    std::vector<std::int64_t> shape;
};

const std::vector<WeightFile>& weightFiles() {
    static const std::vector<WeightFile> files = {
        {"in_proj_weight.npy", {256, 3}},    {"in_proj_bias.npy", {256}},           {"pos_emb.npy", {10, 256}},
        {"norm1_weight.npy", {256}},         {"norm2_weight.npy", {256}},           {"sa_qkv_weight.npy", {768, 256}},
        {"sa_o_weight.npy", {256, 256}},     {"ffn_conv1_weight.npy", {1024, 256}}, {"ffn_conv2_weight.npy", {256, 1024, 1}},
        {"out_proj_0_weight.npy", {5, 256}}, {"out_proj_0_bias.npy", {5}},          {"out_proj_1_weight.npy", {5, 256}},
        {"out_proj_1_bias.npy", {5}},
    };
    return files;
}

std::string validFile(const WeightFile& file) {
    std::int64_t count = 1;
    for (const auto d : file.shape) count *= d;
    std::vector<float> values(static_cast<std::size_t>(count));
    for (std::size_t i = 0; i < values.size(); ++i) values[i] = static_cast<float>(i % 13) / 64.0f - 0.09f;
    return testsupport::npy::float32(file.shape, values);
}

// Written once; each input replaces one file, which the next input puts back.
const std::filesystem::path& constantsFolder() {
    static const std::filesystem::path folder = [] {
        const auto path = fuzzsupport::freshFolder("lt-constants");
        for (const auto& file : weightFiles()) fuzzsupport::writeFile(path / "local_transformer" / file.name, validFile(file));
        return path;
    }();
    return folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return -1;
    static std::size_t replaced = 0;
    const auto& folder = constantsFolder();
    const auto& files = weightFiles();
    fuzzsupport::writeFile(folder / "local_transformer" / files[replaced].name, validFile(files[replaced]));
    replaced = data[0] % files.size();
    fuzzsupport::writeFile(folder / "local_transformer" / files[replaced].name, fuzzsupport::text(data + 1, size - 1));

    korvane::MagpieModelConfig config;
    config.dModel = 3, config.numCodebooks = 2, config.numCodesPerCodebook = 5;
    try {
        const auto weights = korvane::MagpieLocalTransformerLoader::load(folder, config);
        FUZZ_CHECK(weights.ffnConv1Weight.size() == 1024u * 256 && weights.ffnConv2Weight.size() == 1024u * 256);
        FUZZ_CHECK(weights.outProjBiases.size() == 2 && weights.outProjBiases[1].size() == 5);
        const korvane::MagpieLocalTransformer lt(weights);
        const auto hidden = lt.forward(lt.projectInput(std::vector<float>{1.0f, -1.0f, 0.5f}), 1);
        FUZZ_CHECK(lt.codebookLogits(hidden, 1).size() == 5);
    } catch (const korvane::MagpieError& error) {
        fuzzsupport::expected(error);
    }
    return 0;
}
