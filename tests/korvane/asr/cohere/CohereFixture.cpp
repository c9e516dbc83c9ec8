#include "CohereFixture.h"

#include "korvane/DownloadUtils.h"
#include "korvane/ModelRegistry.h"
#include "korvane/Repo.h"
#include "support/CapturingLog.h"
#include "support/ScopedEnvironment.h"
#include "support/TemporaryDirectory.h"
#include "support/hub/LoopbackHub.h"

namespace coheretest {

namespace fs = std::filesystem;
using korvane::CoherePipeline;
using Variant = CoherePipeline::DecoderVariant;

namespace {

std::vector<int> longStream() {
    std::vector<int> tokens;
    for (int i = 0; i < 120; ++i) tokens.push_back(30 + i % 20);
    return tokens;
}

}  // namespace

const Script& script() {
    static const Script s{
        {
            {0, {24}},
            {1, {20, 21, 22, 23}},
            {2, longStream()},
            {3, {}},
            {4, {11, 13, 30, 30, 30}},
            {5, {31, 32, 33}},
            {10, {27, 28, 29, 30, 31, 32}},
            {35, {24, 25, 26, 27, 28, 29, 30}},
        },
        {{4, {40, 41, 42, 43, 44}}},
    };
    return s;
}

const std::map<int, std::string>& pieces() {
    static const std::map<int, std::string> p = [] {
        std::map<int, std::string> p{{3, "<|endoftext|>"}, {20, "\u2581Caf"}, {21, "<0xC3>"}, {22, "<0xA9>"}, {23, "\u2581ok"}};
        for (int id = 24; id < 60; ++id) p[id] = "\u2581t" + std::to_string(id);
        return p;
    }();
    return p;
}

const Folders& folders() {
    static testsupport::TemporaryDirectory dir("ravik-cohere");
    static const Folders f = [] {
        const fs::path published = dir / "published";
        writeEncoder(published);
        writeDecoder(published, script(), Variant::v2, CacheType::fp16);
        writeVocabulary(published, pieces());

        testsupport::ScopedEnvironment environment;
        for (const char* name : {"HF_TOKEN", "HUGGING_FACE_HUB_TOKEN", "HUGGINGFACEHUB_API_TOKEN"}) environment.unset(name);
        testsupport::CapturingLog quiet;
        testsupport::LoopbackHub hub;
        hub.addFolder("Tessaly/cohere-transcribe-03-2026-coreml", published, "q8");
        korvane::ModelRegistry::setBaseURL(hub.baseURL());
        korvane::DownloadUtils::downloadRepo(korvane::Repo::cohereTranscribeCoreml, dir / "cache");

        Folders f{dir / "cache" / korvane::folderName(korvane::Repo::cohereTranscribeCoreml), dir / "fp32-v2", dir / "fp16-v1",
                  dir / "fp32-v1"};
        writeDecoder(f.fp32V2, script(), Variant::v2, CacheType::fp32);
        writeDecoder(f.fp16V1, script(), Variant::v1, CacheType::fp16);
        writeDecoder(f.fp32V1, script(), Variant::v1, CacheType::fp32);
        return f;
    }();
    return f;
}

CoherePipeline::LoadedModels loadModels(Variant variant, CacheType cache) {
    const Folders& f = folders();
    fs::path decoders = f.downloaded;
    if (variant == Variant::v2 && cache == CacheType::fp32) decoders = f.fp32V2;
    if (variant == Variant::v1) decoders = cache == CacheType::fp16 ? f.fp16V1 : f.fp32V1;
    testsupport::CapturingLog quiet;
    return CoherePipeline::loadModels(f.downloaded, decoders, f.downloaded, variant, platform::ml::ComputeUnits::cpuOnly);
}

korvane::CohereMelSpectrogram::Config melConfig() {
    return {16000, 400, 160, 128, 0.0f, 8000.0f, 0.97f, 2.0f, 0x1p-24f, 1e-5f};
}

}  // namespace coheretest
