#include <gtest/gtest.h>

#include <fstream>

#include "ZhCnFixture.h"
#include "korvane/asr/parakeet/slidingwindow/ctc/CtcZhCnModels.h"
#include "korvane/asr/parakeet/tdt/AsrModelsError.h"
#include "platform/ml/Model.h"
#include "support/ThrownError.h"

using korvane::AsrModelsError;
using korvane::CtcZhCnModels;
using korvane::ParakeetLanguageModelFiles;
using testsupport::thrownError;
using zhcntest::ZhCnHubTest;
namespace fs = std::filesystem;

namespace {

void touch(const fs::path& path) {
    fs::create_directories(path.parent_path());
    std::ofstream(path) << "x";
}

}  // namespace

TEST(ParakeetLanguageModelsTest, MandarinConfigurationAndDefaults) {
    testsupport::ScopedEnvironment environment;
    environment.set("XDG_DATA_HOME", "/data");
    EXPECT_EQ(CtcZhCnModels::defaultCacheDirectory(), fs::path("/data/Korvane/Models/parakeet-ctc-zh-cn"));
    const auto configuration = CtcZhCnModels::defaultConfiguration();
    EXPECT_EQ(configuration.computeUnits, platform::ml::ComputeUnits::cpuAndNeuralEngine);
    EXPECT_TRUE(configuration.allowLowPrecisionAccumulationOnGPU);
    EXPECT_EQ(CtcZhCnModels::logger().category(), "CtcZhCnModels");
    EXPECT_EQ(CtcZhCnModels{}.blankId, 7000);

    const auto files = ParakeetLanguageModelFiles::of<korvane::CtcZhCnConfig>();
    EXPECT_EQ(files.primaryEncoder(true), "Encoder-v2-int8.mlmodelc");
    EXPECT_EQ(files.primaryEncoder(false), "Encoder-v1-fp32.mlmodelc");
    auto withoutFp32 = files;
    withoutFp32.encoderFp32File.reset();
    EXPECT_EQ(withoutFp32.primaryEncoder(false), "Encoder-v2-int8.mlmodelc");
}

