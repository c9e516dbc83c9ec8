#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "KokoroHubFixture.h"
#include "korvane/AssetDownloader.h"
#include "korvane/shared/AudioWAV.h"
#include "korvane/tts/g2p/G2PModel.h"
#include "korvane/tts/kokoro/KokoroAneError.h"
#include "korvane/tts/kokoro/KokoroAneManager.h"
#include "korvane/tts/kokoro/KokoroAneModelStore.h"
#include "korvane/tts/kokoro/KokoroAneResourceDownloader.h"
#include "platform/concurrency/Cancellation.h"
#include "platform/text/Unicode.h"
#include "support/HostileTexts.h"
#include "support/ThrownError.h"
#include "support/kokoro/G2PPrograms.h"

using korvane::G2PModel;
using korvane::KokoroAneComputeUnits;
using korvane::KokoroAneError;
using korvane::KokoroAneManager;
using korvane::KokoroAneModelStore;
using korvane::KokoroAneVariant;
namespace fs = std::filesystem;
namespace kokoro = testsupport::kokoro;
namespace g2p = testsupport::g2p;

namespace kokorotests {

namespace {

std::string errorText(const std::function<void()>& call) {
    return testsupport::thrownError<KokoroAneError>(call).description();
}

std::uint32_t u32(const std::vector<std::uint8_t>& bytes, std::size_t at) {
    return bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | static_cast<std::uint32_t>(bytes[at + 3]) << 24;
}

std::uint16_t u16(const std::vector<std::uint8_t>& bytes, std::size_t at) {
    return static_cast<std::uint16_t>(bytes[at] | bytes[at + 1] << 8);
}

std::string tag(const std::vector<std::uint8_t>& bytes, std::size_t at) {
    return std::string(bytes.begin() + static_cast<std::ptrdiff_t>(at), bytes.begin() + static_cast<std::ptrdiff_t>(at + 4));
}

}  // namespace

// The hub also serves the shared English G2P files: the tiny programs that copy a word, whose
// phonemes are its letters. The Kokoro vocabulary knows a to e as 1 to 5, each lasting as many
// frames as its id (the boundary id one).
class KokoroAneManagerTest : public KokoroHubTest {
protected:
    KokoroAneManagerTest() {
        environment.unset("CI");
        hub.addFolder(repository, g2pSource().path());
    }

    static const testsupport::TemporaryDirectory& g2pSource() {
        static const auto source = [] {
            auto folder = std::make_unique<testsupport::TemporaryDirectory>();
            g2p::writeEnglishFolder(folder->path());
            return folder;
        }();
        return *source;
    }

    fs::path g2pFolder() const { return home / ".cache/korvane/Models/kokoro"; }

    // A manager with the test's own English model, its files already in place.
    std::unique_ptr<KokoroAneManager> manager(KokoroAneVariant variant = KokoroAneVariant::english,
                                              std::optional<std::string> defaultVoice = std::nullopt,
                                              std::shared_ptr<KokoroAneModelStore> store = nullptr) {
        return std::make_unique<KokoroAneManager>(variant, std::move(defaultVoice), cache.path(), KokoroAneComputeUnits::cpuOnly,
                                                  std::move(store), KokoroAneManager::Dependencies{&englishG2P});
    }

    // The samples the tiny stages give for these phonemes of the Kokoro vocabulary (a to e).
    std::vector<float> expectedSamples(const KokoroAneManager& m, const std::string& phonemes) {
        std::vector<std::int32_t> ids{0};
        for (char c : phonemes)
            if (c >= 'a' && c <= 'e') ids.push_back(c - 'a' + 1);
        ids.push_back(0);
        const auto characters = static_cast<std::int64_t>(platform::text::graphemeClusters(phonemes).size());
        const auto style = m.store()->voicePack(m.defaultVoice()).slice(characters);
        std::vector<std::int32_t> frames;
        for (std::int32_t id : ids) frames.push_back(std::max(id, 1));
        return kokoro::expectedAudio(ids, frames, style.styleS, style.styleTimbre);
    }

