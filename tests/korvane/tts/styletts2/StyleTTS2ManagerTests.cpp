#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "StyleTTS2HubFixture.h"
#include "korvane/shared/AudioConverter.h"
#include "korvane/shared/AudioWAV.h"
#include "korvane/tts/g2p/G2PModel.h"
#include "korvane/tts/styletts2/StyleTTS2Error.h"
#include "korvane/tts/styletts2/StyleTTS2Manager.h"
#include "platform/sys/Error.h"
#include "support/ThrownError.h"
#include "support/kokoro/G2PPrograms.h"

namespace styletts2tests {

namespace {

using korvane::StyleTTS2Error;
using korvane::StyleTTS2Manager;
using Units = platform::ml::ComputeUnits;
using Ids = std::vector<std::int32_t>;
using Floats = std::vector<float>;

StyleTTS2Error thrown(const std::function<void()>& call) {
    return testsupport::thrownError<StyleTTS2Error>(call);
}

}  // namespace

// The hub with working tiny G2P models (they copy a word's lower-case letters) and a lexicon
// that knows "hello"; a half-second reference recording; managers on the test's own G2P model.
class StyleTTS2ManagerTest : public StyleTTS2HubTest {
protected:
    StyleTTS2ManagerTest() {
        testsupport::g2p::writeEnglishFolder(g2pSource.path());
        hub.addFolder(kokoroRepository, g2pSource.path());
        hub.addFile(kokoroRepository, "us_lexicon_cache.json",
                    R"({"lower": {"hello": ["h", "ə", "l", "O", "1"]}, "caseSensitive": {"NASA": ["n", "æ", "s", "ə"]}})");
        Floats samples(12000);
        for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = 0.3f * std::sin(static_cast<float>(i) * 0.05f);
        const auto wav = korvane::AudioWAV::data(samples, 24000);
        reference = cache.write("reference.wav", std::string(wav.begin(), wav.end()));
    }

    std::unique_ptr<StyleTTS2Manager> manager(Units units = Units::cpuOnly) {
        return std::make_unique<StyleTTS2Manager>(cache.path(), units, StyleTTS2Manager::Dependencies{&g2p});
    }

