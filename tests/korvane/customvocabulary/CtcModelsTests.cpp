#include <gtest/gtest.h>

#include <fstream>

#include "CtcFixture.h"
#include "korvane/asr/parakeet/slidingwindow/customvocabulary/CtcModels.h"
#include "korvane/asr/parakeet/tdt/AsrModelsError.h"
#include "korvane/shared/DecodingError.h"
#include "platform/ml/Model.h"
#include "platform/ml/ModelError.h"
#include "support/ThrownError.h"

using ctctest::CtcHubTest;
using korvane::AsrModelsError;
using korvane::CtcModels;
using korvane::CtcModelVariant;
using platform::ml::ComputeUnits;
using testsupport::thrownError;
namespace fs = std::filesystem;

namespace {

void writeText(const fs::path& file, const std::string& text) {
    std::ofstream(file) << text;
}

bool inputNamed(const platform::ml::Model& model, const std::string& name) {
    const auto& inputs = model.description().inputs;
    return std::any_of(inputs.begin(), inputs.end(), [&](const auto& input) { return input.name == name; });
}

}  // namespace

TEST(CtcModelVariantTest, CasesAndTheirRepositories) {
    struct Row {
        CtcModelVariant variant;
        const char* raw;
        const char* displayName;
        korvane::Repo repo;
        const char* folder;
    };
    const Row rows[] = {
        {CtcModelVariant::ctc110m, "ctc110m", "Parakeet CTC 110M (hybrid)", korvane::Repo::parakeetCtc110m, "parakeet-ctc-110m-coreml"},
        {CtcModelVariant::ctc06b, "ctc06b", "Parakeet CTC 0.6B (pure)", korvane::Repo::parakeetCtc06b, "parakeet-ctc-0.6b-coreml"},
    };
    testsupport::ScopedEnvironment environment;
    environment.set("XDG_DATA_HOME", "/data");
    ASSERT_EQ(korvane::allCtcModelVariants().size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        const Row& row = rows[i];
        EXPECT_EQ(korvane::allCtcModelVariants()[i], row.variant);
        EXPECT_EQ(korvane::rawValue(row.variant), row.raw);
        EXPECT_EQ(korvane::ctcModelVariantFromRawValue(row.raw), row.variant);
        EXPECT_EQ(korvane::displayName(row.variant), row.displayName);
        EXPECT_EQ(korvane::repo(row.variant), row.repo);
        EXPECT_EQ(CtcModels::defaultCacheDirectory(row.variant), fs::path("/data/Korvane/Models") / row.folder);
    }
    EXPECT_EQ(korvane::ctcModelVariantFromRawValue("CTC110M"), std::nullopt);
    EXPECT_EQ(korvane::ctcModelVariantFromRawValue(""), std::nullopt);

    const auto configuration = CtcModels::defaultConfiguration();
    EXPECT_EQ(configuration.computeUnits, ComputeUnits::cpuAndNeuralEngine);
    EXPECT_TRUE(configuration.allowLowPrecisionAccumulationOnGPU);
}

TEST(CtcVocabularyTest, DecimalKeysBecomeIdsAndAnythingButAnObjectOfStringsIsEmpty) {
    using Vocabulary = CtcModels::Vocabulary;
    EXPECT_EQ(CtcModels::parseVocabulary(R"({"0": "a", "+1": "b", "-2": "c", "x": "d", "": "e", "1.0": "f", " 3": "g", "+-4": "h"})"),
              (Vocabulary{{0, "a"}, {1, "b"}, {-2, "c"}}));
    EXPECT_EQ(CtcModels::parseVocabulary(R"({"1": "first", "+1": "second", "01": "third"})"), (Vocabulary{{1, "third"}}))
        << "a later key for the same id wins";
    EXPECT_EQ(CtcModels::parseVocabulary(R"({"2147483647": "top", "2147483648": "beyond", "-2147483649": "below"})"),
              (Vocabulary{{2147483647, "top"}}));
    for (const char* document :
         {"[]", R"(["a", "b"])", R"({"0": "a", "1": 2})", R"({"0": {"1": "a"}})", R"({"0": null})", R"("text")", "7"}) {
        SCOPED_TRACE(document);
        EXPECT_TRUE(CtcModels::parseVocabulary(document).empty());
    }
    for (const char* broken : {"", "{", R"({"0": "a",})", R"({"0": "a"} x)", "\xff"}) {
        SCOPED_TRACE(broken);
        EXPECT_THROW(CtcModels::parseVocabulary(broken), korvane::DecodingError);
    }
}

