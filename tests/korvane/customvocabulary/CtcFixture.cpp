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
