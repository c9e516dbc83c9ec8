#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "korvane/ModelNames.h"
#include "korvane/ModelRegistry.h"
#include "korvane/asr/parakeet/tdt/AsrModels.h"
#include "korvane/shared/MLModelConfigurationUtils.h"
#include "platform/ml/Model.h"
#include "support/CapturingLog.h"
#include "support/ScopedEnvironment.h"
#include "support/TemporaryDirectory.h"
#include "support/ThrownError.h"
#include "support/hub/LoopbackHub.h"
#include "support/ml/TinyBundle.h"

using korvane::AsrModels;
using korvane::AsrModelsError;
using korvane::AsrModelVersion;
using korvane::ParakeetEncoderPrecision;
using korvane::Repo;
using platform::ml::ComputeUnits;
namespace fs = std::filesystem;

namespace {

using Files = std::vector<std::string>;

// Model files of each version as the hub and the cache hold them, without the vocabulary.
Files modelFiles(AsrModelVersion version, ParakeetEncoderPrecision precision = ParakeetEncoderPrecision::int8) {
    switch (version) {
        case AsrModelVersion::v3:
            return {"Preprocessor.mlmodelc", precision == ParakeetEncoderPrecision::int4 ? "EncoderInt4.mlmodelc" : "Encoder.mlmodelc",
                    "Decoder.mlmodelc", "JointDecisionv3.mlmodelc"};
        case AsrModelVersion::tdtCtc110m: return {"Preprocessor.mlmodelc", "Decoder.mlmodelc", "JointDecision.mlmodelc"};
        case AsrModelVersion::tdtJa: return {"Preprocessor.mlmodelc", "Encoder.mlmodelc", "Decoderv2.mlmodelc", "Jointerv2.mlmodelc"};
        default: return {"Preprocessor.mlmodelc", "Encoder.mlmodelc", "Decoder.mlmodelc", "JointDecision.mlmodelc"};
    }
}

std::string vocabularyName(AsrModelVersion version) { return version == AsrModelVersion::tdtJa ? "vocab.json" : "parakeet_vocab.json"; }

// A tiny model that doubles its input, named after the file.
void writeBundle(const fs::path& folder, const std::string& file) {
    testsupport::TinyBundle bundle(file.substr(0, file.find('.')));
    bundle.main("tensor<fp32, [1, 4]> x", R"(        tensor<fp32, [1, 4]> y = add(x = x, y = x)[name = string("y")];)", "y");
    bundle.writeTo(folder);
}

// A bundle folder whose program does not parse.
void writeBrokenBundle(const fs::path& folder, const std::string& file) {
    fs::create_directories(folder / file);
    std::ofstream(folder / file / "coremldata.bin") << "header";
    std::ofstream(folder / file / "model.mil") << "program(1.0) {";
}

const std::string defaultVocabulary = R"(["\u2581a", "b"])";

}  // namespace

class AsrModelsTest : public ::testing::Test {
protected:
    AsrModelsTest() {
        for (const char* name : {"HF_TOKEN", "HUGGING_FACE_HUB_TOKEN", "HUGGINGFACEHUB_API_TOKEN"}) environment.unset(name);
        korvane::ModelRegistry::setBaseURL(hub.baseURL());
    }

    // The hub's copy of a version's repository.
    void publish(AsrModelVersion version, const Files& files, const std::string& vocabulary = defaultVocabulary) {
        testsupport::TemporaryDirectory source;
        for (const auto& file : files) writeBundle(source.path(), file);
        source.write(vocabularyName(version), vocabulary);
        hub.addFolder(korvane::remotePath(korvane::repo(version)), source.path());
    }

    // A complete version folder under `models`, as a finished download leaves it.
    fs::path install(const fs::path& models, AsrModelVersion version, const Files& files, const std::string& vocabulary = defaultVocabulary) {
        const fs::path folder = models / korvane::folderName(korvane::repo(version));
        fs::create_directories(folder);
        for (const auto& file : files) writeBundle(folder, file);
        std::ofstream(folder / vocabularyName(version)) << vocabulary;
        return folder;
    }

