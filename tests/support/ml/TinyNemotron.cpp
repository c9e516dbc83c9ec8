#include "support/ml/TinyNemotron.h"

#include <algorithm>
#include <fstream>

#include "support/ml/TinyBundle.h"

namespace tinynemotron {

namespace {

namespace fs = std::filesystem;

const char* const preprocessorInputs = "tensor<fp32, [1, 640]> audio, tensor<int32, [1]> audio_length";
const char* const encoderInputs =
    "tensor<fp32, [1, 5, 5]> mel, tensor<int32, [1]> mel_length, tensor<fp32, [1, 2, 3]> cache_channel, "
    "tensor<fp32, [1, 3, 2]> cache_time, tensor<int32, [1]> cache_len";
const char* const decoderInputs =
    "tensor<int32, [1, 1]> token, tensor<int32, [1]> token_length, tensor<fp32, [1, 1, 3]> h_in, "
    "tensor<fp32, [1, 1, 3]> c_in";
const char* const jointInputs = "tensor<fp32, [1, 5, 1]> encoder, tensor<fp32, [1, 5, 1]> decoder";

const char* const preprocessorBody = R"(
        tensor<fp32, [1, 4, 160]> frames = reshape(x = audio, shape = tensor<int32, [3]>([1, 4, 160]));
        tensor<fp32, [1, 4, 5]> bins = slice_by_index(x = frames, begin = tensor<int32, [3]>([0, 0, 0]), end = tensor<int32, [3]>([1, 4, 5]));
        tensor<fp32, [1, 5, 4]> mel = transpose(x = bins, perm = tensor<int32, [3]>([0, 2, 1]));)";

std::string encoderBody(const std::vector<std::optional<int>>& script) {
    // One blank entry after the script: the index is clamped to it.
    const std::size_t entries = script.size() + 1;
    std::string values;
    for (std::size_t chunk = 0; chunk < entries; ++chunk) {
        for (int token = 0; token < 5; ++token) {
            const bool scripted = chunk < script.size() && script[chunk] == token;
            values += std::string(values.empty() ? "" : ", ") + (scripted ? "1" : "0");
        }
    }
    const std::string n = std::to_string(entries);
    return R"(
        tensor<fp32, [1, 5, 2]> context = slice_by_index(x = mel, begin = tensor<int32, [3]>([0, 0, 0]), end = tensor<int32, [3]>([1, 5, 2]));
        tensor<fp32, [1, 5, 1]> contextFrame = reduce_sum(x = context, axes = tensor<int32, [1]>([2]), keep_dims = true);
        tensor<fp32, [1, 5, 3]> fresh = slice_by_index(x = mel, begin = tensor<int32, [3]>([0, 0, 2]), end = tensor<int32, [3]>([1, 5, 5]));
        tensor<fp32, [1, 5, 1]> freshFrame = reduce_sum(x = fresh, axes = tensor<int32, [1]>([2]), keep_dims = true);
        tensor<int32, [1]> chunkIndex = sub(x = cache_len, y = int32(1));
        tensor<int32, [1]> scriptIndex = minimum(x = chunkIndex, y = int32()" +
           std::to_string(entries - 1) + R"());
        tensor<fp32, [)" +
           n + R"(, 5, 1]> script = const()[name = string("script"), val = tensor<fp32, [)" + n + R"(, 5, 1]>([)" + values + R"(])];
        tensor<fp32, [1, 5, 1]> scriptFrame = gather(x = script, indices = scriptIndex, axis = int32(0));
        tensor<fp32, [1, 5, 3]> frames = concat(values = (contextFrame, freshFrame, scriptFrame), axis = int32(2));
        tensor<fp32, [1, 5, 1]> blankBias = const()[name = string("blankBias"), val = tensor<fp32, [1, 5, 1]>([0, 0, 0, 0, 0.5])];
        tensor<fp32, [1, 5, 3]> encoded = add(x = frames, y = blankBias);
        tensor<fp32, [1, 2, 3]> cache_channel_out = add(x = cache_channel, y = fp32(1));
        tensor<fp32, [1, 3, 2]> cache_time_out = identity(x = cache_time);
        tensor<int32, [1]> cache_len_out = add(x = cache_len, y = int32(1));)";
}

const char* const decoderBody = R"(
        tensor<int32, [1]> index = reshape(x = token, shape = tensor<int32, [1]>([1]));
        tensor<fp32, [5, 5]> penalties = const()[name = string("penalties"), val = tensor<fp32, [5, 5]>([-10, 0, 0, 0, 0, 0, -10, 0, 0, 0, 0, 0, -10, 0, 0, 0, 0, 0, -10, 0, 0, 0, 0, 0, 0])];
        tensor<fp32, [1, 5]> penalty = gather(x = penalties, indices = index, axis = int32(0));
        tensor<fp32, [1, 5, 1]> decoder_out = reshape(x = penalty, shape = tensor<int32, [3]>([1, 5, 1]));
        tensor<fp32, [1, 1, 3]> h_out = add(x = h_in, y = fp32(1));
        tensor<fp32, [1, 1, 3]> c_out = identity(x = c_in);)";