class CtcModelsTest : public CtcHubTest {};

TEST_F(CtcModelsTest, DownloadFetchesIntoTheDefaultFolderOnceUnlessForced) {
    const fs::path folder = models / "parakeet-ctc-0.6b-coreml";
    EXPECT_EQ(CtcModels::download(std::nullopt, CtcModelVariant::ctc06b), folder);
    EXPECT_TRUE(CtcModels::modelsExist(folder));
    EXPECT_TRUE(fs::exists(folder / "tokenizer.json")) << "the repository's JSON files come along";
    EXPECT_TRUE(logged("Preparing CTC models (Parakeet CTC 0.6B (pure)) at: " + folder.string()));
    EXPECT_TRUE(logged("Successfully downloaded CTC models (Parakeet CTC 0.6B (pure))"));

    const auto requests = fileRequests();
    log.clear();
    EXPECT_EQ(CtcModels::download(folder, CtcModelVariant::ctc06b), folder);
    EXPECT_EQ(fileRequests(), requests) << "present: no request";
    EXPECT_TRUE(logged("CTC models already present at: " + folder.string()));
    EXPECT_FALSE(logged("Successfully downloaded CTC models (Parakeet CTC 0.6B (pure))"));

    writeText(folder / "stale.txt", "left over");
    EXPECT_EQ(CtcModels::download(folder, CtcModelVariant::ctc06b, true), folder);
    EXPECT_GT(fileRequests(), requests);
    EXPECT_FALSE(fs::exists(folder / "stale.txt")) << "forced: the cached repository was removed first";
    EXPECT_TRUE(CtcModels::modelsExist(folder));
}

TEST_F(CtcModelsTest, PresenceNeedsTheVocabularyAndADownloadRestoresAMissingOne) {
    const fs::path folder = CtcModels::download();
    ASSERT_EQ(folder, models / "parakeet-ctc-110m-coreml");
    fs::remove(folder / "vocab.json");
    EXPECT_FALSE(CtcModels::modelsExist(folder)) << "both bundles alone are not enough";

    hub.clearRequests();
    CtcModels::download(folder);
    EXPECT_TRUE(CtcModels::modelsExist(folder));
    EXPECT_EQ(hub.requestsTo(testsupport::LoopbackHub::filePath("Tessaly/parakeet-ctc-110m-coreml", "vocab.json")).size(), 1u);
    EXPECT_EQ(fileRequests(), 1u) << "the bundles already there are not fetched again";
}

TEST_F(CtcModelsTest, LoadGivesBothModelsTheVocabularyAndTheConfiguration) {
    const fs::path folder = models / "parakeet-ctc-110m-coreml";
    const auto set = CtcModels::downloadAndLoad();
    ASSERT_TRUE(set.melSpectrogram && set.encoder);
    EXPECT_TRUE(inputNamed(*set.melSpectrogram, "audio_length"));
    EXPECT_TRUE(inputNamed(*set.encoder, "input_1"));
    EXPECT_EQ(set.configuration.computeUnits, ComputeUnits::cpuAndNeuralEngine);
    EXPECT_EQ(set.melSpectrogram->configuration().computeUnits, ComputeUnits::cpuAndNeuralEngine);
    EXPECT_EQ(set.vocabulary.size(), 11u);
    EXPECT_EQ(set.vocabulary.at(10), "\u2581rav");
    EXPECT_EQ(set.variant, CtcModelVariant::ctc110m);
    EXPECT_EQ(messagesStartingWith({"Loading CTC models", "Loaded CTC vocabulary", "Successfully loaded CTC models"}),
              (std::vector<std::string>{"Loading CTC models (Parakeet CTC 110M (hybrid)) from: " + folder.string(),
                                        "Loaded CTC vocabulary with 11 tokens from " + (folder / "vocab.json").string(),
                                        "Successfully loaded CTC models (Parakeet CTC 110M (hybrid)) and vocabulary"}));
}

TEST_F(CtcModelsTest, AFolderNotNamedAfterTheRepositoryWorksBesideIt) {
    const fs::path target = home / "elsewhere" / "my-ctc";
    EXPECT_EQ(CtcModels::download(target, CtcModelVariant::ctc06b), target);
    const fs::path sibling = home / "elsewhere" / "parakeet-ctc-0.6b-coreml";
    EXPECT_TRUE(CtcModels::modelsExist(sibling));
    EXPECT_FALSE(fs::exists(target));

    const auto requests = fileRequests();
    const auto set = CtcModels::load(target, CtcModelVariant::ctc06b);
    EXPECT_EQ(fileRequests(), requests);
    EXPECT_EQ(set.vocabulary.size(), 11u) << "the vocabulary comes from the repository folder too";

    // A forced download removes the repository folder, never the given one.
    fs::create_directories(target);
    writeText(target / "mine.txt", "keep");
    CtcModels::download(target, CtcModelVariant::ctc06b, true);
    EXPECT_TRUE(fs::exists(target / "mine.txt"));
}