    std::vector<std::string> fileRequests() const {
        std::vector<std::string> paths;
        for (const auto& request : hub.requests()) {
            if (request.path.find("/resolve/") != std::string::npos) paths.push_back(request.path);
        }
        return paths;
    }

    bool logged(const std::string& message) const {
        const auto messages = log.messages();
        return std::find(messages.begin(), messages.end(), message) != messages.end();
    }

    template <typename Call>
    static AsrModelsError failure(Call&& call) {
        return testsupport::thrownError<AsrModelsError>(call);
    }

    testsupport::ScopedEnvironment environment;
    testsupport::LoopbackHub hub;
    testsupport::TemporaryDirectory models;
    testsupport::CapturingLog log;
};

TEST(AsrModelVersion, FactsOfEveryVersion) {
    struct Row {
        AsrModelVersion version;
        const char* name;
        int layers, blank, hidden;
        bool fused, ctcOnly;
        Repo repo;
        const char* folder;
    };
    const Row rows[] = {
        {AsrModelVersion::v2, "v2", 2, 1024, 1024, false, false, Repo::parakeetV2, "parakeet-tdt-0.6b-v2"},
        {AsrModelVersion::v3, "v3", 2, 8192, 1024, false, false, Repo::parakeetV3, "parakeet-tdt-0.6b-v3"},
        {AsrModelVersion::tdtCtc110m, "tdtCtc110m", 1, 1024, 512, true, false, Repo::parakeetTdtCtc110m, "parakeet-tdt-ctc-110m"},
        {AsrModelVersion::ctcZhCn, "ctcZhCn", 2, 7000, 1024, false, true, Repo::parakeetCtcZhCn, "parakeet-ctc-zh-cn"},
        {AsrModelVersion::tdtJa, "tdtJa", 2, 3072, 1024, false, false, Repo::parakeetJa, "parakeet-ja"},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(korvane::name(r.version), r.name);
        EXPECT_EQ(korvane::decoderLayers(r.version), r.layers) << r.name;
        EXPECT_EQ(korvane::blankId(r.version), r.blank) << r.name;
        EXPECT_EQ(korvane::encoderHiddenSize(r.version), r.hidden) << r.name;
        EXPECT_EQ(korvane::hasFusedEncoder(r.version), r.fused) << r.name;
        EXPECT_EQ(korvane::isCtcOnly(r.version), r.ctcOnly) << r.name;
        EXPECT_EQ(korvane::repo(r.version), r.repo) << r.name;
        EXPECT_EQ(AsrModels::defaultCacheDirectory(r.version).filename(), r.folder);
        AsrModels set;
        set.version = r.version;
        EXPECT_EQ(set.usesSplitFrontend(), !r.fused);
    }
    EXPECT_EQ(AsrModels::defaultCacheDirectory(AsrModelVersion::v3), korvane::MLModelConfigurationUtils::defaultModelsDirectory(Repo::parakeetV3));
    EXPECT_EQ(AsrModels::requiredModelNames(),
              (std::set<std::string>{"Preprocessor.mlmodelc", "Encoder.mlmodelc", "Decoder.mlmodelc", "JointDecision.mlmodelc"}));
}

TEST(AsrModelsError, Descriptions) {
    EXPECT_EQ(AsrModelsError::modelNotFound("parakeet_vocab.json", "/m/v3/parakeet_vocab.json").description(),
              "ASR model 'parakeet_vocab.json' not found at: /m/v3/parakeet_vocab.json");
    EXPECT_EQ(AsrModelsError::downloadFailed("x").description(), "Failed to download ASR models: x");
    EXPECT_EQ(AsrModelsError::loadingFailed("x").description(), "Failed to load ASR models: x");
    EXPECT_EQ(AsrModelsError::modelCompilationFailed("x").description(),
              "Failed to compile ASR models: x. Try deleting the models and re-downloading.");
}

