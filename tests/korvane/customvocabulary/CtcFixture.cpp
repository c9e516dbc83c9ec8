#include "CtcFixture.h"

#include <fstream>

#include "korvane/ModelRegistry.h"

namespace ctctest {

namespace fs = std::filesystem;

testsupport::TinyBundle melSpectrogram() {
    testsupport::TinyBundle b("MelSpectrogram");
    b.main("tensor<fp32, [1, ?]> audio, tensor<int32, [1]> audio_length",
           R"(        tensor<fp32, [1, ?]> melspectrogram_features = identity(x = audio)[name = string("melspectrogram_features")];
        tensor<int32, [1]> mel_length = identity(x = audio_length)[name = string("mel_length")];)",
           "melspectrogram_features, mel_length");
    b.shapeRange("audio", {{1, 1}, {1, -1}});
    return b;
}

testsupport::TinyBundle audioEncoder() {
    testsupport::TinyBundle b("AudioEncoder");
    b.main(
        "tensor<fp32, [1, ?]> melspectrogram_features, tensor<int32, [1]> mel_length, tensor<fp16, [1, 1, 1, 1]> input_1",
        R"(        tensor<fp32, [1, ?]> ctc_head_raw_output = identity(x = melspectrogram_features)[name = string("ctc_head_raw_output")];)",
        "ctc_head_raw_output");
    b.shapeRange("melspectrogram_features", {{1, 1}, {1, -1}});
    return b;
}

namespace {

std::string dims(const std::vector<std::size_t>& shape) {
    std::string text = "[";
    for (std::size_t i = 0; i < shape.size(); ++i) text += (i ? ", " : "") + std::to_string(shape[i]);
    return text + "]";
}

std::string tensor(const char* type, const std::vector<std::size_t>& shape) {
    return std::string("tensor<") + type + ", " + dims(shape) + ">";
}

std::string intList(const std::vector<std::size_t>& values) {
    return tensor("int32", {values.size()}) + "(" + dims(values) + ")";
}

// `type name = op(arguments)[name = string("name")];`
std::string statement(const std::string& type, const std::string& name, const std::string& op) {
    return "        " + type + " " + name + " = " + op + "[name = string(\"" + name + "\")];\n";
}

}  // namespace

testsupport::TinyBundle spotterMelSpectrogram(const SpotterPrograms& options) {
    constexpr std::size_t window = 240000;
    const std::size_t frames = options.frames, hop = window / frames, used = frames * hop;
    const char* audioType = options.halfAudio ? "fp16" : "fp32";
    const std::vector<std::size_t> audioShape = options.flatAudio ? std::vector<std::size_t>{window} : std::vector<std::size_t>{1, window};
    std::string body;
    std::string audio = "audio";
    if (options.halfAudio) {
        body += statement(tensor("fp32", audioShape), "wide", "cast(x = audio, dtype = string(\"fp32\"))");
        audio = "wide";
    }
    if (options.flatAudio) {
        body += statement(tensor("fp32", {1, window}), "row", "reshape(x = " + audio + ", shape = " + intList({1, window}) + ")");
        audio = "row";
    }
    body += statement(tensor("fp32", {1, used}), "used",
                      "slice_by_index(x = " + audio + ", begin = " + intList({0, 0}) + ", end = " + intList({1, used}) + ")");
    body += statement(tensor("fp32", {1, frames, hop}), "grid", "reshape(x = used, shape = " + intList({1, frames, hop}) + ")");
    body += statement(tensor("fp32", {1, frames, 1}), "picked",
                      "slice_by_index(x = grid, begin = " + intList({0, 0, 0}) + ", end = " + intList({1, frames, 1}) + ")");
    const std::vector<std::size_t> melShape =
        options.rank4Mel ? std::vector<std::size_t>{1, 1, frames, 1} : std::vector<std::size_t>{1, 1, frames};
    body += statement(tensor("fp32", melShape), options.melOutput, "reshape(x = picked, shape = " + intList(melShape) + ")");
    std::string returns = options.melOutput;
    if (options.melLength) {
        body += "        tensor<int32, [1]> mel_length = const()[name = string(\"mel_length\"), val = tensor<int32, [1]>([" +
                std::to_string(*options.melLength) + "])];\n";
        returns += ", mel_length";
    }
    testsupport::TinyBundle b("MelSpectrogram");
    b.main(tensor(audioType, audioShape) + " audio, tensor<int32, [1]> audio_length", body, returns);
    return b;
}