    G2PModel englishG2P;
};

TEST_F(KokoroAneManagerTest, CleansEachWordBeforeItsPhonemes) {
    g2p::writeEnglishFolder(g2pFolder());
    auto m = manager();
    // Edge punctuation goes, inner punctuation stays ("b-a'd": the hyphen is unknown to the G2P
    // vocabulary, the apostrophe becomes "ʔ"), upper case is lowered, and "123" has no phonemes.
    const auto result = m->synthesizeDetailed(" \n Bad,\tACE! \u201cb-a'd\u201d 123\u2026 ", std::nullopt, 1.0f);
    EXPECT_EQ(result.samples, expectedSamples(*m, "bad ace ba\u0294d"));
    EXPECT_EQ(result.encoderTokens, 11);
    EXPECT_EQ(result.sampleRate, 24000);
    EXPECT_TRUE(log.contains("G2P returned nil for word '123' \u2014 skipping"));

    EXPECT_EQ(errorText([&] { m->synthesize(" \t\u3000\n "); }), "KokoroAne input processing failed: (empty input)");
    EXPECT_EQ(errorText([&] { m->synthesize(" ?! \u2026 123 "); }),
              "KokoroAne input processing failed: G2P produced no phonemes for input '?! \u2026 123'");
}

// Phonemes stop at the first word past one utterance, so a long text fails as too long without
// being read to its end; words without blanks too long for the G2P model give nothing; messages
// quote at most 200 characters; a stop request ends the call before the next word.
TEST_F(KokoroAneManagerTest, LongTextsFailWithoutBeingReadToTheirEnd) {
    g2p::writeEnglishFolder(g2pFolder());
    auto m = manager();
    for (const auto& [shape, text] : testsupport::hostileTexts()) {
        try {
            m->synthesizeDetailed(text, std::nullopt, 1.0f);
        } catch (const KokoroAneError& error) {
            EXPECT_LT(error.description().size(), 500u) << shape;
        }
    }
    EXPECT_EQ(errorText([&] { m->synthesize(testsupport::repeated("Bad ")); }), "KokoroAne phoneme sequence has 511 characters (max 510).");
    EXPECT_EQ(errorText([&] { m->synthesize(testsupport::repeated("a")); }),
              "KokoroAne input processing failed: G2P produced no phonemes for input '" + std::string(80, 'a') + "\u2026' (1048576 bytes)");
    EXPECT_TRUE(log.contains("G2P skips a word of 1048576 characters: " + std::string(80, 'a') + "\u2026"));

    std::stop_source stop;
    stop.request_stop();
    EXPECT_THROW(m->synthesize("Bad ace", std::nullopt, 1.0f, stop.get_token()), platform::concurrency::CancellationError);
}

TEST_F(KokoroAneManagerTest, ErrorsOfTheEnglishModelEndTheCall) {
    auto m = manager();
    const fs::path vocab = g2pFolder() / "g2p_vocab.json";
    const std::string missing = "Failed to load G2P g2p_vocab.json: g2p_vocab.json not found at " + vocab.string();
    EXPECT_EQ(testsupport::thrownError<korvane::G2PModelError>([&] { m->synthesize("Bad ace"); }).description(), missing);
    EXPECT_TRUE(log.contains("G2P failed on word 'bad': " + missing));
    EXPECT_FALSE(log.contains("word 'ace'"));

    // Under CI every word gives nothing.
    environment.set("CI", "true");
    EXPECT_EQ(errorText([&] { m->synthesize("Bad ace"); }),
              "KokoroAne input processing failed: G2P produced no phonemes for input 'Bad ace'");
    EXPECT_TRUE(log.contains("G2P returned nil for word 'ace' \u2014 skipping"));
}

TEST_F(KokoroAneManagerTest, DefaultVoicesAndTheVoiceBeforeTheLength) {
    EXPECT_EQ(manager()->defaultVoice(), "af_heart");
    EXPECT_EQ(manager(KokoroAneVariant::mandarin)->defaultVoice(), "zf_001");
    EXPECT_EQ(manager(KokoroAneVariant::mandarin, "zm_010")->defaultVoice(), "zm_010");

    auto m = manager();
    m->synthesizeFromPhonemes("abc");
    m->setDefaultVoice("am_adam");
    hub.addFile(repository, "ANE/am_adam.bin", kokoro::voicePackBytes());
    hub.clearRequests();
    m->synthesizeFromPhonemes("abc");
    m->synthesizeFromPhonemes("abc", "am_adam");
    EXPECT_EQ(fileRequests(), std::vector<std::string>{"ANE/am_adam.bin"});

    // 511 characters: a voice that cannot be had is reported first, a voice at hand lets the
    // length be refused.
    const std::string tooLong(511, 'a');
    EXPECT_THROW(m->synthesizeFromPhonemes(tooLong, "bf_gone"), korvane::AssetDownloader::Error);
    hub.addFile(repository, "ANE/bf_emma.bin", kokoro::voicePackBytes());
    hub.clearRequests();
    EXPECT_EQ(errorText([&] { m->synthesizeFromPhonemesDetailed(tooLong, "bf_emma"); }),
              "KokoroAne phoneme sequence has 511 characters (max 510).");
    EXPECT_EQ(fileRequests(), std::vector<std::string>{"ANE/bf_emma.bin"});
}

TEST_F(KokoroAneManagerTest, AStoreWithoutItsVocabularyAfterLoading) {
    // A cleanup that lands while the store loads leaves it without a vocabulary.
    std::shared_ptr<KokoroAneModelStore> store;
    KokoroAneModelStore::Dependencies dependencies;
    dependencies.ensureVoicePack = [&](const std::string& voice, const fs::path& folder, KokoroAneVariant variant, std::stop_token stop) {
        store->cleanup();
        return korvane::KokoroAneResourceDownloader::ensureVoicePack(voice, folder, variant, std::move(stop));
    };
    store = std::make_shared<KokoroAneModelStore>(cache.path(), KokoroAneComputeUnits::cpuOnly, KokoroAneVariant::english, dependencies);
    EXPECT_EQ(errorText([&] { manager(KokoroAneVariant::english, std::nullopt, store)->synthesizeFromPhonemes("abc"); }),
              "KokoroAne model 'vocab.json' not loaded. Call initialize() first.");
}

TEST_F(KokoroAneManagerTest, WavImageHolds24kHz16BitMonoAtFullScale) {
    g2p::writeEnglishFolder(g2pFolder());
    auto m = manager();
    const auto detailed = m->synthesizeDetailed("Bad ace");
    const auto wav = m->synthesize("Bad ace");
    ASSERT_EQ(wav.size(), 44 + 2 * detailed.samples.size());
    EXPECT_EQ(tag(wav, 0), "RIFF");
    EXPECT_EQ(u32(wav, 4), wav.size() - 8);
    EXPECT_EQ(tag(wav, 8), "WAVE");
    EXPECT_EQ(tag(wav, 12), "fmt ");
    EXPECT_EQ(u32(wav, 16), 16u);
    EXPECT_EQ(u16(wav, 20), 1);  // PCM
    EXPECT_EQ(u16(wav, 22), 1);  // mono
    EXPECT_EQ(u32(wav, 24), 24000u);
    EXPECT_EQ(u32(wav, 28), 48000u);
    EXPECT_EQ(u16(wav, 32), 2);
    EXPECT_EQ(u16(wav, 34), 16);
    EXPECT_EQ(tag(wav, 36), "data");
    EXPECT_EQ(u32(wav, 40), 2 * detailed.samples.size());
    int peak = 0;
    for (std::size_t at = 44; at < wav.size(); at += 2)
        peak = std::max(peak, std::abs(static_cast<int>(static_cast<std::int16_t>(u16(wav, at)))));
    EXPECT_EQ(peak, 32767);
    EXPECT_EQ(wav, korvane::AudioWAV::data(detailed.samples, 24000.0));
    EXPECT_EQ(m->synthesizeFromPhonemes("bad ace"), wav);
}

TEST_F(KokoroAneManagerTest, InitializeFromTheHubThenSynthesizeAndLoadAgainAfterCleanup) {
    // The process-wide English model, as the package uses it.
    KokoroAneManager m(KokoroAneVariant::english, std::nullopt, cache.path(), KokoroAneComputeUnits::cpuOnly);
    EXPECT_FALSE(m.isAvailable());
    hub.addFile(repository, "ANE/am_adam.bin", kokoro::voicePackBytes());
    m.initialize({"am_adam"});
    EXPECT_TRUE(m.isAvailable());
    EXPECT_TRUE(fs::exists(g2pFolder() / "G2PDecoder.mlmodelc"));
    EXPECT_TRUE(fs::exists(cache / "kokoro-82m-coreml/ANE/am_adam.bin"));

    const auto wav = m.synthesize("Bad ace!");
    EXPECT_EQ(tag(wav, 0), "RIFF");
    EXPECT_EQ(wav.size(), 44 + 2 * expectedSamples(m, "bad ace").size());

    // A second manager on the same store sees it loaded and then cleaned up.
    auto sharing = manager(KokoroAneVariant::english, std::nullopt, m.store());
    EXPECT_TRUE(sharing->isAvailable());
    m.cleanup();
    EXPECT_FALSE(m.isAvailable());
    EXPECT_FALSE(sharing->isAvailable());
    log.clear();
    hub.clearRequests();
    EXPECT_EQ(m.synthesize("Bad ace!"), wav);
    EXPECT_TRUE(m.isAvailable());
    EXPECT_TRUE(log.contains("Loading 7 KokoroAne CoreML models from " + (cache / "kokoro-82m-coreml/ANE").string() + "..."));
    EXPECT_TRUE(hub.requests().empty());
}

}  // namespace kokorotests