TEST(AsrModelsConfiguration, DefaultAndCiDependentConfigurations) {
    const auto standard = AsrModels::defaultConfiguration();
    EXPECT_EQ(standard.computeUnits, ComputeUnits::cpuAndNeuralEngine);
    EXPECT_TRUE(standard.allowLowPrecisionAccumulationOnGPU);
    EXPECT_TRUE(AsrModels::optimizedPredictionOptions().outputBackings.empty());

    testsupport::ScopedEnvironment environment;
    environment.set("CI", "");
    auto onCi = AsrModels::optimizedConfiguration(false);
    EXPECT_EQ(onCi.computeUnits, ComputeUnits::cpuOnly);
    EXPECT_FALSE(onCi.allowLowPrecisionAccumulationOnGPU);
    environment.unset("CI");
    auto local = AsrModels::optimizedConfiguration(true);
    EXPECT_EQ(local.computeUnits, ComputeUnits::cpuAndNeuralEngine);
    EXPECT_TRUE(local.allowLowPrecisionAccumulationOnGPU);
}

TEST_F(AsrModelsTest, DownloadFetchesEveryFileOnceThenOnlyChecksPresence) {
    publish(AsrModelVersion::v3, {"Preprocessor.mlmodelc", "Encoder.mlmodelc", "EncoderInt4.mlmodelc", "Decoder.mlmodelc", "JointDecisionv3.mlmodelc"});
    const fs::path target = models / "parakeet-tdt-0.6b-v3";
    int runsFinished = 0;
    const auto handler = [&](const korvane::DownloadUtils::DownloadProgress& p) { runsFinished += p.fractionCompleted == 1.0; };

    EXPECT_EQ(AsrModels::download(target, false, AsrModelVersion::v3, ParakeetEncoderPrecision::int8, handler), target);
    EXPECT_EQ(runsFinished, 4) << "one progress run per fetched file";
    EXPECT_TRUE(logged("Downloading ASR models to: " + target.string()));
    EXPECT_TRUE(logged("Successfully downloaded ASR models"));
    EXPECT_TRUE(fs::exists(target / "parakeet_vocab.json")) << "the vocabulary arrives with the repository";
    EXPECT_FALSE(fs::exists(target / "EncoderInt4.mlmodelc")) << "only the chosen encoder";
    EXPECT_TRUE(AsrModels::modelsExist(target));

    hub.clearRequests();
    log.clear();
    EXPECT_EQ(AsrModels::download(target, false, AsrModelVersion::v3, ParakeetEncoderPrecision::int8), target);
    EXPECT_TRUE(logged("ASR models already present at: " + target.string()));
    EXPECT_TRUE(hub.requests().empty());

    // Forced: the folder goes first, so every file is fetched again.
    std::ofstream(target / "stale.txt") << "old";
    log.clear();
    AsrModels::download(target, true, AsrModelVersion::v3, ParakeetEncoderPrecision::int8);
    EXPECT_FALSE(fs::exists(target / "stale.txt"));
    const auto requests = fileRequests();
    for (const auto& file : modelFiles(AsrModelVersion::v3)) {
        EXPECT_TRUE(std::any_of(requests.begin(), requests.end(), [&](const std::string& r) { return r.find("/" + file + "/") != std::string::npos; }))
            << file;
    }
    EXPECT_FALSE(logged("ASR models already present at: " + target.string()));
}

TEST_F(AsrModelsTest, AFolderOfAnotherNameIsFilledAndReadAtTheVersionFolderBesideIt) {
    publish(AsrModelVersion::v3, modelFiles(AsrModelVersion::v3));
    const fs::path custom = models / "custom";
    fs::create_directories(custom);
    std::ofstream(custom / "mine.txt") << "keep";

    EXPECT_EQ(AsrModels::download(custom, true, AsrModelVersion::v3, ParakeetEncoderPrecision::int8), custom);
    EXPECT_TRUE(fs::exists(custom / "mine.txt")) << "a forced download never removes the caller's folder";
    EXPECT_TRUE(fs::exists(models / "parakeet-tdt-0.6b-v3" / "Encoder.mlmodelc"));
    EXPECT_TRUE(AsrModels::modelsExist(custom, AsrModelVersion::v3, ParakeetEncoderPrecision::int8));

    const AsrModels set = AsrModels::load(custom / "", std::nullopt, AsrModelVersion::v3, ParakeetEncoderPrecision::int8);
    EXPECT_EQ(set.vocabulary.size(), 2u);
    EXPECT_TRUE(logged("Loaded vocabulary with 2 tokens from " + (models / "parakeet-tdt-0.6b-v3" / "parakeet_vocab.json").string()));
}