testsupport::TinyBundle spotterEncoder(const SpotterPrograms& options) {
    const std::size_t frames = options.frames, classes = spotterClasses;
    const std::vector<std::size_t> melShape =
        options.rank4Mel ? std::vector<std::size_t>{1, 1, frames, 1} : std::vector<std::size_t>{1, 1, frames};
    std::string classValues = "[";
    for (std::size_t v = 0; v < classes; ++v) classValues += (v ? ", " : "") + std::to_string(v);
    classValues += "]";
    std::string body;
    body +=
        statement(tensor("fp32", {1, frames, 1}), "level", "reshape(x = melspectrogram_features, shape = " + intList({1, frames, 1}) + ")");
    body += statement(tensor("fp32", {1, frames, 1}), "scaled", "mul(x = level, y = fp32(10))");
    body += "        " + tensor("fp32", {1, 1, classes}) +
            " classes = const()[name = string(\"classes\"), val = " + tensor("fp32", {1, 1, classes}) + "(" + classValues + ")];\n";
    body += statement(tensor("fp32", {1, frames, classes}), "offset", "sub(x = scaled, y = classes)");
    body += statement(tensor("fp32", {1, frames, classes}), "squared", "mul(x = offset, y = offset)");
    body += statement(tensor("fp32", {1, frames, classes}), "scores", "mul(x = squared, y = fp32(-1))");
    const auto emit = [&](const std::string& name, const std::string& source) {
        switch (options.encoderRank) {
            case 2:
                body += statement(tensor("fp32", {frames, classes}), name,
                                  "reshape(x = " + source + ", shape = " + intList({frames, classes}) + ")");
                break;
            case 4:
                body += statement(tensor("fp32", {1, classes, frames}), name + "_t",
                                  "transpose(x = " + source + ", perm = " + intList({0, 2, 1}) + ")");
                body += statement(tensor("fp32", {1, classes, 1, frames}), name,
                                  "expand_dims(x = " + name + "_t, axes = " + intList({2}) + ")");
                break;
            case 5:
                body += statement(tensor("fp32", {1, 1, frames, classes, 1}), name,
                                  "expand_dims(x = " + source + ", axes = tensor<int32, [2]>([0, -1]))");
                break;
            default:
                body += statement(tensor("fp32", {1, frames, classes}), name, "identity(x = " + source + ")");
        }
    };
    emit(options.head, "scores");
    std::string returns = options.head;
    if (options.bothHeads) {
        body += statement(tensor("fp32", {1, frames, classes}), "doubled", "mul(x = scores, y = fp32(2))");
        emit("ctc_head_output", "doubled");
        returns += ", ctc_head_output";
    }
    testsupport::TinyBundle b("AudioEncoder");
    b.main(tensor("fp32", melShape) + " melspectrogram_features, tensor<int32, [1]> mel_length, tensor<fp16, [1, 1, 1, 1]> input_1", body,
           returns);
    return b;
}

std::vector<float> spotterLogits(float level) {
    std::vector<float> logits(spotterClasses);
    const float scaled = level * 10.0f;
    for (int v = 0; v < spotterClasses; ++v) {
        const float offset = scaled - static_cast<float>(v);
        logits[v] = offset * offset * -1.0f;
    }
    return logits;
}

void writeModelFolder(const fs::path& folder) {
    fs::create_directories(folder);
    melSpectrogram().writeTo(folder);
    audioEncoder().writeTo(folder);
    std::ofstream(folder / "vocab.json") << vocabularyJson;
    std::ofstream(folder / "tokenizer.json") << tokenizerJson;
}

void writeUncompiled(const testsupport::TinyBundle& bundle, const fs::path& folder) {
    const fs::path package = bundle.writePackageTo(folder);
    const fs::path compiledName = folder / (bundle.name() + ".mlmodelc");
    fs::remove_all(compiledName);
    fs::rename(package, compiledName);
}

CtcHubTest::CtcHubTest() {
    for (const char* name : {"HF_TOKEN", "HUGGING_FACE_HUB_TOKEN", "HUGGINGFACEHUB_API_TOKEN"}) environment.unset(name);
    environment.set("XDG_DATA_HOME", home.path().string());
    models = home / "Korvane" / "Models";
    korvane::ModelRegistry::setBaseURL(hub.baseURL());
    writeModelFolder(published.path());
    hub.addFolder("Tessaly/parakeet-ctc-110m-coreml", published.path());
    hub.addFolder("Tessaly/parakeet-ctc-0.6b-coreml", published.path());
}

std::size_t CtcHubTest::fileRequests() const {
    std::size_t count = 0;
    for (const auto& request : hub.requests()) count += request.path.find("/resolve/") != std::string::npos;
    return count;
}

std::vector<std::string> CtcHubTest::messagesStartingWith(const std::vector<std::string>& prefixes) const {
    std::vector<std::string> matching;
    for (const auto& message : log.messages()) {
        if (std::any_of(prefixes.begin(), prefixes.end(), [&](const std::string& prefix) { return message.starts_with(prefix); }))
            matching.push_back(message);
    }
    return matching;
}

}  // namespace ctctest