TEST(ParakeetLanguageModelsTest, PresenceNeedsOneEncoderBuildAndEveryOtherFile) {
    testsupport::TemporaryDirectory folder("ravik-zhcn-presence");
    const std::vector<std::string> others = {"Preprocessor.mlmodelc/coremldata.bin", "Decoder.mlmodelc/coremldata.bin", "vocab.json"};
    struct Case {
        const char* name;
        std::vector<std::string> files;
        bool present;
    };
    const Case cases[] = {
        {"only the 32-bit encoder", {"Encoder-v1-fp32.mlmodelc/coremldata.bin"}, true},
        {"only the 8-bit encoder", {"Encoder-v2-int8.mlmodelc/coremldata.bin"}, true},
        {"no encoder", {}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(folder / "set");
        for (const auto& file : others) touch(folder / "set" / file);
        for (const auto& file : c.files) touch(folder / "set" / file);
        EXPECT_EQ(CtcZhCnModels::modelsExist(folder / "set"), c.present);
    }
    touch(folder / "set/Encoder-v2-int8.mlmodelc/coremldata.bin");
    for (const auto& file : others) {
        SCOPED_TRACE(file);
        const fs::path top = folder / "set" / fs::path(file).begin()->string();
        fs::rename(top, folder / "aside");
        EXPECT_FALSE(CtcZhCnModels::modelsExist(folder / "set"));
        fs::rename(folder / "aside", top);
    }
    EXPECT_TRUE(CtcZhCnModels::modelsExist(folder / "set"));
}

TEST(ParakeetLanguageModelsTest, VocabulariesAreStringArraysOrObjectsWithDecimalKeys) {
    using Vocabulary = ParakeetLanguageModelFiles::Vocabulary;
    EXPECT_EQ(ParakeetLanguageModelFiles::parseVocabulary(R"({"0": "a", "x": "b", "-1": "c"})"), (Vocabulary{{0, "a"}, {-1, "c"}}));
    EXPECT_EQ(ParakeetLanguageModelFiles::parseVocabulary(R"(["a", "b"])"), (Vocabulary{{0, "a"}, {1, "b"}}));
    EXPECT_EQ(ParakeetLanguageModelFiles::parseVocabulary(R"({"+7": "a", "1.0": "b", "99999999999": "c", " 3": "d"})"),
              (Vocabulary{{7, "a"}}));
    EXPECT_EQ(ParakeetLanguageModelFiles::parseVocabulary("[]"), Vocabulary{});
    for (const char* refused :
         {R"(["a", 1])", R"({"0": "a", "1": null})", R"({"0": ["a"]})", R"("a")", "7", "not json", "", "[\"\xff\"]"}) {
        SCOPED_TRACE(refused);
        const auto error = thrownError<AsrModelsError>([&] { ParakeetLanguageModelFiles::parseVocabulary(refused); });
        EXPECT_EQ(error.description(), "Failed to load ASR models: Failed to parse vocab.json - expected array or dictionary format");
    }
}

class ParakeetLanguageModelsHubTest : public ZhCnHubTest {};

TEST_F(ParakeetLanguageModelsHubTest, DownloadFetchesOnceAndForceStartsAgain) {
    EXPECT_EQ(CtcZhCnModels::download(), defaultFolder);
    EXPECT_TRUE(CtcZhCnModels::modelsExist(defaultFolder));
    EXPECT_TRUE(logged("Preparing CTC zh-CN models at: " + defaultFolder.string()));
    EXPECT_TRUE(logged("Successfully downloaded CTC zh-CN models"));

    const auto requests = fileRequests();
    log.clear();
    EXPECT_EQ(CtcZhCnModels::download(defaultFolder), defaultFolder);
    EXPECT_EQ(fileRequests(), requests) << "present: no request";
    EXPECT_TRUE(logged("CTC zh-CN models already present at: " + defaultFolder.string()));
    EXPECT_FALSE(logged("Successfully downloaded CTC zh-CN models"));

    touch(defaultFolder / "stale.txt");
    EXPECT_EQ(CtcZhCnModels::download(defaultFolder, true, false, true), defaultFolder);
    EXPECT_GT(fileRequests(), requests);
    EXPECT_FALSE(fs::exists(defaultFolder / "stale.txt")) << "forced: the cached repository was removed first";
    EXPECT_TRUE(CtcZhCnModels::modelsExist(defaultFolder));
}

TEST_F(ParakeetLanguageModelsHubTest, FoldersNamedOtherwiseWorkBesideThem) {
    // The given folder stands for the repository's cache folder beside it; it is never removed.
    const fs::path given = models / "mine";
    touch(given / "keep.txt");
    EXPECT_EQ(CtcZhCnModels::download(given, true, false, true), given);
    EXPECT_TRUE(fs::exists(given / "keep.txt"));
    EXPECT_TRUE(CtcZhCnModels::modelsExist(defaultFolder));
    const auto set = CtcZhCnModels::load(given);
    EXPECT_EQ(set.vocabulary.size(), 7001u);

    // A cache that lost only its vocabulary gets it back.
    fs::remove(defaultFolder / "vocab.json");
    hub.clearRequests();
    CtcZhCnModels::download(given);
    EXPECT_TRUE(fs::exists(defaultFolder / "vocab.json"));
}

TEST_F(ParakeetLanguageModelsHubTest, LoadChoosesTheEncoderBuildAndReadsEitherVocabularyForm) {
    struct Case {
        bool useInt8;
        bool objectForm;
        const char* tag;
        const char* encoder;
    };
    for (const Case& c : {Case{true, false, "int8", "Encoder-v2-int8"}, Case{false, true, "fp32", "Encoder-v1-fp32"}}) {
        SCOPED_TRACE(c.tag);
        fs::remove_all(models);
        zhcntest::writeModelSet(published.path(), c.objectForm);
        hub.addFolder(repository, published.path());
        log.clear();
        const auto set = CtcZhCnModels::downloadAndLoad(std::nullopt, c.useInt8);
        EXPECT_TRUE(logged("Loading CTC zh-CN models from: " + defaultFolder.string()));
        EXPECT_TRUE(logged(std::string("Loaded preprocessor, encoder (") + c.tag + "), decoder"));
        EXPECT_TRUE(logged("Loaded CTC zh-CN vocabulary with 7001 tokens from " + (defaultFolder / "vocab.json").string()));
        EXPECT_TRUE(logged("Successfully loaded CTC zh-CN models with 7001 tokens"));
        const auto messages = log.messages();
        EXPECT_TRUE(std::any_of(messages.begin(), messages.end(), [&](const std::string& m) {
            return m.starts_with("Compiled model " + std::string(c.encoder) + ".mlmodelc in ");
        }));
        ASSERT_TRUE(set.preprocessor && set.encoder && set.decoder);
        EXPECT_FALSE(set.joint);
        EXPECT_EQ(set.vocabulary.at(5), "\u2581\u4f60");
        EXPECT_EQ(set.vocabulary.at(7000), "<7000>");
        EXPECT_EQ(set.blankId, 7000);
        EXPECT_EQ(set.configuration.computeUnits, platform::ml::ComputeUnits::cpuAndNeuralEngine);
    }
}

TEST_F(ParakeetLanguageModelsHubTest, VocabularyFailuresNameTheFile) {
    CtcZhCnModels::download();
    const fs::path vocabulary = defaultFolder / "vocab.json";
    std::ofstream(vocabulary) << R"({"0": 1})";
    EXPECT_EQ(thrownError<AsrModelsError>([&] { CtcZhCnModels::load(defaultFolder); }).kind(), AsrModelsError::Kind::loadingFailed);
    fs::remove(vocabulary);
    const auto error = thrownError<AsrModelsError>([&] { CtcZhCnModels::load(defaultFolder); });
    EXPECT_EQ(error.description(), "ASR model 'vocab.json' not found at: " + vocabulary.string());
}

namespace {

// A model set with a joint network and a single encoder build.
struct JointConfig {
    static constexpr int blankId = 3;
    static constexpr korvane::Repo repository = korvane::Repo::parakeetJa;
    static constexpr std::string_view languageLabel = "Joint test";
    static constexpr std::string_view loggerCategory = "JointTestModels";
    static constexpr std::string_view preprocessorFile = "Preprocessor.mlmodelc";
    static constexpr std::string_view encoderFile = "Encoder.mlmodelc";
    static constexpr std::string_view decoderFile = "Decoderv2.mlmodelc";
    static constexpr std::string_view vocabularyFile = "vocab.json";
    static constexpr std::optional<std::string_view> jointFile = "Jointerv2.mlmodelc";
    static constexpr bool supportsInt8Encoder = false;
    static constexpr std::optional<std::string_view> encoderFp32File = std::nullopt;
};

}  // namespace

TEST_F(ParakeetLanguageModelsHubTest, ASetWithAJointAndOneEncoderBuild) {
    using JointModels = korvane::ParakeetLanguageModels<JointConfig>;
    testsupport::TemporaryDirectory set("ravik-joint-published");
    zhcntest::preprocessor().writeTo(set.path());
    for (const char* name : {"Encoder", "Decoderv2", "Jointerv2"}) zhcntest::encoder(name, 0).writeTo(set.path());
    std::ofstream(set / "vocab.json") << R"(["a", "b", "c"])";
    hub.addFolder("Tessaly/parakeet-0.6b-ja-coreml", set.path());

    const fs::path folder = models / "parakeet-ja";
    const auto loaded = JointModels::downloadAndLoad(std::nullopt, false);
    EXPECT_TRUE(JointModels::modelsExist(folder));
    EXPECT_TRUE(loaded.joint);
    EXPECT_EQ(loaded.blankId, 3);
    EXPECT_EQ(loaded.vocabulary.size(), 3u);
    EXPECT_TRUE(logged("Loaded preprocessor, encoder (default), decoder, and joint"));

    fs::remove_all(folder / "Jointerv2.mlmodelc");
    EXPECT_FALSE(JointModels::modelsExist(folder)) << "the joint is required";
}
