#include "ZhCnFixture.h"

#include <fstream>

#include "korvane/ModelRegistry.h"

namespace zhcntest {

namespace fs = std::filesystem;

testsupport::TinyBundle preprocessor() {
    testsupport::TinyBundle b("Preprocessor");
    b.main(
        "tensor<fp32, [1, 240000]> audio_signal, tensor<int32, [1]> audio_length",
        R"(        tensor<fp32, [1, 4]> head = slice_by_index(x = audio_signal, begin = tensor<int32, [2]>([0, 0]), end = tensor<int32, [2]>([1, 4]))[name = string("head")];
        tensor<fp32, [1, 2]> tail = slice_by_index(x = audio_signal, begin = tensor<int32, [2]>([0, 239998]), end = tensor<int32, [2]>([1, 240000]))[name = string("tail")];
        tensor<fp32, [1, 6]> mel = concat(values = (head, tail), axis = int32(1))[name = string("mel")];
        tensor<int32, [1]> mel_length = identity(x = audio_length)[name = string("mel_length")];)",
        "mel, mel_length");
    return b;
}

testsupport::TinyBundle encoder(const std::string& name, int offset) {
    testsupport::TinyBundle b(name);
    b.main("tensor<fp32, [1, 6]> audio_signal, tensor<int32, [1]> length",
           R"(        tensor<int32, [1]> seconds = floor_div(x = length, y = int32(16000))[name = string("seconds")];
        tensor<int32, [1]> tagged = add(x = seconds, y = int32()" +
               std::to_string(offset) + R"())[name = string("tagged")];
        tensor<fp32, [1]> tag = cast(x = tagged, dtype = string("fp32"))[name = string("tag")];
        tensor<fp32, [1, 1]> row = reshape(x = tag, shape = tensor<int32, [2]>([1, 1]))[name = string("row")];
        tensor<fp32, [1, 7]> encoder_output = concat(values = (audio_signal, row), axis = int32(1))[name = string("encoder_output")];)",
           "encoder_output");
    return b;
}

testsupport::TinyBundle decoder() {
    testsupport::TinyBundle b("Decoder");
    b.main("tensor<fp32, [1, 7]> encoder_output",
           R"(        tensor<bool, [1, 7]> silent = equal(x = encoder_output, y = fp32(0))[name = string("silent")];
        tensor<fp32, [1, 7]> classes = select(cond = silent, a = fp32(7000), b = encoder_output)[name = string("classes")];
        tensor<int32, [1, 7]> ids = cast(x = classes, dtype = string("int32"))[name = string("ids")];
        tensor<fp32, [1, 7, 7001]> ctc_logits = one_hot(indices = ids, one_hot_vector_size = int32(7001), on_value = fp32(0), off_value = fp32(-10))[name = string("ctc_logits")];)",
           "ctc_logits");
    return b;
}

std::string vocabularyJson(bool objectForm) {
    std::string json = objectForm ? "{" : "[";
    for (int id = 0; id < classes; ++id) {
        std::string piece = "<" + std::to_string(id) + ">";
        if (id == 5) piece = "\\u2581\u4f60";
        if (id == 9) piece = "\u597d";
        if (id >= 100 && id < 200) piece = "\\u2581" + std::to_string(id - 100) + "s";
        if (id >= 200 && id < 300) piece = "\\u2581fp32:" + std::to_string(id - 200) + "s";
        if (id > 0) json += ", ";
        if (objectForm) json += "\"" + std::to_string(id) + "\": ";
        json += "\"" + piece + "\"";
    }
    return json + (objectForm ? "}" : "]");
}

void writeModelSet(const fs::path& folder, bool objectForm) {
    fs::create_directories(folder);
    preprocessor().writeTo(folder);
    encoder("Encoder-v2-int8", 100).writeTo(folder);
    encoder("Encoder-v1-fp32", 200).writeTo(folder);
    decoder().writeTo(folder);
    std::ofstream(folder / "vocab.json") << vocabularyJson(objectForm);
}

ZhCnHubTest::ZhCnHubTest() {
    for (const char* name : {"HF_TOKEN", "HUGGING_FACE_HUB_TOKEN", "HUGGINGFACEHUB_API_TOKEN"}) environment.unset(name);
    environment.set("XDG_DATA_HOME", home.path().string());
    models = home / "Korvane" / "Models";
    defaultFolder = models / "parakeet-ctc-zh-cn";
    korvane::ModelRegistry::setBaseURL(hub.baseURL());
    writeModelSet(published.path());
    hub.addFolder(repository, published.path());
}

std::size_t ZhCnHubTest::fileRequests() const {
    std::size_t count = 0;
    for (const auto& request : hub.requests()) count += request.path.find("/resolve/") != std::string::npos;
    return count;
}

}  // namespace zhcntest