TEST_F(AsrModelsTest, LoadsTheSplitVersionsWithTheirFilesAndUnits) {
    struct Case {
        AsrModelVersion version;
        ParakeetEncoderPrecision precision;
    };
    for (const Case& c : {Case{AsrModelVersion::v3, ParakeetEncoderPrecision::int8}, Case{AsrModelVersion::v3, ParakeetEncoderPrecision::int4},
                          Case{AsrModelVersion::v2, ParakeetEncoderPrecision::int4}, Case{AsrModelVersion::tdtJa, ParakeetEncoderPrecision::int8}}) {
        testsupport::TemporaryDirectory root;
        const Files files = modelFiles(c.version, c.precision);
        const fs::path folder = install(root.path(), c.version, files);
        log.clear();
        platform::ml::ModelConfiguration gpu{ComputeUnits::cpuAndGPU, false};
        const AsrModels set = AsrModels::load(folder, gpu, c.version, c.precision);
        EXPECT_EQ(set.version, c.version);
        ASSERT_TRUE(set.preprocessor && set.encoder && set.decoder && set.joint);
        EXPECT_FALSE(set.ctcHead);
        EXPECT_EQ(set.configuration.computeUnits, ComputeUnits::cpuAndGPU);
        EXPECT_EQ(set.preprocessor->configuration().computeUnits, ComputeUnits::cpuOnly);
        EXPECT_EQ(set.encoder->configuration().computeUnits, ComputeUnits::cpuAndGPU);
        EXPECT_EQ(set.joint->configuration().computeUnits, ComputeUnits::cpuAndGPU);
        EXPECT_EQ(set.vocabulary, (AsrModels::Vocabulary{{0, "\u2581a"}, {1, "b"}}));
        EXPECT_TRUE(logged("Loading ASR models from: " + folder.string()));
        EXPECT_TRUE(logged("Loaded Preprocessor.mlmodelc with compute units: cpuOnly"));
        EXPECT_TRUE(logged("Loaded " + files[1] + " with compute units: cpuAndGPU"));
        EXPECT_TRUE(logged("Loaded " + files[3]));
        EXPECT_TRUE(logged("Successfully loaded all ASR models with optimized compute units"));
    }
    EXPECT_TRUE(hub.requests().empty()) << "complete caches load without the hub";
}

TEST_F(AsrModelsTest, TheFusedVersionLoadsWithoutEncoderAndWithAnOptionalCtcHead) {
    const fs::path folder = install(models.path(), AsrModelVersion::tdtCtc110m, modelFiles(AsrModelVersion::tdtCtc110m));
    AsrModels set = AsrModels::load(folder, std::nullopt, AsrModelVersion::tdtCtc110m, ParakeetEncoderPrecision::int8);
    EXPECT_FALSE(set.encoder);
    EXPECT_FALSE(set.ctcHead);
    EXPECT_FALSE(set.usesSplitFrontend());
    EXPECT_EQ(set.preprocessor->configuration().computeUnits, ComputeUnits::cpuAndNeuralEngine);
    const auto lines = log.stderrLines();
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& l) {
        return l.find("[WARN] [Korvane.AsrModels] CTC head model not available: ") != std::string::npos;
    })) << "the hub has no CTC head repository";

    writeBrokenBundle(folder, "CtcHead.mlmodelc");
    log.clear();
    set = AsrModels::load(folder, std::nullopt, AsrModelVersion::tdtCtc110m, ParakeetEncoderPrecision::int8);
    EXPECT_FALSE(set.ctcHead);
    EXPECT_TRUE(logged("CTC head model found but failed to load: " + (folder / "CtcHead.mlmodelc").string()));

    fs::remove_all(folder / "CtcHead.mlmodelc");
    writeBundle(folder, "CtcHead.mlmodelc");
    log.clear();
    set = AsrModels::load(folder, std::nullopt, AsrModelVersion::tdtCtc110m, ParakeetEncoderPrecision::int8);
    ASSERT_TRUE(set.ctcHead);
    EXPECT_EQ(set.ctcHead->configuration().computeUnits, ComputeUnits::cpuAndNeuralEngine);
    EXPECT_TRUE(logged("[Beta] Loaded CTC head model from local directory"));
}

