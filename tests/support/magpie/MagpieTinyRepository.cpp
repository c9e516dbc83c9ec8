#include "support/magpie/MagpieTinyRepository.h"

#include <mutex>
#include <vector>

#include "korvane/tts/magpie/assets/MagpieModelStore.h"
#include "support/NpyWriter.h"
#include "support/hub/LoopbackHub.h"
#include "support/ml/TinyBundle.h"

namespace magpietests {

namespace fs = std::filesystem;
namespace npy = testsupport::npy;

namespace {

const std::string repo = "Tessaly/magpie-tts-multilingual-357m-coreml";
constexpr std::int64_t codes = 2024;
constexpr std::int64_t localDim = 256;
constexpr std::int64_t codecWindow = 32;

std::string zeros(const std::vector<std::int64_t>& shape) {
    std::int64_t count = 1;
    for (auto d : shape) count *= d;
    return npy::float32(shape, std::vector<float>(static_cast<std::size_t>(count), 0.0f));
}

std::string bias(std::vector<std::pair<std::int32_t, float>> entries) {
    std::vector<float> values(codes, 0.0f);
    for (const auto& [code, value] : entries) values[static_cast<std::size_t>(code)] = value;
    return npy::float32({codes}, values);
}

// The local transformer's weights do not depend on the cache length: written once per program.
const fs::path& localTransformerFolder() {
    static testsupport::TemporaryDirectory folder("magpie-local-transformer");
    static std::once_flag once;
    std::call_once(once, [] {
        folder.write("in_proj_weight.npy", zeros({localDim, TinyRepository::width}));
        folder.write("in_proj_bias.npy", zeros({localDim}));
        folder.write("pos_emb.npy", zeros({10, localDim}));
        folder.write("norm1_weight.npy", zeros({localDim}));
        folder.write("norm2_weight.npy", zeros({localDim}));
        folder.write("sa_qkv_weight.npy", zeros({3 * localDim, localDim}));
        folder.write("sa_o_weight.npy", zeros({localDim, localDim}));
        folder.write("ffn_conv1_weight.npy", zeros({1024, localDim}));
        folder.write("ffn_conv2_weight.npy", zeros({localDim, 1024, 1}));
        for (int c = 0; c < TinyRepository::numCodebooks; ++c) {
            folder.write("out_proj_" + std::to_string(c) + "_weight.npy", zeros({codes, localDim}));
        }
        folder.write("out_proj_0_bias.npy", bias({{3, 50.0f}, {4, 50.0f}}));
        folder.write("out_proj_1_bias.npy", bias({{2017, 100.0f}, {5, 50.0f}}));
    });
    return folder.path();
}

std::string dims(std::int64_t cacheLength) {
    return "[1, " + std::to_string(cacheLength) + ", 2, 4]";
}

// `flatHidden`: the hidden state shaped [1, 8] with that element type, else [1, 1, 8] halves.
std::string decoderStepProgramBody(std::int64_t cacheLength, const std::string& flatHidden) {
    const std::string cache = "tensor<fp16, " + dims(cacheLength) + ">";
    std::string body = !flatHidden.empty() ? "tensor<fp32, [1, 8]> flat = reshape(x = audio_embed, shape = tensor<int32, [2]>([1, 8]));\n"
                                             "tensor<" +
                                                 flatHidden + ", [1, 8]> input = cast(x = flat, dtype = string(\"" + flatHidden + "\"));\n"
                                           : "tensor<fp16, [1, 1, 8]> input = cast(x = audio_embed, dtype = string(\"fp16\"));\n";
    const char* k[] = {"new_k_1", "new_k_3"};
    const char* v[] = {"new_v_1", "new_v_3"};
    const char* p[] = {"var_169", "var_339"};
    for (int i = 0; i < 2; ++i) {
        const std::string n = std::to_string(i);
        body += cache + " " + std::string(k[i]) + " = identity(x = cache_k" + n + ");\n";
        body += cache + " " + std::string(v[i]) + " = identity(x = cache_v" + n + ");\n";
        body += "tensor<fp32, [1]> pf" + n + " = cast(x = position" + n + ", dtype = string(\"fp32\"));\n";
        body += "tensor<fp32, [1]> pn" + n + " = add(x = pf" + n + ", y = fp32(1.0));\n";
        body += "tensor<fp16, [1]> " + std::string(p[i]) + " = cast(x = pn" + n + ", dtype = string(\"fp16\"));\n";
    }
    return body;
}

void writeDecoderStep(const fs::path& folder, std::int64_t cacheLength, const std::string& flatHidden) {
    const std::string cache = "tensor<fp16, " + dims(cacheLength) + ">";
    std::string parameters =
        "tensor<fp32, [1, 1, 8]> audio_embed, tensor<fp32, [1, 256, 8]> encoder_output, tensor<fp32, [1, 256]> encoder_mask";
    for (int i = 0; i < 2; ++i) {
        const std::string n = std::to_string(i);
        parameters += ", " + cache + " cache_k" + n + ", " + cache + " cache_v" + n + ", tensor<fp16, [1]> position" + n;
    }
    fs::remove_all(folder / "decoder_step.mlmodelc");
    testsupport::TinyBundle("decoder_step")
        .main(parameters, decoderStepProgramBody(cacheLength, flatHidden), "input, new_k_1, new_v_1, var_169, new_k_3, new_v_3, var_339")
        .writeTo(folder);
}

}  // namespace

std::string TinyRepository::codecFile(Codec codec) {
    switch (codec) {
        case Codec::v2:
            return "nanocodec_decoder_v2";
        case Codec::v3:
            return "nanocodec_decoder_v3";
        case Codec::v4:
            return "nanocodec_decoder_v4";
        case Codec::legacy:
            break;
    }
    return "nanocodec_decoder";
}

namespace {

void writeTextEncoder(const fs::path& folder, const std::string& output) {
    fs::remove_all(folder / "text_encoder.mlmodelc");
    testsupport::TinyBundle("text_encoder")
        .main("tensor<int32, [1, 256]> text_tokens, tensor<fp32, [1, 256]> text_mask",
              "tensor<fp32, [1, 256]> t = cast(x = text_tokens, dtype = string(\"fp32\"));\n"
              "tensor<fp32, [1, 256]> m = mul(x = t, y = text_mask);\n"
              "tensor<fp32, [1, 256, 1]> e = expand_dims(x = m, axes = tensor<int32, [1]>([-1]));\n"
              "tensor<fp32, [1, 256, 8]> " +
                  output + " = tile(x = e, reps = tensor<int32, [3]>([1, 1, 8]));",
              output)
        .writeTo(folder);
}

}  // namespace

TinyRepository::TinyRepository(std::int64_t cacheLength) : cacheLength_(cacheLength) {
    writeTextEncoder(path(), "encoder_output");
    writeDecoderStep(path(), cacheLength, "");

    folder_.write("constants/constants.json", R"({"d_model": 8, "num_decoder_layers": 2, "num_heads": 2, "head_dim": 4, "num_codebooks": 2,
"num_codes_per_codebook": 2024, "max_cache_length": )" +
                                                  std::to_string(cacheLength) +
                                                  R"(, "max_text_length": 256, "audio_bos_id": 2016, "audio_eos_id": 2017,
"speaker_context_length": 3})");
    folder_.write("constants/tokenizer_metadata.json", R"({"eos_token_id": 2})");
    for (int s = 0; s < 5; ++s) {
        std::vector<float> rows(speakerContext * width);
        for (std::size_t i = 0; i < rows.size(); ++i) rows[i] = 0.1f * static_cast<float>(s + 1) + 0.01f * static_cast<float>(i);
        folder_.write("constants/speaker_" + std::to_string(s) + ".npy", npy::float32({speakerContext, width}, rows));
    }
    for (int c = 0; c < numCodebooks; ++c) {
        std::vector<float> table(codes * width);
        for (std::size_t i = 0; i < table.size(); ++i) table[i] = static_cast<float>((i / width) % 7) * 0.25f + static_cast<float>(c);
        folder_.write("constants/audio_embedding_" + std::to_string(c) + ".npy", npy::float32({codes, width}, table));
    }
    // Hard links: the weights are written once, and every reader sees plain files.
    fs::create_directories(folder_ / "constants/local_transformer");
    for (const auto& entry : fs::directory_iterator(localTransformerFolder())) {
        fs::create_hard_link(entry.path(), folder_ / "constants/local_transformer" / entry.path().filename());
    }

    folder_.write("tokenizer/english_phoneme_token2id.json", englishTokens);
    folder_.write("tokenizer/english_phoneme_phoneme_dict.json", "{}");
    folder_.write("tokenizer/french_chartokenizer_token2id.json", frenchTokens);
}

