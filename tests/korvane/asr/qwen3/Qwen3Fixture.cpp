#include "Qwen3Fixture.h"

#include <random>

#include "korvane/DownloadUtils.h"
#include "korvane/Repo.h"
#include "support/CapturingLog.h"
#include "support/TemporaryDirectory.h"
#include "support/hub/HubSandbox.h"

namespace qwen3test {

namespace fs = std::filesystem;

const Script& script() {
    static const Script s{
        {100, 101},
        {
            {1, {106}},
            {14, {151643, 100}},
            {15, {151645}},
            {16, {106, 151704, 107, 108}},
            {27, std::vector<std::int32_t>(512, longRunToken)},
            {390, std::vector<std::int32_t>(512, longRunToken)},
            {496, std::vector<std::int32_t>(512, longRunToken)},
        },
    };
    return s;
}

const std::map<std::int32_t, std::string>& pieces() {
    static const std::map<std::int32_t, std::string> p{
        {100, "Hello"},
        {101, "\u0120world"},
        {102, "\u0120caf"},
        {103, "\u00c3\u00a9"},
        {104, "\u010a"},
        {105, "\u00c3"},
        {106, "x"},
        {107, "y"},
        {108, "z"},
        {110, "ab"},
        {faultToken, "FAULT"},
        {151643, "<|endoftext|>"},
        {151645, "<|im_end|>"},
        {151704, "<asr_text>"},
    };
    return p;
}

const std::vector<std::int32_t>& embeddingRows() {
    static const std::vector<std::int32_t> rows{198, 100, 101, 102, 103, 104, 105, 106, 107, 108, 110, faultToken, 151704};
    return rows;
}

const fs::path& downloadedFolder() {
    static testsupport::TemporaryDirectory dir("ravik-qwen3");
    static const fs::path folder = [] {
        const fs::path published = dir / "published";
        writeEncoder(published);
        writeDecoder(published, script());
        writeVocabulary(published, pieces());

        {
            testsupport::HubSandbox sandbox;
            sandbox.hub.addFolder("Tessaly/qwen3-asr-0.6b-coreml", published, "f32");
            // Built in memory: reading the sparse file back would touch every page of it.
            sandbox.hub.addFile("Tessaly/qwen3-asr-0.6b-coreml", "f32/qwen3_asr_embeddings.bin", embeddingBytes(embeddingRows()));
            korvane::DownloadUtils::downloadRepo(korvane::Repo::qwen3Asr, dir / "cache");
        }
        fs::remove_all(published);
        return dir / "cache" / korvane::folderName(korvane::Repo::qwen3Asr);
    }();
    return folder;
}

std::shared_ptr<korvane::Qwen3AsrManager> loadedManager() {
    auto manager = std::make_shared<korvane::Qwen3AsrManager>();
    testsupport::CapturingLog quiet;
    manager->loadModels(downloadedFolder(), platform::ml::ComputeUnits::cpuOnly);
    return manager;
}

std::vector<std::string> transcriptionPrompts(const testsupport::CapturingLog& log) {
    std::vector<std::string> prompts;
    for (const auto& message : log.messages()) {
        const auto at = message.find(" prompt=");
        if (message.starts_with("Timing: ") && at != std::string::npos)
            prompts.push_back(message.substr(at + 8, message.find(' ', at + 1) - at - 8));
    }
    return prompts;
}

std::vector<float> audio(int seconds, int extraFrames) {
    std::mt19937 random(static_cast<unsigned>(seconds * 7919 + extraFrames));
    std::normal_distribution<float> noise(0.0f, 0.01f);
    std::vector<float> samples(static_cast<std::size_t>(seconds) * 16000 + static_cast<std::size_t>(extraFrames) * 160);
    for (float& s : samples) s = noise(random);
    return samples;
}

}  // namespace qwen3test
