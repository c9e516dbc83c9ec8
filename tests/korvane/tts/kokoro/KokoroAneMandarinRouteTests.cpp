#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <memory>
#include <stop_token>

#include "KokoroHubFixture.h"
#include "korvane/AssetDownloader.h"
#include "korvane/tts/kokoro/KokoroAneError.h"
#include "korvane/tts/kokoro/KokoroAneManager.h"
#include "korvane/tts/kokoro/KokoroAneModelStore.h"
#include "korvane/tts/kokoro/g2p/mandarin/MandarinCustomLexicon.h"
#include "korvane/tts/kokoro/g2p/mandarin/MandarinG2P.h"
#include "korvane/tts/kokoro/g2p/mandarin/MandarinG2pwModel.h"
#include "korvane/tts/kokoro/g2p/mandarin/MandarinJiebaHmmTables.h"
#include "korvane/tts/kokoro/g2p/mandarin/MandarinPinyinDict.h"
#include "korvane/tts/mandarin/MandarinFiles.h"
#include "platform/concurrency/Cancellation.h"
#include "platform/text/Unicode.h"
#include "support/HostileTexts.h"
#include "support/ThrownError.h"
#include "support/kokoro/G2pwProgram.h"

using korvane::KokoroAneComputeUnits;
using korvane::KokoroAneError;
using korvane::KokoroAneManager;
using korvane::KokoroAneModelStore;
using korvane::KokoroAneVariant;
using korvane::MandarinCustomLexicon;
namespace kokoro = testsupport::kokoro;
namespace mandarin = testsupport::mandarin;
namespace fs = std::filesystem;

namespace kokorotests {

namespace {

const char* const summaryPrefix = "Loaded Mandarin G2P (phrases=1, singles=3, ";

}  // namespace

// The Mandarin variant with working dictionaries (你 nǐ; 好 hǎo or hào; 行 xíng or háng; the
// phrase 银行) and segmentation tables. The polyphone files the base fixture serves do not load
// until servePolyphoneModel() replaces them with a working set that reads 好 as hào.
class KokoroAneMandarinRouteTest : public KokoroHubTest {
protected:
    KokoroAneMandarinRouteTest() {
        hub.addFile(repository, "ANE-zh/assets/pinyin_single.bin",
                    mandarin::singleRecord(U'你', {"nǐ"}) + mandarin::singleRecord(U'好', {"hǎo", "hào"}) +
                        mandarin::singleRecord(U'行', {"xíng", "háng"}));
        hub.addFile(repository, "ANE-zh/assets/pinyin_phrases.bin", mandarin::phraseRecord("银行", {"yín", "háng"}));
        const std::array<korvane::MandarinJiebaHmmTables::Row, 4> flat = {};
        const auto tables = korvane::MandarinJiebaHmmTables({}, flat, {{"你", {}}, {"好", {}}}).encoded();
        hub.addFile(repository, "ANE-zh/assets/jieba_hmm_start.bin", tables.start);
        hub.addFile(repository, "ANE-zh/assets/jieba_hmm_trans.bin", tables.trans);
        hub.addFile(repository, "ANE-zh/assets/jieba_hmm_emit.bin", tables.emit);
    }

    void servePolyphoneModel() {
        hub.removeFile(repository, "ANE-zh/g2pw/g2pw.mlmodelc/coremldata.bin");
        testsupport::TemporaryDirectory source;
        // Labels ㄏㄠˇ and ㄏㄠˋ; 好 has id 4.
        testsupport::g2pw::bundle({{{0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 1}, {0, 0}}}).writeTo(source.path());
        hub.addFolder(repository, source.path(), "ANE-zh/g2pw");
        hub.addFile(repository, "ANE-zh/g2pw/vocab.txt", testsupport::g2pw::vocabText({"好", "你"}));
        hub.addFile(repository, "ANE-zh/g2pw/POLYPHONIC_CHARS.txt", "好\tㄏㄠˇ\n好\tㄏㄠˋ\n");
    }

    void removeOptionalAssets() {
        for (const char* file : {"assets/jieba_hmm_start.bin", "assets/jieba_hmm_trans.bin", "assets/jieba_hmm_emit.bin", "g2pw/vocab.txt",
                                 "g2pw/POLYPHONIC_CHARS.txt"})
            hub.removeFile(repository, std::string("ANE-zh/") + file);
    }