TinyRepository& TinyRepository::codec(Codec codec, std::int64_t declaredCodebooks) {
    const std::string window = "[1, " + std::to_string(declaredCodebooks) + ", " + std::to_string(codecWindow) + "]";
    const std::string samples = std::to_string(codecWindow * 1024);
    testsupport::TinyBundle(codecFile(codec))
        .main("tensor<int32, " + window + "> tokens",
              "tensor<int32, [1, 1, 32]> first = slice_by_index(x = tokens, begin = tensor<int32, [3]>([0, 0, 0]), end = "
              "tensor<int32, [3]>([1, 1, 32]));\n"
              "tensor<fp32, [1, 1, 32]> f = cast(x = first, dtype = string(\"fp32\"));\n"
              "tensor<fp32, [1, 1, 32]> s = mul(x = f, y = fp32(0.01));\n"
              "tensor<fp32, [1, 32, 1]> r = reshape(x = s, shape = tensor<int32, [3]>([1, 32, 1]));\n"
              "tensor<fp32, [1, 32, 1024]> t = tile(x = r, reps = tensor<int32, [3]>([1, 1, 1024]));\n"
              "tensor<fp32, [1, " +
                  samples + "]> audio = reshape(x = t, shape = tensor<int32, [2]>([1, " + samples + "]));",
              "audio")
        .writeTo(path());
    return *this;
}

