#include <gtest/gtest.h>

#include <fstream>
#include <limits>

#include "Qwen3Fixture.h"
#include "korvane/asr/qwen3/EmbeddingWeights.h"
#include "korvane/asr/qwen3/Qwen3AsrError.h"
#include "korvane/asr/qwen3/Qwen3AsrModels.h"
#include "korvane/shared/DecodingError.h"
#include "platform/sys/Error.h"
#include "support/TemporaryDirectory.h"
#include "support/ThrownError.h"
#include "support/hub/HubSandbox.h"

namespace {

namespace fs = std::filesystem;
using korvane::EmbeddingWeights;
using korvane::Qwen3AsrError;
using korvane::Qwen3AsrModels;
using korvane::Qwen3AsrVariant;
using testsupport::thrownError;

std::string headerBytes(std::uint32_t vocab, std::uint32_t hidden) {
    std::string bytes(8, '\0');
    for (int i = 0; i < 4; ++i) {
        bytes[i] = static_cast<char>((vocab >> (8 * i)) & 0xFF);
        bytes[4 + i] = static_cast<char>((hidden >> (8 * i)) & 0xFF);
    }
    return bytes;
}

// A complete tiny set, compiled or as packages only.
void writeModelSet(const fs::path& folder, bool packages) {
    qwen3test::writeEncoder(folder, packages);
    qwen3test::writeDecoder(folder, qwen3test::script(), packages);
    qwen3test::writeEmbeddings(folder / "qwen3_asr_embeddings.bin", qwen3test::embeddingRows());
    qwen3test::writeVocabulary(folder, qwen3test::pieces());
}

TEST(EmbeddingWeights, RefusesFilesOfAnotherShape) {
    testsupport::TemporaryDirectory dir;
    const struct {
        std::string bytes;
        std::string description;
    } cases[] = {
        {"", "Invalid vocabulary file"},
        {headerBytes(151936, 1024).substr(0, 7), "Invalid vocabulary file"},
        {headerBytes(151936, 1024), "Generation failed: Embedding file size mismatch: expected 311164936, got 8"},
        {headerBytes(151936, 1024) + "xx", "Generation failed: Embedding file size mismatch: expected 311164936, got 10"},
        {headerBytes(1000, 1024), "Generation failed: Embedding vocab size 1000 != config 151936"},
        {headerBytes(151936, 896), "Generation failed: Embedding hidden size 896 != config 1024"},
        {headerBytes(0xFFFFFFFF, 1024), "Generation failed: Embedding vocab size 4294967295 != config 151936"},
    };
    for (const auto& c : cases) {
        const auto file = dir.write("embeddings.bin", c.bytes);
        EXPECT_EQ(thrownError<Qwen3AsrError>([&] { EmbeddingWeights weights(file); }).description(), c.description) << c.description;
    }
    thrownError<platform::SystemError>([&] { EmbeddingWeights weights(dir / "missing.bin"); });
}

TEST(EmbeddingWeights, WidensRowsAndGivesZerosOutsideTheTable) {
    testsupport::TemporaryDirectory dir;
    qwen3test::writeEmbeddings(dir / "e.bin", {0, 198, 151935});
    EmbeddingWeights weights(dir / "e.bin");
    EXPECT_EQ(weights.vocabSize(), 151936u);
    EXPECT_EQ(weights.hiddenSize(), 1024u);
    auto row = [](float first) {
        std::vector<float> values(1024, 0.0f);
        values[0] = first;
        return values;
    };
    EXPECT_EQ(weights.embedding(198), row(198));
    EXPECT_EQ(weights.embedding(151935), row(151935 % 1024));
    EXPECT_EQ(weights.embedding(-1), row(0));
    EXPECT_EQ(weights.embedding(151936), row(0));
    const std::int32_t ids[] = {198, -5, 0};
    EXPECT_EQ(weights.embeddings(ids), (std::vector<std::vector<float>>{row(198), row(0), row(0)}));
    EXPECT_TRUE(weights.embeddings({}).empty());
}

TEST(Qwen3AsrModels, ReadsTheVocabularyInverted) {
    const auto vocabulary = Qwen3AsrModels::parseVocabulary(R"({"a": 1, "\u0120b": 2, "c": 1, "big": 9007199254740993})");
    EXPECT_EQ(vocabulary.size(), 3u);
    EXPECT_EQ(vocabulary.at(1), "c");  // the last text with that id, in key order
    EXPECT_EQ(vocabulary.at(2), "\u0120b");
    EXPECT_EQ(vocabulary.at(9007199254740993), "big");

    for (const char* json : {"[1, 2]", R"({"a": "1"})", R"({"a": 1.5})", R"({"a": [1]})", R"({"a": 18446744073709551615})", "3"}) {
        EXPECT_EQ(thrownError<Qwen3AsrError>([&] { Qwen3AsrModels::parseVocabulary(json); }).description(), "Invalid vocabulary file")
            << json;
    }
    thrownError<korvane::DecodingError>([] { Qwen3AsrModels::parseVocabulary("{\"a\": "); });
}

TEST(Qwen3AsrModels, LoadsTheDownloadedSetAndLogsOnlyToTheUnifiedLog) {
    testsupport::CapturingLog log;
    const auto models = Qwen3AsrModels::load(qwen3test::downloadedFolder(), platform::ml::ComputeUnits::cpuOnly);
    EXPECT_TRUE(Qwen3AsrModels::modelsExist(qwen3test::downloadedFolder()));
    EXPECT_EQ(models.vocabulary.size(), qwen3test::pieces().size());
    EXPECT_EQ(models.vocabulary.at(101), "\u0120world");
    EXPECT_EQ(models.embeddingWeights->embedding(110)[0], 110.0f);
    EXPECT_TRUE(log.hasMessage("Loaded vocabulary: 14 tokens"));
    EXPECT_TRUE(log.hasMessage("Loading Qwen3-ASR models (2-model pipeline) from " + qwen3test::downloadedFolder().string()));
    for (const auto& entry : log.entries()) {
        EXPECT_EQ(entry.subsystem, "Korvane");
        EXPECT_EQ(entry.category, "Qwen3AsrModels");
    }
    EXPECT_TRUE(log.stderrLines().empty());
}

TEST(Qwen3AsrModels, NamesTheFirstMissingFile) {
    const struct {
        const char* removed;
        const char* description;
    } cases[] = {
        {"qwen3_asr_audio_encoder_v2.mlmodelc", "Qwen3-ASR model not found: qwen3_asr_audio_encoder_v2"},
        {"qwen3_asr_decoder_stateful.mlmodelc", "Qwen3-ASR model not found: qwen3_asr_decoder_stateful"},
        {"qwen3_asr_embeddings.bin", "Qwen3-ASR model not found: qwen3_asr_embeddings.bin"},
        {"vocab.json", "Qwen3-ASR model not found: vocab.json"},
    };
    for (const auto& c : cases) {
        testsupport::TemporaryDirectory dir;
        writeModelSet(dir.path(), false);
        fs::remove_all(dir / c.removed);
        testsupport::CapturingLog quiet;
        EXPECT_FALSE(Qwen3AsrModels::modelsExist(dir.path()));
        const auto error = thrownError<Qwen3AsrError>([&] { Qwen3AsrModels::load(dir.path(), platform::ml::ComputeUnits::cpuOnly); });
        EXPECT_EQ(error.kind(), Qwen3AsrError::Kind::modelNotFound);
        EXPECT_EQ(error.description(), c.description);
    }
}

TEST(Qwen3AsrModels, CompilesPackagesOnceAndLeavesTheBundlesInPlace) {
    testsupport::TemporaryDirectory dir;
    writeModelSet(dir.path(), true);
    EXPECT_FALSE(Qwen3AsrModels::modelsExist(dir.path()));

    testsupport::CapturingLog log;
    korvane::Qwen3AsrManager manager;
    manager.loadModels(dir.path(), platform::ml::ComputeUnits::cpuOnly);
    EXPECT_TRUE(log.hasMessage("Compiling qwen3_asr_audio_encoder_v2.mlpackage -> .mlmodelc ..."));
    EXPECT_TRUE(log.hasMessage("Compiling qwen3_asr_decoder_stateful.mlpackage -> .mlmodelc ..."));
    EXPECT_TRUE(Qwen3AsrModels::modelsExist(dir.path()));
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir.path())) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"qwen3_asr_audio_encoder_v2.mlmodelc", "qwen3_asr_audio_encoder_v2.mlpackage",
                                               "qwen3_asr_decoder_stateful.mlmodelc", "qwen3_asr_decoder_stateful.mlpackage",
                                               "qwen3_asr_embeddings.bin", "vocab.json"}));
    EXPECT_EQ(manager.transcribe(qwen3test::audio(1), std::nullopt, 20), "Hello world");

    log.clear();
    Qwen3AsrModels::load(dir.path(), platform::ml::ComputeUnits::cpuOnly);
    EXPECT_FALSE(log.contains("Compiling"));
}

