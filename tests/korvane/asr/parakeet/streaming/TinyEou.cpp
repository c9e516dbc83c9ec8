#include "TinyEou.h"

#include <algorithm>
#include <fstream>

#include "korvane/shared/AudioFixtures.h"
#include "support/ml/ProgramBuilder.h"
#include "support/ml/TinyBundle.h"

namespace tinyeou {

namespace {

namespace fs = std::filesystem;
using korvane::StreamingChunkSize;
using testsupport::list;

std::string n(std::size_t value) {
    return std::to_string(value);
}

std::string encoderInputs(StreamingChunkSize size) {
    return "tensor<fp32, [1, 128, " + n(static_cast<std::size_t>(korvane::melFrames(size))) +
           "]> audio_signal, tensor<int32, [1]> audio_length, tensor<fp32, [1, 128, " +
           n(static_cast<std::size_t>(korvane::preCacheSize(size))) +
           "]> pre_cache, tensor<fp32, [17, 1, 70, 512]> cache_last_channel, tensor<fp32, [17, 1, 512, 8]> cache_last_time, "
           "tensor<int32, [1]> cache_last_channel_len";
}

const char* const decoderInputs =
    "tensor<int32, [1, 1]> targets, tensor<int32, [1]> target_length, tensor<fp32, [1, 1, 640]> h_in, tensor<fp32, [1, 1, 640]> c_in";
const char* const jointInputs = "tensor<fp32, [1, 1027, 1]> encoder_step, tensor<fp32, [1, 1027, 1]> decoder_step";

std::string encoderBody(StreamingChunkSize size, const std::vector<Step>& script) {
    const auto valid = static_cast<std::size_t>(korvane::validOutputLen(size));
    const std::size_t frames = valid + 1;
    // One quiet entry after the script: the index is clamped to it.
    std::vector<int> firsts, seconds;
    for (const Step& step : script) {
        firsts.push_back(step.first);
        seconds.push_back(step.second);
    }
    firsts.push_back(blank);
    seconds.push_back(blank);
    const std::string entries = n(firsts.size());
    const std::string quietFrames = valid > 2 ? ", quiet" : "";
    std::string body = R"(
        tensor<fp32, [1]> loudest = reduce_max(x = audio_signal, axes = tensor<int32, [2]>([1, 2]), keep_dims = false);
        tensor<bool, [1]> isLoud = greater(x = loudest, y = fp32(-8));
        tensor<int32, [1]> loudToken = const()[name = string("loudToken"), val = tensor<int32, [1]>([4])];
        tensor<int32, [1]> blankToken = const()[name = string("blankToken"), val = tensor<int32, [1]>([1026])];
        tensor<int32, [1]> lateToken = const()[name = string("lateToken"), val = tensor<int32, [1]>([5])];
        tensor<int32, [1]> heard = select(cond = isLoud, a = loudToken, b = blankToken);
        tensor<int32, [1]> chunkIndex = minimum(x = cache_last_channel_len, y = int32()" +
                       n(firsts.size() - 1) + R"());
        tensor<int32, [)" +
                       entries + R"(, 1]> firstScript = const()[name = string("firstScript"), val = tensor<int32, [)" + entries +
                       R"(, 1]>([)" + list(firsts) + R"(])];
        tensor<int32, [)" +
                       entries + R"(, 1]> secondScript = const()[name = string("secondScript"), val = tensor<int32, [)" + entries +
                       R"(, 1]>([)" + list(seconds) + R"(])];
        tensor<int32, [1, 1]> firstRow = gather(x = firstScript, indices = chunkIndex, axis = int32(0));
        tensor<int32, [1, 1]> secondRow = gather(x = secondScript, indices = chunkIndex, axis = int32(0));
        tensor<int32, [1]> firstStep = reshape(x = firstRow, shape = tensor<int32, [1]>([1]));
        tensor<int32, [1]> secondStep = reshape(x = secondRow, shape = tensor<int32, [1]>([1]));)";
    if (valid > 2) {
        body += R"(
        tensor<int32, [)" +
                n(valid - 2) + R"(]> quiet = const()[name = string("quiet"), val = tensor<int32, [)" + n(valid - 2) + R"(]>([)" +
                list(std::vector<int>(valid - 2, blank)) + R"(])];)";
    }
    body +=
        R"(
        tensor<int32, [)" +
        n(frames) + R"(]> firstTokens = concat(values = (heard, firstStep)" + quietFrames + R"(, lateToken), axis = int32(0));
        tensor<int32, [)" +
        n(frames) + R"(]> secondTokens = concat(values = (blankToken, secondStep)" + quietFrames + R"(, blankToken), axis = int32(0));
        tensor<fp32, [)" +
        n(frames) +
        R"(, 1027]> firstHot = one_hot(indices = firstTokens, one_hot_vector_size = int32(1027), axis = int32(-1), on_value = fp32(2), off_value = fp32(0));
        tensor<fp32, [)" +
        n(frames) +
        R"(, 1027]> secondHot = one_hot(indices = secondTokens, one_hot_vector_size = int32(1027), axis = int32(-1), on_value = fp32(1), off_value = fp32(0));
        tensor<fp32, [1, 1027]> blankBias = one_hot(indices = blankToken, one_hot_vector_size = int32(1027), axis = int32(-1), on_value = fp32(0.5), off_value = fp32(0));
        tensor<fp32, [)" +
        n(frames) + R"(, 1027]> both = add(x = firstHot, y = secondHot);
        tensor<fp32, [)" +
        n(frames) + R"(, 1027]> scores = add(x = both, y = blankBias);
        tensor<fp32, [1027, )" +
        n(frames) + R"(]> columns = transpose(x = scores, perm = tensor<int32, [2]>([1, 0]));
        tensor<fp32, [1, 1027, )" +
        n(frames) + R"(]> encoded_output = expand_dims(x = columns, axes = tensor<int32, [1]>([0]));
        tensor<int32, [1]> new_cache_last_channel_len = add(x = cache_last_channel_len, y = int32(1));)";
    return body;
}

const char* const decoderBody = R"(
        tensor<fp32, [1, 1, 1026]> penalty = one_hot(indices = targets, one_hot_vector_size = int32(1026), axis = int32(-1), on_value = fp32(-10), off_value = fp32(0));
        tensor<fp32, [1, 1, 1]> blankColumn = const()[name = string("blankColumn"), val = tensor<fp32, [1, 1, 1]>([0])];
        tensor<fp32, [1, 1, 1027]> row = concat(values = (penalty, blankColumn), axis = int32(2));
        tensor<fp32, [1, 1027, 1]> decoder = transpose(x = row, perm = tensor<int32, [3]>([0, 2, 1]));
        tensor<fp32, [1, 1, 640]> h_out = add(x = h_in, y = fp32(1));
        tensor<fp32, [1, 1, 640]> c_out = identity(x = c_in);)";