TinyRepository& TinyRepository::prefill() {
    const std::string shape = "[2, 1, " + std::to_string(cacheLength_) + ", 2, 4]";
    testsupport::TinyBundle("decoder_prefill")
        .main("tensor<fp32, [1, 3, 8]> audio_embed, tensor<fp32, [1, 256, 8]> encoder_output, tensor<fp32, [1, 256]> encoder_mask",
              "tensor<fp32, " + shape + "> z = fill(shape = tensor<int32, [5]>(" + shape +
                  "), value = fp32(0.0));\n"
                  "tensor<fp16, " +
                  shape +
                  "> var_208 = cast(x = z, dtype = string(\"fp16\"));\n"
                  "tensor<fp16, " +
                  shape + "> var_374 = cast(x = z, dtype = string(\"fp16\"));",
              "var_208, var_374")
        .writeTo(path());
    return *this;
}

TinyRepository& TinyRepository::copyingDecoderStep(const std::string& hiddenType) {
    writeDecoderStep(path(), cacheLength_, hiddenType);
    return *this;
}

TinyRepository& TinyRepository::textEncoderOutput(const std::string& name) {
    writeTextEncoder(path(), name);
    return *this;
}

TinyRepository& TinyRepository::brokenBundle(const std::string& name) {
    fs::remove_all(folder_ / name);
    folder_.write(name + "/coremldata.bin", "header");
    folder_.write(name + "/model.mil", "program(1.0) {");
    return *this;
}

std::shared_ptr<korvane::MagpieModelStore> TinyRepository::loadedStore() const {
    korvane::MagpieModelStore::Dependencies dependencies;
    dependencies.ensureAssets = [folder = path()](const auto&, const auto&, bool, std::stop_token) { return folder; };
    auto store = std::make_shared<korvane::MagpieModelStore>(std::nullopt, platform::ml::ComputeUnits::cpuOnly,
                                                             std::set{korvane::MagpieLanguage::french},
                                                             korvane::MagpieNanocodecPrecision::fp32, std::move(dependencies));
    store->loadIfNeeded();
    return store;
}

void TinyRepository::serve(testsupport::LoopbackHub& hub) const {
    hub.addFolder(repo, path());
}

}  // namespace magpietests