struct DownloadSandbox : testsupport::HubSandbox {
    DownloadSandbox() {
        environment.set("XDG_DATA_HOME", (home / "data").string());
        for (const char* name : {"qwen3_asr_audio_encoder_v2.mlmodelc/coremldata.bin", "qwen3_asr_decoder_stateful.mlmodelc/coremldata.bin",
                                 "qwen3_asr_embeddings.bin", "vocab.json", "config.json"}) {
            hub.addFile("Tessaly/qwen3-asr-0.6b-coreml", std::string("f32/") + name, name);
        }
    }
    std::size_t fileRequestCount() const { return fileRequests("Tessaly/qwen3-asr-0.6b-coreml").size(); }
};

TEST(Qwen3AsrModels, DownloadsIntoTheDefaultFolderOnceUnlessForced) {
    DownloadSandbox sandbox;
    const fs::path expected = sandbox.home / "data" / "Korvane" / "Models" / "qwen3-asr-0.6b" / "f32";
    EXPECT_EQ(Qwen3AsrModels::defaultCacheDirectory(Qwen3AsrVariant::f32), expected);

    EXPECT_EQ(Qwen3AsrModels::download(Qwen3AsrVariant::f32), expected);
    EXPECT_TRUE(Qwen3AsrModels::modelsExist(expected));
    EXPECT_EQ(sandbox.fileRequestCount(), 5u);
    EXPECT_TRUE(sandbox.logged("Downloading Qwen3-ASR f32 models from HuggingFace..."));
    EXPECT_TRUE(sandbox.logged("Successfully downloaded Qwen3-ASR f32 models"));

    EXPECT_EQ(Qwen3AsrModels::download(Qwen3AsrVariant::f32), expected);
    EXPECT_EQ(sandbox.fileRequestCount(), 5u);
    EXPECT_TRUE(sandbox.logged("Qwen3-ASR f32 models already present at: " + expected.string()));

    std::ofstream(expected / "stale.txt") << "old";
    EXPECT_EQ(Qwen3AsrModels::download(Qwen3AsrVariant::f32, std::nullopt, true), expected);
    EXPECT_EQ(sandbox.fileRequestCount(), 10u);
    EXPECT_FALSE(fs::exists(expected / "stale.txt"));
    EXPECT_EQ(testsupport::readText(expected / "vocab.json"), "vocab.json");
}

TEST(Qwen3AsrModels, AGivenFolderReceivesTheFilesAndKeepsItsOwnOnForce) {
    DownloadSandbox sandbox;
    const fs::path target = sandbox.cache / "mine";
    EXPECT_EQ(Qwen3AsrModels::download(Qwen3AsrVariant::f32, target), target);
    EXPECT_TRUE(Qwen3AsrModels::modelsExist(target));
    EXPECT_TRUE(fs::exists(target / "config.json"));
    EXPECT_FALSE(fs::exists(Qwen3AsrModels::defaultCacheDirectory(Qwen3AsrVariant::f32)));
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(target)) names.push_back(entry.path().filename().string());
    EXPECT_EQ(names.size(), 5u);  // nothing of the staging folder is left

    std::ofstream(target / "notes.txt") << "mine";
    std::ofstream(target / "vocab.json") << "damaged";
    Qwen3AsrModels::download(Qwen3AsrVariant::f32, target, true);
    EXPECT_EQ(testsupport::readText(target / "notes.txt"), "mine");
    EXPECT_EQ(testsupport::readText(target / "vocab.json"), "vocab.json");
    EXPECT_EQ(sandbox.fileRequestCount(), 10u);
}

}  // namespace