    testsupport::TemporaryDirectory g2pSource;
    korvane::G2PModel g2p;
    std::filesystem::path reference;
};

TEST_F(StyleTTS2ManagerTest, FromTheHubToSamplesInACallersFolder) {
    const auto ready = StyleTTS2Manager::downloadAndCreate(cache.path(), Units::cpuOnly, {&g2p});
    EXPECT_TRUE(ready->isAvailable());
    EXPECT_TRUE(logged("Loaded Misaki lexicon cache: 1 lower entries, 1 case-sensitive entries"));
    EXPECT_TRUE(logged("StyleTTS2 ready (compute units: cpuOnly)"));
    // The models go to the caller's folder, the G2P files and the lexicon to the default root,
    // where the G2P model reads them.
    EXPECT_TRUE(std::filesystem::exists(modelFolder() / "decoder_upsample_fp16.mlmodelc"));
    EXPECT_TRUE(std::filesystem::exists(defaultRoot() / "kokoro/G2PDecoder.mlmodelc"));
    EXPECT_TRUE(std::filesystem::exists(defaultRoot() / "kokoro/us_lexicon_cache.json"));
    EXPECT_FALSE(std::filesystem::exists(cache / "kokoro"));

    // "Hello" from the lexicon (its "1" is no symbol and was dropped), "world" from G2P: the
    // pad, 5 ids, the space and 5 ids; the tiny duration predictor gives the pad 1 frame, the
    // others 8.
    const auto audio = ready->synthesize("Hello world", reference, 0.3f, 0.7f, 5);
    EXPECT_TRUE(logged("StyleTTS2 alignment: 12 tokens \u2192 89 frames"));
    EXPECT_EQ(audio.size(), 89u * 8 - 50);
    EXPECT_EQ(ready->synthesizeIPA("h\u0259lo\u028a world", reference, 0.3f, 0.7f, 5), audio);
}

TEST_F(StyleTTS2ManagerTest, TextAndIpaStartWithThePadTokenIdsPassUnchanged) {
    const auto subject = manager();
    subject->initialize();
    const Ids ids{0, 50, 83, 54, 57, 135};
    const auto fromIds = subject->synthesize(ids, reference, 0.3f, 0.7f, 3);
    EXPECT_EQ(subject->synthesize("hello", reference, 0.3f, 0.7f, 3), fromIds);
    EXPECT_EQ(subject->synthesizeIPA("h\u0259lo\u028a", reference, 0.3f, 0.7f, 3), fromIds);
    // Without the pad: one frame less.
    EXPECT_EQ(subject->synthesize(Ids(ids.begin() + 1, ids.end()), reference, 0.3f, 0.7f, 3).size(), fromIds.size() - 8);

    const auto mel = subject->referenceMel(reference);
    EXPECT_EQ(mel.frames, 12000 / 300 + 1);
    EXPECT_EQ(mel.mel.size(), 80u * 41);
    EXPECT_EQ(subject->synthesize(ids, {.referenceMel = mel.mel, .referenceMelFrames = mel.frames}, 0.3f, 0.7f, 3), fromIds);
}

TEST_F(StyleTTS2ManagerTest, EveryFormBeforeInitializeIsNotInitialized) {
    const auto subject = manager();
    EXPECT_FALSE(subject->isAvailable());
    const std::vector<std::function<void()>> calls{
        [&] { subject->synthesize("hello", reference); },
        [&] { subject->synthesizeIPA("a", reference); },
        [&] { subject->synthesize(Ids{1}, reference); },
        [&] { subject->synthesize(Ids{1}, {.referenceMel = Floats(80, 0.0f), .referenceMelFrames = 1}); },
        [&] { subject->referenceMel(reference); },
    };
    for (const auto& call : calls) EXPECT_EQ(thrown(call).kind(), StyleTTS2Error::Kind::notInitialized);
    // Nothing was phonemized or read.
    EXPECT_TRUE(log.messages().empty());
    EXPECT_TRUE(hub.requests().empty());
}

TEST_F(StyleTTS2ManagerTest, ReadyLogNamesTheComputeUnits) {
    const std::pair<Units, std::string> cases[] = {
        {Units::cpuOnly, "cpuOnly"},
        {Units::cpuAndGPU, "cpuAndGPU"},
        {Units::all, "all"},
        {Units::cpuAndNeuralEngine, "cpuAndNeuralEngine"},
        {static_cast<Units>(7), "unknown"},
    };
    for (const auto& [units, name] : cases) {
        manager(units)->initialize();
        EXPECT_TRUE(logged("StyleTTS2 ready (compute units: " + name + ")")) << name;
    }
}

TEST_F(StyleTTS2ManagerTest, ReadyManagerInitializesAgainWithoutWork) {
    const auto subject = manager();
    subject->initialize();
    log.clear();
    const auto requests = hub.requests().size();
    subject->initialize();
    EXPECT_TRUE(log.messages().empty());
    EXPECT_EQ(hub.requests().size(), requests);
}

TEST_F(StyleTTS2ManagerTest, CleanupThenInitializeLoadsEverythingAgain) {
    const auto subject = manager();
    subject->initialize();
    const auto before = subject->synthesize(Ids{0, 43, 44}, reference);
    subject->cleanup();
    EXPECT_FALSE(subject->isAvailable());
    EXPECT_EQ(thrown([&] { subject->synthesize(Ids{0, 43, 44}, reference); }).kind(), StyleTTS2Error::Kind::notInitialized);
    log.clear();
    subject->initialize();
    EXPECT_TRUE(subject->isAvailable());
    EXPECT_TRUE(log.contains("Loading StyleTTS2 CoreML models from "));
    EXPECT_EQ(subject->synthesize(Ids{0, 43, 44}, reference), before);
}

TEST_F(StyleTTS2ManagerTest, UnusableLexiconLeavesG2POnly) {
    const std::pair<std::string, std::string> cases[] = {
        {"not json", "Failed to load lexicon cache: The data couldn\u2019t be read because it isn\u2019t in the correct format."},
        {R"({"lower": {}, "caseSensitive": {}})", "us_lexicon_cache.json had no entries within the allowed token set"},
    };
    for (const auto& [file, cause] : cases) {
        std::filesystem::remove_all(defaultRoot() / "kokoro/us_lexicon_cache.json");
        hub.addFile(kokoroRepository, "us_lexicon_cache.json", file);
        const auto subject = manager();
        subject->initialize();
        EXPECT_TRUE(logged("Lexicon cache load failed (Processing failed: " + cause + "); falling back to G2P-only path"));
        EXPECT_TRUE(subject->isAvailable());
        // G2P copies the letters: "hello" as written.
        EXPECT_EQ(subject->synthesize("hello", reference), subject->synthesizeIPA("hello", reference));
    }
}

TEST_F(StyleTTS2ManagerTest, FailedFetchesFailInitialize) {
    hub.removeFile(kokoroRepository, "us_lexicon_cache.json");
    const auto subject = manager();
    const auto error = thrown([&] { subject->initialize(); });
    EXPECT_EQ(error.kind(), StyleTTS2Error::Kind::downloadFailed);
    EXPECT_EQ(error.detail().rfind("us_lexicon_cache.json: ", 0), 0u) << error.description();
    EXPECT_FALSE(subject->isAvailable());
}

TEST_F(StyleTTS2ManagerTest, UnreadableReferenceAudio) {
    const auto subject = manager();
    subject->initialize();
    const auto notAudio = cache.write("notes.wav", "not audio at all");
    std::string converterText;
    try {
        korvane::AudioConverter(24000.0).resampleAudioFile(notAudio);
    } catch (const std::exception& error) {
        converterText = platform::describe(error);
    }
    ASSERT_FALSE(converterText.empty());
    for (const auto& call : std::vector<std::function<void()>>{[&] { subject->synthesize("hello", notAudio); },
                                                               [&] {
                                                                   subject->synthesize(Ids{0, 1}, notAudio);
                                                               },
                                                               [&] { subject->referenceMel(notAudio); }}) {
        const auto error = thrown(call);
        EXPECT_EQ(error.kind(), StyleTTS2Error::Kind::unsupportedReferenceAudio);
        EXPECT_EQ(error.description(), "StyleTTS2 reference audio could not be loaded: " + converterText);
    }
    EXPECT_EQ(thrown([&] { subject->synthesizeIPA("a", cache / "missing.wav"); }).kind(), StyleTTS2Error::Kind::unsupportedReferenceAudio);
}

}  // namespace styletts2tests