    std::shared_ptr<KokoroAneModelStore> store(KokoroAneVariant variant = KokoroAneVariant::mandarin) {
        return std::make_shared<KokoroAneModelStore>(cache.path(), KokoroAneComputeUnits::cpuOnly, variant);
    }
    std::shared_ptr<KokoroAneModelStore> loadedStore() {
        auto s = store();
        s->loadIfNeeded();
        return s;
    }
};

TEST_F(KokoroAneMandarinRouteTest, TheFrontEndNeedsALoadedMandarinStore) {
    auto english = store(KokoroAneVariant::english);
    english->loadIfNeeded();
    const auto wrongVariant = testsupport::thrownError<KokoroAneError>([&] { english->mandarinG2PPipeline(); });
    EXPECT_EQ(wrongVariant.kind(), KokoroAneError::Kind::inputProcessingFailed);
    EXPECT_EQ(wrongVariant.detail(), "Mandarin G2P requested on a non-mandarin store");

    auto mandarinStore = store();
    const auto notLoaded = testsupport::thrownError<KokoroAneError>([&] { mandarinStore->mandarinG2PPipeline(); });
    EXPECT_EQ(notLoaded.kind(), KokoroAneError::Kind::modelNotLoaded);
    EXPECT_EQ(notLoaded.detail(), "Mandarin G2P (repo not initialized)");

    mandarinStore->loadIfNeeded();
    mandarinStore->mandarinG2PPipeline();
    mandarinStore->cleanup();
    EXPECT_EQ(testsupport::thrownError<KokoroAneError>([&] { mandarinStore->mandarinG2PPipeline(); }).detail(),
              "Mandarin G2P (repo not initialized)");
}

TEST_F(KokoroAneMandarinRouteTest, BuildsOnceWithEveryAsset) {
    servePolyphoneModel();
    auto s = loadedStore();
    const auto g2p = s->mandarinG2PPipeline();
    EXPECT_TRUE(g2p.jiebaHmm().has_value());
    ASSERT_NE(g2p.g2pw(), nullptr);
    EXPECT_EQ(g2p.g2pw()->maxLength(), 512);
    EXPECT_TRUE(logged("Loaded jieba HMM tables (emit chars=2)"));
    EXPECT_TRUE(logged(std::string(summaryPrefix) + "jieba=true, g2pw=on)"));
    EXPECT_EQ(g2p.phonemize("你好，银行"), "ㄋㄧ3ㄏㄠ4,阴2ㄏㄤ2");

    // Kept: neither the hub nor the log hears of it again.
    hub.clearRequests();
    log.clear();
    EXPECT_EQ(s->mandarinG2PPipeline().g2pw(), g2p.g2pw());
    EXPECT_TRUE(hub.requests().empty());
    EXPECT_TRUE(log.messages().empty());
}

TEST_F(KokoroAneMandarinRouteTest, OptionalAssetsMissingOrBrokenLeaveTheDictionaries) {
    removeOptionalAssets();
    auto withoutFiles = loadedStore();
    auto g2p = withoutFiles->mandarinG2PPipeline();
    EXPECT_FALSE(g2p.jiebaHmm().has_value());
    EXPECT_EQ(g2p.g2pw(), nullptr);
    EXPECT_TRUE(logged(std::string(summaryPrefix) + "jieba=false, g2pw=off)"));
    EXPECT_EQ(g2p.phonemize("你好"), "ㄋㄧ2ㄏㄠ3");

    // Tables that do not parse and a polyphone vocabulary without its special tokens.
    log.clear();
    fs::remove_all(cache.path());
    hub.addFile(repository, "ANE-zh/assets/jieba_hmm_start.bin", "short");
    hub.addFile(repository, "ANE-zh/assets/jieba_hmm_trans.bin", std::string(64, '\0'));
    hub.addFile(repository, "ANE-zh/assets/jieba_hmm_emit.bin", "");
    hub.addFile(repository, "ANE-zh/g2pw/vocab.txt", "行\n");
    hub.addFile(repository, "ANE-zh/g2pw/POLYPHONIC_CHARS.txt", "行\tㄒㄧㄥˊ\n");
    auto broken = loadedStore();
    g2p = broken->mandarinG2PPipeline();
    EXPECT_FALSE(g2p.jiebaHmm().has_value());
    EXPECT_EQ(g2p.g2pw(), nullptr);
    EXPECT_TRUE(log.contains("Jieba HMM tables failed to parse ("));
    EXPECT_TRUE(log.contains("); HMM segmentation disabled."));
    EXPECT_TRUE(logged("g2pW load failed (BERT vocab is missing required special token '[CLS]') \u2014 Mandarin G2P will run dict-only"));
    EXPECT_TRUE(logged(std::string(summaryPrefix) + "jieba=false, g2pw=off)"));
}

TEST_F(KokoroAneMandarinRouteTest, TheDictionariesAreRequired) {
    hub.removeFile(repository, "ANE-zh/assets/pinyin_phrases.bin");
    auto s = loadedStore();
    EXPECT_THROW(s->mandarinG2PPipeline(), korvane::AssetDownloader::Error);

    hub.addFile(repository, "ANE-zh/assets/pinyin_phrases.bin", "\x05");
    const auto error = testsupport::thrownError<korvane::MandarinPinyinDict::LoadError>([&] { s->mandarinG2PPipeline(); });
    EXPECT_EQ(error.kind(), korvane::MandarinPinyinDict::LoadError::Kind::truncated);
}

TEST_F(KokoroAneMandarinRouteTest, CustomLexiconsBeforeAndAfterTheBuildOutliveCleanup) {
    auto s = loadedStore();
    const auto yin = MandarinCustomLexicon::parse("你 yin4\n");
    s->setMandarinCustomLexicon(yin);
    const auto first = s->mandarinG2PPipeline();
    EXPECT_EQ(first.customLexicon(), yin);
    EXPECT_EQ(first.phonemize("你"), "阴4");

    // Replaced whole, in the built front end; a copy taken before keeps its own.
    const auto hao = MandarinCustomLexicon::parse("好 hao4\n");
    s->setMandarinCustomLexicon(hao);
    EXPECT_EQ(s->mandarinG2PPipeline().phonemize("你好"), "ㄋㄧ3ㄏㄠ4");
    EXPECT_EQ(first.phonemize("你好"), "阴4ㄏㄠ3");

    s->cleanup();
    EXPECT_EQ(s->mandarinCustomLexicon(), hao);
    s->loadIfNeeded();
    EXPECT_EQ(s->mandarinG2PPipeline().customLexicon(), hao);
}

TEST_F(KokoroAneMandarinRouteTest, AMandarinSentenceIsSpokenFromTheHub) {
    // A vocabulary of the phoneme symbols of 你好 (the tone 3 is left out, so it is dropped).
    hub.addFile(repository, "ANE-zh/vocab.json", kokoro::vocabJson({{"ㄋ", 1}, {"ㄧ", 2}, {"2", 3}, {"ㄏ", 4}, {"ㄠ", 5}}));
    KokoroAneManager manager(KokoroAneVariant::mandarin, std::nullopt, cache.path(), KokoroAneComputeUnits::cpuOnly);
    manager.setMandarinCustomLexicon(MandarinCustomLexicon::parse("行 hao2\n"));

    const std::string phonemes = "ㄋㄧ2ㄏㄠ3";
    const auto result = manager.synthesizeDetailed("你好");
    const std::vector<std::int32_t> ids = {0, 1, 2, 3, 4, 5, 0};
    std::vector<std::int32_t> frames;
    for (std::int32_t id : ids) frames.push_back(std::max(id, 1));
    const auto style =
        manager.store()->voicePack("zf_001").slice(static_cast<std::int64_t>(platform::text::graphemeClusters(phonemes).size()));
    EXPECT_EQ(result.samples, kokoro::expectedAudio(ids, frames, style.styleS, style.styleTimbre));
    EXPECT_EQ(manager.synthesize("你好"), manager.synthesizeFromPhonemes(phonemes));
    // The lexicon set through the manager is in use.
    EXPECT_EQ(manager.synthesize("你行"), manager.synthesizeFromPhonemes("ㄋㄧ3ㄏㄠ2"));

    // Text without Han characters is the phoneme string itself; characters outside the
    // vocabulary are dropped.
    EXPECT_EQ(manager.synthesize("ㄋㄧ2 ok"), manager.synthesizeFromPhonemes("ㄋㄧ2 ok"));
    EXPECT_EQ(manager.synthesizeDetailed("ㄋㄧ2").samples.size(), manager.synthesizeDetailed("ㄋxㄧ2").samples.size());

    // A mebibyte of Chinese is read only until it is too long for the voice; a stop request ends
    // the synthesis.
    const auto tooLong = testsupport::thrownError<KokoroAneError>([&] { manager.synthesize(testsupport::repeated("你好")); });
    EXPECT_EQ(tooLong.kind(), KokoroAneError::Kind::phonemeSequenceTooLong);
    EXPECT_LT(tooLong.count(), std::int64_t(4 * korvane::MandarinG2P::pieceBytes));
    std::stop_source stop;
    stop.request_stop();
    EXPECT_THROW(manager.synthesize("你好", std::nullopt, 1.0f, stop.get_token()), platform::concurrency::CancellationError);
}

}  // namespace kokorotests