TEST_F(CtcModelsTest, ADamagedBundleIsDeletedAndFetchedAgain) {
    const fs::path folder = models / "parakeet-ctc-110m-coreml";
    ctctest::writeModelFolder(folder);
    writeText(folder / "AudioEncoder.mlmodelc" / "model.mil", "not a program");
    const auto set = CtcModels::load(folder);
    EXPECT_TRUE(set.encoder);
    EXPECT_EQ(messagesStartingWith({"First load failed: ", "Deleting cache", "Successfully deleted corrupted cache"}).size(), 3u);
    EXPECT_GT(fileRequests(), 0u);
}

TEST_F(CtcModelsTest, LoadDirectReadsTheFolderAsItIsAndCompilesWhatItCannotLoad) {
    environment.set("TMPDIR", (home / "tmp").string());
    fs::create_directories(home / "tmp");
    const fs::path folder = home / "direct";
    ctctest::writeModelFolder(folder);
    ctctest::writeUncompiled(ctctest::melSpectrogram(), folder);

    const auto set = CtcModels::loadDirect(folder, CtcModelVariant::ctc06b);
    ASSERT_TRUE(set.melSpectrogram && set.encoder);
    EXPECT_TRUE(inputNamed(*set.melSpectrogram, "audio"));
    EXPECT_EQ(set.variant, CtcModelVariant::ctc06b);
    EXPECT_EQ(set.vocabulary.size(), 11u);
    EXPECT_TRUE(hub.requests().empty());
    EXPECT_EQ(
        messagesStartingWith({"Loading CTC models directly", "Direct load failed", "Loaded ", "CTC models loaded",
                              "Successfully loaded CTC models directly"}),
        (std::vector<std::string>{"Loading CTC models directly from: " + folder.string(), "Direct load failed, attempting compilation...",
                                  "Loaded AudioEncoder directly from: " + (folder / "AudioEncoder.mlmodelc").string(),
                                  "CTC models loaded with computeUnits: cpuAndNeuralEngine",
                                  "Loaded CTC vocabulary with 11 tokens from " + (folder / "vocab.json").string(),
                                  "Successfully loaded CTC models directly (11 vocab tokens)"}));
    EXPECT_TRUE(fs::is_empty(home / "tmp")) << "the compiled copy is not left behind";
    EXPECT_FALSE(fs::exists(folder / "MelSpectrogram.mlmodelc" / "coremldata.bin")) << "nothing is written into the folder";
}

TEST_F(CtcModelsTest, LoadDirectFailures) {
    const fs::path folder = home / "direct";
    ctctest::writeModelFolder(folder);

    writeText(folder / "vocab.json", R"(["not", "an", "object"])");
    EXPECT_TRUE(CtcModels::loadDirect(folder).vocabulary.empty());
    EXPECT_TRUE(logged("Loaded CTC vocabulary with 0 tokens from " + (folder / "vocab.json").string()));

    writeText(folder / "vocab.json", "{");
    EXPECT_THROW(CtcModels::loadDirect(folder), korvane::DecodingError);

    fs::remove(folder / "vocab.json");
    auto error = thrownError<AsrModelsError>([&] { CtcModels::loadDirect(folder); });
    EXPECT_EQ(error.kind(), AsrModelsError::Kind::modelNotFound);
    EXPECT_EQ(error.description(), "ASR model 'vocab.json' not found at: " + (folder / "vocab.json").string());

    fs::remove_all(folder / "AudioEncoder.mlmodelc");
    error = thrownError<AsrModelsError>([&] { CtcModels::loadDirect(folder); });
    EXPECT_EQ(error.description(), "ASR model 'AudioEncoder' not found at: " + (folder / "AudioEncoder.mlmodelc").string());

    // Neither loadable nor compilable: the compiler's error.
    writeText(folder / "MelSpectrogram.mlmodelc" / "model.mil", "not a program");
    fs::remove(folder / "MelSpectrogram.mlmodelc" / "coremldata.bin");
    EXPECT_THROW(CtcModels::loadDirect(folder), platform::ml::ModelError);
}