TEST_F(AsrModelsTest, CtcOnlyVersionIsRefusedWithoutTouchingAnything) {
    const auto download = failure([&] { AsrModels::download(models.path(), true, AsrModelVersion::ctcZhCn, ParakeetEncoderPrecision::int8); });
    EXPECT_EQ(download.kind(), AsrModelsError::Kind::downloadFailed);
    EXPECT_EQ(download.description(),
              "Failed to download ASR models: CTC-only model ctcZhCn must be downloaded via its dedicated model class (e.g., CtcZhCnModels)");
    const auto load = failure([] { AsrModels::loadFromCache(std::nullopt, AsrModelVersion::ctcZhCn); });
    EXPECT_EQ(load.description(),
              "Failed to load ASR models: CTC-only model ctcZhCn must be loaded via its dedicated manager class (e.g., CtcZhCnManager)");
    EXPECT_TRUE(log.messages().empty());
    EXPECT_TRUE(fs::exists(models.path()));
    EXPECT_TRUE(hub.requests().empty());
}

TEST_F(AsrModelsTest, FetchFailuresPassThroughUnwrapped) {
    // Nothing cached and nothing on the hub: the hub client's own error, after its one retry.
    try {
        AsrModels::load(models / "parakeet-tdt-0.6b-v2", std::nullopt, AsrModelVersion::v2, ParakeetEncoderPrecision::int8);
        FAIL() << "expected a failure";
    } catch (const AsrModelsError& error) {
        FAIL() << "wrapped: " << error.description();
    } catch (const std::exception&) {
    }
    EXPECT_TRUE(logged("Deleting cache and re-downloading\u2026"));
}

TEST_F(AsrModelsTest, PresenceCheckReadsTheVersionFromThePath) {
    install(models.path(), AsrModelVersion::v2, modelFiles(AsrModelVersion::v2));
    install(models.path(), AsrModelVersion::tdtCtc110m, modelFiles(AsrModelVersion::tdtCtc110m));
    install(models.path(), AsrModelVersion::v3, modelFiles(AsrModelVersion::v3, ParakeetEncoderPrecision::int4));
    install(models.path(), AsrModelVersion::tdtJa, modelFiles(AsrModelVersion::tdtJa));

    struct Case {
        const char* folder;
        bool exists;
    };
    const Case cases[] = {
        {"PARAKEET-TDT-0.6B-V2", true},                            // v2, whatever the letter case
        {"parakeet-tdt-0.6b-v3-parakeet-tdt-ctc-110m", true},      // the fused version is tested first
        {"Parakeet-JA", true},
        {"anything", false},                                       // v3 with the int8 encoder, of which only int4 is there
        {"parakeet-tdt-0.6b-v3", false},
        {"parakeet-ctc-zh-cn", false},                             // never detected: checked as v3
    };
    for (const Case& c : cases) EXPECT_EQ(AsrModels::modelsExist(models / c.folder), c.exists) << c.folder;
    EXPECT_TRUE(AsrModels::modelsExist(models / "anything", AsrModelVersion::v3, ParakeetEncoderPrecision::int4));

    // The zh-cn check uses the v2 file set in its own folder.
    install(models.path(), AsrModelVersion::ctcZhCn, modelFiles(AsrModelVersion::v2));
    EXPECT_TRUE(AsrModels::modelsExist(models / "x", AsrModelVersion::ctcZhCn, ParakeetEncoderPrecision::int8));
    fs::remove(models / "parakeet-ja" / "vocab.json");
    EXPECT_FALSE(AsrModels::modelsExist(models / "parakeet-ja")) << "the vocabulary is part of a complete set";
}