const char* const jointBody = R"(
        tensor<fp32, [1, 1027, 1]> sum = add(x = encoder_step, y = decoder_step);
        tensor<int32, [1, 1]> token_id = reduce_argmax(x = sum, axis = int32(1), keep_dims = false);)";

}  // namespace

fs::path ModelSet::writeTo(const fs::path& folder) const {
    struct Bundle {
        std::string file;
        std::string inputs;
        std::string body;
        std::string outputs;
    };
    const Bundle bundles[] = {
        {"streaming_encoder.mlmodelc", encoderInputs(size), encoderBody(size, script), "encoded_output, new_cache_last_channel_len"},
        {"decoder.mlmodelc", decoderInputs, decoderBody, "decoder, h_out, c_out"},
        {"joint_decision.mlmodelc", jointInputs, jointBody, "token_id"},
    };
    auto omits = [&](const std::string& file) { return std::find(omitted.begin(), omitted.end(), file) != omitted.end(); };
    fs::create_directories(folder);
    for (const auto& b : bundles) {
        if (omits(b.file)) continue;
        testsupport::TinyBundle bundle(fs::path(b.file).stem().string());
        auto replacement = replaced.find(b.file);
        if (replacement != replaced.end()) {
            bundle.main(b.inputs, replacement->second.first, replacement->second.second);
        } else {
            bundle.main(b.inputs, b.body, b.outputs);
        }
        bundle.writeTo(folder);
    }
    if (!omits("vocab.json")) std::ofstream(folder / "vocab.json", std::ios::binary) << vocabulary;
    return folder;
}

std::vector<float> audio(std::size_t count, std::size_t from, std::size_t to) {
    std::vector<float> samples(count, 0.0f);
    if (to > from) {
        const auto burst = audiofixtures::noise(to - from, 7);
        std::copy(burst.begin(), burst.end(), samples.begin() + static_cast<std::ptrdiff_t>(from));
    }
    return samples;
}

}  // namespace tinyeou
