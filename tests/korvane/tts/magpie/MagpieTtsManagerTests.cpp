#include <gtest/gtest.h>

#include <atomic>

#include "MagpieTestLog.h"
#include "support/magpie/MagpieTinyRepository.h"
#include "korvane/tts/magpie/MagpieError.h"
#include "korvane/tts/magpie/MagpieTtsManager.h"
#include "korvane/tts/magpie/pipeline/preprocess/MagpieTokenizer.h"
#include "support/ThrownError.h"
#include "support/hub/HubSandbox.h"

namespace {

namespace fs = std::filesystem;
using korvane::MagpieError;
using korvane::MagpieLanguage;
using korvane::MagpieNanocodecPrecision;
using korvane::MagpieSpeaker;
using korvane::MagpieTtsManager;
using magpietests::logLines;
using magpietests::TinyRepository;
using platform::ml::ComputeUnits;
using testsupport::thrownError;
using Lines = std::vector<std::string>;

const std::string experimental =
    "warning Magpie TTS is experimental / beta. Synthesis is below real-time (agg-RTFx ~0.41\u00d7 on M2 for the MiniMax-English "
    "corpus) \u2014 see Documentation/TTS/Magpie.md.";

korvane::MagpieSynthesisOptions quick() {
    korvane::MagpieSynthesisOptions options;
    options.maxSteps = 6;
    options.seed = 1;
    return options;
}

// A manager over a tiny repository already on disk; the synthesizer's clock moves 10 ms per reading.
class MagpieManager : public ::testing::Test {
protected:
    MagpieManager() { repository.codec(TinyRepository::Codec::v3); }

    std::unique_ptr<MagpieTtsManager> makeManager(std::set<MagpieLanguage> languages) {
        MagpieTtsManager::Dependencies dependencies;
        dependencies.store.ensureAssets = [this](const auto&, const auto&, bool, std::stop_token) {
            ++downloads;
            return repository.path();
        };
        dependencies.synthesizer.now = [this] { return std::chrono::steady_clock::time_point(std::chrono::milliseconds(10 * ++ticks)); };
        return std::make_unique<MagpieTtsManager>(std::nullopt, ComputeUnits::cpuOnly, std::move(languages), MagpieNanocodecPrecision::fp32,
                                                  std::move(dependencies));
    }