TEST_F(AsrModelsTest, VocabularyShapes) {
    struct Case {
        std::string json;
        AsrModels::Vocabulary expected;
    };
    const Case accepted[] = {
        {R"(["a", "b"])", {{0, "a"}, {1, "b"}}},
        {R"({"0": "a", "+2": "c", "-1": "d", "x": "e", "1.0": "f", " 3": "g", "2147483648": "h", "-2147483648": "i"})",
         {{0, "a"}, {2, "c"}, {-1, "d"}, {-2147483648, "i"}}},
        {R"({"7": "first", "+7": "second"})", {{7, "second"}}},  // the later key wins
        {R"([])", {}},
    };
    const fs::path folder = install(models.path(), AsrModelVersion::v2, modelFiles(AsrModelVersion::v2));
    for (const Case& c : accepted) {
        std::ofstream(folder / "parakeet_vocab.json") << c.json;
        EXPECT_EQ(AsrModels::load(folder, std::nullopt, AsrModelVersion::v2, ParakeetEncoderPrecision::int8).vocabulary, c.expected) << c.json;
    }

    const auto load = [&] { AsrModels::load(folder, std::nullopt, AsrModelVersion::v2, ParakeetEncoderPrecision::int8); };
    for (const char* json : {R"({"0": "a", "1": 2})", R"(["a", 1])", R"({"x": null})"}) {
        std::ofstream(folder / "parakeet_vocab.json") << json;
        log.clear();
        EXPECT_EQ(failure(load).description(), "Failed to load ASR models: Vocabulary file has unexpected format") << json;
        EXPECT_TRUE(log.stderrLines().empty()) << "not logged";
    }
    for (const char* json : {"not json", R"("text")", "42"}) {
        std::ofstream(folder / "parakeet_vocab.json") << json;
        log.clear();
        EXPECT_EQ(failure(load).description(), "Failed to load ASR models: Vocabulary parsing failed") << json;
        EXPECT_TRUE(log.contains("[ERROR] [Korvane.AsrModels] Failed to load or parse vocabulary file at " + (folder / "parakeet_vocab.json").string() + ": "));
    }
}

TEST_F(AsrModelsTest, AMissingVocabularyIsAMissingModel) {
    for (AsrModelVersion version : {AsrModelVersion::v3, AsrModelVersion::tdtJa}) {
        const fs::path folder = install(models.path(), version, modelFiles(version));
        const fs::path vocabulary = folder / vocabularyName(version);
        fs::remove(vocabulary);
        const auto error = failure([&] { AsrModels::load(folder, std::nullopt, version, ParakeetEncoderPrecision::int8); });
        EXPECT_EQ(error.kind(), AsrModelsError::Kind::modelNotFound);
        EXPECT_EQ(error.description(), "ASR model '" + vocabularyName(version) + "' not found at: " + vocabulary.string());
        EXPECT_TRUE(log.contains("Vocabulary file not found at " + vocabulary.string() +
                                 ". Please ensure the vocab file is downloaded with the models."));
    }
}

TEST_F(AsrModelsTest, ValidationOfTheDefaultCacheFolder) {
    const fs::path root = AsrModels::defaultCacheDirectory(AsrModelVersion::tdtJa).parent_path();
    struct Cleanup {
        fs::path folder;
        ~Cleanup() { fs::remove_all(folder); }
    } cleanup{root / "parakeet-ja"};

    EXPECT_FALSE(AsrModels::isModelValid(AsrModelVersion::tdtJa, ParakeetEncoderPrecision::int8));
    EXPECT_TRUE(logged("Model validation failed: model files not found"));

    const fs::path folder = install(root, AsrModelVersion::tdtJa, modelFiles(AsrModelVersion::tdtJa));
    EXPECT_TRUE(AsrModels::isModelValid(AsrModelVersion::tdtJa, ParakeetEncoderPrecision::int8));

    fs::remove_all(folder / "Decoderv2.mlmodelc");
    writeBrokenBundle(folder, "Decoderv2.mlmodelc");
    EXPECT_FALSE(AsrModels::isModelValid(AsrModelVersion::tdtJa, ParakeetEncoderPrecision::int8));
    EXPECT_TRUE(log.contains("[ERROR] [Korvane.AsrModels] Model validation failed: Decoder - "));
}