const char* const jointBody = R"(
        tensor<fp32, [1, 5, 1]> sum = add(x = encoder, y = decoder);
        tensor<fp32, [1, 1, 1, 5]> logits = reshape(x = sum, shape = tensor<int32, [4]>([1, 1, 1, 5]));)";

void writeText(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

}  // namespace

std::string ModelSet::defaultMetadata() {
    return R"({"sample_rate": 16000, "mel_features": 5, "chunk_mel_frames": 4, "chunk_ms": 40, "pre_encode_cache": 2,
        "total_mel_frames": 5, "vocab_size": 4, "blank_idx": 4, "encoder_dim": 5, "decoder_hidden": 3, "decoder_layers": 1,
        "cache_channel_shape": [1, 2, 3], "cache_time_shape": [1, 3, 2]})";
}

fs::path ModelSet::writeTo(const fs::path& folder) const {
    struct Bundle {
        std::string file;
        const char* inputs;
        std::string body;
        std::string outputs;
    };
    const Bundle bundles[] = {
        {"preprocessor.mlmodelc", preprocessorInputs, preprocessorBody, "mel"},
        {"encoder/encoder_int8.mlmodelc", encoderInputs, encoderBody(script), "encoded, cache_channel_out, cache_time_out, cache_len_out"},
        {"decoder.mlmodelc", decoderInputs, decoderBody, "decoder_out, h_out, c_out"},
        {"joint.mlmodelc", jointInputs, jointBody, "logits"},
    };
    auto omits = [&](const std::string& file) { return std::find(omitted.begin(), omitted.end(), file) != omitted.end(); };
    fs::create_directories(folder);
    for (const auto& b : bundles) {
        if (omits(b.file)) continue;
        const fs::path file(b.file);
        auto replacement = replaced.find(b.file);
        testsupport::TinyBundle bundle(file.stem().string());
        if (replacement != replaced.end()) {
            bundle.main(b.inputs, replacement->second.first, replacement->second.second);
        } else {
            bundle.main(b.inputs, b.body, b.outputs);
        }
        bundle.writeTo(folder / file.parent_path());
    }
    if (!omits("tokenizer.json")) writeText(folder / "tokenizer.json", vocabulary);
    if (metadata && !omits("metadata.json")) writeText(folder / "metadata.json", *metadata);
    return folder;
}

std::vector<float> audio(std::size_t frames, const std::vector<std::pair<std::size_t, int>>& marks) {
    std::vector<float> samples(frames * frameSamples, 0.0f);
    for (const auto& [frame, token] : marks) samples.at(frame * frameSamples + static_cast<std::size_t>(token)) = 1.0f;
    return samples;
}

}  // namespace tinynemotron
