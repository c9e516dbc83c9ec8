#include "support/ml/TdtProgramModels.h"

#include <fstream>

#include "support/ml/TinyBundle.h"

namespace tdttest {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t frameSamples = 1280;

testsupport::TinyBundle preprocessor() {
    testsupport::TinyBundle b("Preprocessor");
    b.main(
        "tensor<fp32, [1, 240000]> audio_signal, tensor<int32, [1]> audio_length",
        R"(        tensor<fp32, [1, 240640]> padded = pad(x = audio_signal, pad = tensor<int32, [4]>([0, 0, 0, 640]), mode = string("constant"), constant_val = fp32(0x0p+0))[name = string("padded")];
        tensor<fp32, [1, 188, 1280]> frames = reshape(x = padded, shape = tensor<int32, [3]>([1, 188, 1280]))[name = string("frames")];
        tensor<fp32, [1, 188, 1024]> mel = slice_by_size(x = frames, begin = tensor<int32, [3]>([0, 0, 0]), size = tensor<int32, [3]>([1, 188, 1024]))[name = string("mel")];
        tensor<int32, [1]> rounded = add(x = audio_length, y = int32(1279))[name = string("rounded")];
        tensor<int32, [1]> mel_length = floor_div(x = rounded, y = int32(1280))[name = string("mel_length")];)",
        "mel, mel_length");
    return b;
}

testsupport::TinyBundle encoder() {
    testsupport::TinyBundle b("Encoder");
    b.main("tensor<fp32, [1, 188, 1024]> mel, tensor<int32, [1]> mel_length",
           R"(        tensor<fp32, [1, 1024, 188]> encoder = transpose(x = mel, perm = tensor<int32, [3]>([0, 2, 1]))[name = string("encoder")];
        tensor<int32, [1]> encoder_length = identity(x = mel_length)[name = string("encoder_length")];)",
           "encoder, encoder_length");
    return b;
}

testsupport::TinyBundle decoder() {
    testsupport::TinyBundle b("Decoder");
    b.main("tensor<int32, [1, 1]> targets, tensor<int32, [1]> target_length, tensor<fp32, [2, 1, 640]> h_in, tensor<fp32, [2, 1, 640]> c_in",
           R"(        tensor<fp32, [2, 1, 640]> h_out = add(x = h_in, y = fp32(0x1p+0))[name = string("h_out")];
        tensor<fp32, [1, 1]> token = cast(x = targets, dtype = string("fp32"))[name = string("token")];
        tensor<fp32, [2, 1, 640]> c_out = add(x = c_in, y = token)[name = string("c_out")];
        tensor<fp32, [1, 1, 1]> fed = reshape(x = token, shape = tensor<int32, [3]>([1, 1, 1]))[name = string("fed")];
        tensor<fp32, [1, 1, 1]> runs = slice_by_size(x = h_out, begin = tensor<int32, [3]>([0, 0, 0]), size = tensor<int32, [3]>([1, 1, 1]))[name = string("runs")];
        tensor<fp32, [1, 638, 1]> rest = fill(shape = tensor<int32, [3]>([1, 638, 1]), value = fp32(0x0p+0))[name = string("rest")];
        tensor<fp32, [1, 640, 1]> decoder = concat(values = (fed, runs, rest), axis = int32(1))[name = string("decoder")];)",
           "decoder, h_out, c_out");
    return b;
}

testsupport::TinyBundle joint(bool anyTurn) {
    testsupport::TinyBundle b("JointDecisionv3");
    b.main("tensor<fp32, [1, 1024, 1]> encoder_step, tensor<fp32, [1, 640, 1]> decoder_step",
           R"(        tensor<fp32, [1, 1, 1]> coded = slice_by_size(x = encoder_step, begin = tensor<int32, [3]>([0, 0, 0]), size = tensor<int32, [3]>([1, 1, 1]))[name = string("coded")];
        tensor<fp32, [1, 1, 1]> token_prob = slice_by_size(x = encoder_step, begin = tensor<int32, [3]>([0, 1, 0]), size = tensor<int32, [3]>([1, 1, 1]))[name = string("token_prob")];
        tensor<fp32, [1, 1, 1]> bin = slice_by_size(x = encoder_step, begin = tensor<int32, [3]>([0, 2, 0]), size = tensor<int32, [3]>([1, 1, 1]))[name = string("bin")];
        tensor<fp32, [1, 1, 1]> turn = slice_by_size(x = encoder_step, begin = tensor<int32, [3]>([0, 3, 0]), size = tensor<int32, [3]>([1, 1, 1]))[name = string("turn")];
        tensor<fp32, [1, 1, 1]> runs = slice_by_size(x = decoder_step, begin = tensor<int32, [3]>([0, 1, 0]), size = tensor<int32, [3]>([1, 1, 1]))[name = string("runs")];
)" + std::string(anyTurn ? R"(        tensor<fp32, [1, 1, 1]> last = slice_by_size(x = decoder_step, begin = tensor<int32, [3]>([0, 0, 0]), size = tensor<int32, [3]>([1, 1, 1]))[name = string("last")];
        tensor<bool, [1, 1, 1]> coded_here = greater(x = turn, y = fp32(0x0p+0))[name = string("coded_here")];
        tensor<bool, [1, 1, 1]> not_repeated = not_equal(x = last, y = coded)[name = string("not_repeated")];
        tensor<bool, [1, 1, 1]> due = logical_and(x = coded_here, y = not_repeated)[name = string("due")];)"
                                                    : R"(        tensor<bool, [1, 1, 1]> due = equal(x = runs, y = turn)[name = string("due")];)") +
               R"(
        tensor<fp32, [1, 1, 1]> chosen = select(cond = due, a = coded, b = fp32(0x1p+13))[name = string("chosen")];
        tensor<int32, [1, 1, 1]> token_id = cast(x = chosen, dtype = string("int32"))[name = string("token_id")];
        tensor<int32, [1, 1, 1]> duration = cast(x = bin, dtype = string("int32"))[name = string("duration")];)",
           "token_id, token_prob, duration");
    return b;
}

}  // namespace

fs::path writeCodedModelSet(const fs::path& root, const std::map<int, std::string>& vocabulary, bool anyTurn) {
    const fs::path folder = root / "parakeet-tdt-0.6b-v3";
    for (const auto& bundle : {preprocessor(), encoder(), decoder(), joint(anyTurn)}) bundle.writeTo(folder);
    // Pieces are plain UTF-8 without quotes or backslashes.
    std::string json = "{";
    for (const auto& [id, piece] : vocabulary) json += (json.size() > 1 ? ", \"" : "\"") + std::to_string(id) + "\": \"" + piece + "\"";
    std::ofstream(folder / "parakeet_vocab.json") << json << "}";
    return folder;
}

std::vector<float> codedRecording(const std::vector<CodedToken>& tokens, std::size_t sampleCount, int blankDurationBin) {
    std::vector<float> samples(sampleCount, 0.0f);
    for (std::size_t start = 0; start + 4 <= sampleCount; start += frameSamples) samples[start + 2] = static_cast<float>(blankDurationBin);
    for (std::size_t k = 0; k < tokens.size(); ++k) {
        const std::size_t start = static_cast<std::size_t>(tokens[k].frame) * frameSamples;
        samples.at(start) = static_cast<float>(tokens[k].token);
        samples.at(start + 1) = tokens[k].probability;
        samples.at(start + 2) = static_cast<float>(tokens[k].durationBin);
        samples.at(start + 3) = static_cast<float>(k + 1);
    }
    return samples;
}

}  // namespace tdttest