    TinyRepository repository;
    testsupport::CapturingLog log;
    std::atomic<long> ticks = 0;
    int downloads = 0;
};

TEST_F(MagpieManager, RefusesWorkBeforeInitialisation) {
    auto manager = makeManager({});
    manager->cleanup();
    EXPECT_FALSE(manager->isAvailable());
    const MagpieError expected = MagpieError::notInitialized();
    EXPECT_EQ(expected.description(), "Magpie TTS manager has not been initialized. Call initialize() first.");
    EXPECT_EQ(thrownError<MagpieError>([&] { manager->synthesize("ab", MagpieSpeaker::john, MagpieLanguage::french); }), expected);
    EXPECT_EQ(thrownError<MagpieError>([&] { manager->synthesize(korvane::MagpiePhonemeTokens{{5}}, MagpieSpeaker::john); }), expected);
    EXPECT_EQ(thrownError<MagpieError>([&] { manager->warmup(); }), expected);
    EXPECT_EQ(thrownError<MagpieError>([&] { manager->prepareLanguage(MagpieLanguage::german); }), expected);
    EXPECT_EQ(downloads, 0);
}

TEST_F(MagpieManager, InitialisesOnceWarmsUpAndNamesItsLanguages) {
    struct Case {
        std::set<MagpieLanguage> languages;
        std::string list;
    };
    for (const auto& c : std::vector<Case>{{{MagpieLanguage::german, MagpieLanguage::english}, R"(["de", "en"])"}, {{}, "[]"}}) {
        log.clear();
        auto manager = makeManager(c.languages);
        manager->initialize();
        EXPECT_TRUE(manager->isAvailable());
        const Lines lines = logLines(log, "MagpieTtsManager");
        ASSERT_EQ(lines.size(), 3u);
        EXPECT_EQ(lines[0], experimental);
        EXPECT_EQ(lines[1].rfind("info Magpie warmup took ", 0), 0u) << lines[1];
        EXPECT_TRUE(lines[1].ends_with("s")) << lines[1];
        EXPECT_EQ(lines[2], "info Magpie TTS ready (languages: " + c.list + ")");
        EXPECT_TRUE(log.hasMessage("Warmup complete (text_encoder + prefill + decoder_step + nanocodec)"));

        log.clear();
        const int before = downloads;
        manager->initialize();
        EXPECT_TRUE(log.entries().empty());
        EXPECT_EQ(downloads, before);
    }
}

TEST_F(MagpieManager, AFailingWarmupIsLoggedAndTheManagerServes) {
    fs::remove(repository / "tokenizer/english_phoneme_token2id.json");
    korvane::MagpieTokenizer tokenizer(repository / "tokenizer", TinyRepository::textEosId);
    const auto warmupError = thrownError<MagpieError>([&] { tokenizer.tokenize(".", MagpieLanguage::english, {}); });

    auto manager = makeManager({MagpieLanguage::french});
    manager->initialize();
    EXPECT_TRUE(manager->isAvailable());
    EXPECT_EQ(logLines(log, "MagpieTtsManager", "warmup"), Lines{"warning Magpie warmup failed (non-fatal): " + warmupError.description()});
    EXPECT_EQ(manager->synthesize("ab", MagpieSpeaker::sofia, MagpieLanguage::french, quick()).codeCount, 4);
    EXPECT_EQ(thrownError<MagpieError>([&] { manager->warmup(); }), warmupError);
}

TEST_F(MagpieManager, CleanupReturnsToTheStartingState) {
    auto manager = makeManager({MagpieLanguage::french});
    manager->initialize();
    const auto before = manager->synthesize(korvane::MagpiePhonemeTokens{{5, 6}}, MagpieSpeaker::leo, quick());
    manager->cleanup();
    EXPECT_FALSE(manager->isAvailable());
    EXPECT_EQ(thrownError<MagpieError>([&] {
                  manager->synthesize(korvane::MagpiePhonemeTokens{{5, 6}}, MagpieSpeaker::leo, quick());
              }),
              MagpieError::notInitialized());
    manager->initialize();
    EXPECT_EQ(downloads, 2);
    EXPECT_EQ(manager->synthesize(korvane::MagpiePhonemeTokens{{5, 6}}, MagpieSpeaker::leo, quick()).samples, before.samples);
}

TEST(MagpieEndToEnd, DownloadsInitialisesAndSpeaksTwoLanguages) {
    testsupport::HubSandbox sandbox;
    TinyRepository repository;
    repository.codec(TinyRepository::Codec::v3);
    repository.serve(sandbox.hub);
    const std::string repo = "Tessaly/magpie-tts-multilingual-357m-coreml";
    for (const char* file : {"german_phoneme_token2id.json", "german_phoneme_phoneme_dict.json", "german_phoneme_heteronyms.json"}) {
        sandbox.hub.addFile(repo, std::string("tokenizer/") + file, "{}");
    }

    auto manager = MagpieTtsManager::downloadAndCreate({MagpieLanguage::english, MagpieLanguage::french}, sandbox.cache.path(),
                                                       ComputeUnits::cpuOnly, MagpieNanocodecPrecision::fp32);
    ASSERT_TRUE(manager->isAvailable());
    EXPECT_TRUE(sandbox.logged("Magpie TTS ready (languages: [\"en\", \"fr\"])"));
    EXPECT_TRUE(sandbox.logged("Warmup complete (text_encoder + prefill + decoder_step + nanocodec)"));

    for (const auto& [text, language] :
         std::vector<std::pair<std::string, MagpieLanguage>>{{"AB.", MagpieLanguage::english}, {"ab.", MagpieLanguage::french}}) {
        const auto result = manager->synthesize(text, MagpieSpeaker::jason, language, quick());
        EXPECT_EQ(result.codeCount, 4);
        EXPECT_TRUE(result.finishedOnEos);
        EXPECT_EQ(result.samples.size(), 4u * 1024);
        EXPECT_FLOAT_EQ(*std::max_element(result.samples.begin(), result.samples.end()), 0.9f);
    }

    const fs::path german = sandbox.cache / "magpie-tts/tokenizer/german_phoneme_heteronyms.json";
    EXPECT_FALSE(fs::exists(german));
    manager->prepareLanguage(MagpieLanguage::german);
    EXPECT_TRUE(fs::exists(german));
}

}  // namespace
