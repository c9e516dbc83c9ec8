#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <functional>
#include <thread>

#include "PocketTtsHubFixture.h"
#include "korvane/AssetDownloader.h"
#include "korvane/shared/AudioWAV.h"
#include "korvane/tts/pockettts/PocketTTSError.h"
#include "korvane/tts/pockettts/PocketTtsManager.h"
#include "korvane/tts/pockettts/pipeline/PocketTtsSession.h"
#include "platform/concurrency/Cancellation.h"
#include "platform/sys/Error.h"
#include "platform/sys/FileIO.h"
#include "support/Espeak.h"
#include "support/ThrownError.h"

namespace pocketttstests {

namespace {

namespace fs = std::filesystem;
namespace Synth = korvane::PocketTtsSynthesizer;
using korvane::PocketTTSError;
using korvane::PocketTtsManager;
using Bytes = std::vector<std::uint8_t>;

const std::string notInitialized = "Model PocketTTS model not initialized not found";
// The served step model signals the end of speech at once; a short text then runs 5 frames.
constexpr std::size_t helloFrames = 5;

std::vector<float> drain(const Synth::FrameStream& stream) {
    std::vector<float> samples;
    while (auto frame = stream.next()) samples.insert(samples.end(), frame->samples.begin(), frame->samples.end());
    return samples;
}

// A 16-bit mono 24 kHz WAV of `frames` frames.
void expectWav(const Bytes& wav, std::size_t frames) {
    ASSERT_GE(wav.size(), 44u);
    const std::string header(wav.begin(), wav.begin() + 44);
    EXPECT_EQ(header.substr(0, 4), "RIFF");
    EXPECT_EQ(header.substr(8, 8), "WAVEfmt ");
    std::uint32_t rate = 0;
    std::memcpy(&rate, header.data() + 24, 4);
    EXPECT_EQ(rate, 24000u);
    EXPECT_EQ(wav.size(), 44 + frames * 1920 * 2);
}

Bytes fileBytes(const fs::path& file) {
    const auto text = platform::sys::readFile(file);
    return Bytes(text.begin(), text.end());
}

class PocketTtsManagerTest : public PocketTtsHubTest {
protected:
    PocketTtsManagerTest() {
        serveVoice("v2/english", "alba");
        hub.addFolder(repository, earlyEnd().path(), "v2/english");
    }

    // A flow-LM step whose end-of-speech logit is above the threshold from position 0, which
    // keeps the syntheses short.
    static const testsupport::TemporaryDirectory& earlyEnd() {
        static const auto folder = [] {
            auto made = std::make_unique<testsupport::TemporaryDirectory>();
            testsupport::pockettts::flowLmStepBundle({6, 0, {}}).writeTo(made->path());
            return made;
        }();
        return *folder;
    }

    std::size_t noticeCount(const std::string& message) const {
        std::size_t count = 0;
        for (const auto& entry : log.entries())
            count +=
                entry.message == message && entry.category == "PocketTtsManager" && entry.type == platform::log::OsLogType::defaultType;
        return count;
    }

    // The store's default cache under the test's home.
    PocketTtsManager manager;
};

TEST_F(PocketTtsManagerTest, EverySynthesisFormFailsUntilInitializedAndTouchesNothing) {
    const fs::path output = cache.write("speech.wav", "old speech");
    const korvane::PocketTtsVoiceData voice({}, 0, std::nullopt);
    const std::vector<std::pair<const char*, std::function<void()>>> calls = {
        {"synthesize by name", [&] { manager.synthesize("Hello."); }},
        {"synthesize with voice data", [&] { manager.synthesize("Hello.", voice); }},
        {"synthesizeDetailed", [&] { manager.synthesizeDetailed("Hello."); }},
        {"synthesizeStreaming by name", [&] { manager.synthesizeStreaming("Hello."); }},
        {"synthesizeStreaming with voice data", [&] { manager.synthesizeStreaming("Hello.", voice); }},
        {"makeSession by name", [&] { manager.makeSession(); }},
        {"makeSession with voice data", [&] { manager.makeSession(voice); }},
        {"synthesizeToFile", [&] { manager.synthesizeToFile("Hello.", output); }},
        {"synthesizeToFile over a folder", [&] { manager.synthesizeToFile("Hello.", cache.path()); }},
    };
    const auto checkAll = [&] {
        for (const auto& [name, call] : calls) {
            SCOPED_TRACE(name);
            const auto error = testsupport::thrownError<PocketTTSError>(call);
            EXPECT_EQ(error.kind(), PocketTTSError::Kind::modelNotFound);
            EXPECT_EQ(error.description(), notInitialized);
        }
        EXPECT_EQ(platform::sys::readFile(output), "old speech");
    };

    EXPECT_FALSE(manager.isAvailable());
    EXPECT_EQ(manager.language(), korvane::PocketTtsLanguage::english);
    checkAll();
    EXPECT_TRUE(hub.requests().empty());

    manager.initialize();
    EXPECT_TRUE(manager.isAvailable());
    manager.cleanup();
    EXPECT_FALSE(manager.isAvailable());
    hub.clearRequests();
    checkAll();
    EXPECT_TRUE(hub.requests().empty());
}

TEST_F(PocketTtsManagerTest, InitializeDownloadsThePackOnceAndLogsEveryTime) {
    manager.initialize();
    EXPECT_TRUE(fs::exists(home / ".cache/korvane/Models/pocket-tts/v2/english/flowlm_step.mlmodelc"));
    EXPECT_EQ(noticeCount("PocketTtsManager initialized"), 1u);
    expectWav(manager.synthesize("Hello."), helloFrames);

    // The store keeps what it loaded: a second initialize after cleanup asks the hub for nothing.
    manager.cleanup();
    hub.clearRequests();
    manager.initialize();
    EXPECT_TRUE(manager.isAvailable());
    EXPECT_TRUE(hub.requests().empty());
    EXPECT_EQ(noticeCount("PocketTtsManager initialized"), 2u);
}

TEST_F(PocketTtsManagerTest, AFailedLoadLeavesTheManagerAsItWas) {
    korvane::ModelRegistry::setBaseURL("http://127.0.0.1:1");
    EXPECT_THROW(manager.initialize(), platform::Error);
    EXPECT_FALSE(manager.isAvailable());
    EXPECT_EQ(noticeCount("PocketTtsManager initialized"), 0u);
    korvane::ModelRegistry::setBaseURL(hub.baseURL());
    manager.initialize();
    EXPECT_TRUE(manager.isAvailable());
}

TEST_F(PocketTtsManagerTest, ASynthesisDuringTheLoadFailsInsteadOfWaiting) {
    const std::string listing = testsupport::LoopbackHub::listingPath(repository, "v2/english");
    hub.addFault(listing, testsupport::HubFault::delayed(std::chrono::milliseconds(1500)));
    std::jthread loading([&] { manager.initialize(); });
    while (hub.requestsTo(listing).empty()) std::this_thread::yield();
    const auto error = testsupport::thrownError<PocketTTSError>([&] { manager.synthesize("Hello."); });
    EXPECT_EQ(error.description(), notInitialized);
    loading.join();
    EXPECT_TRUE(manager.isAvailable());
}

TEST_F(PocketTtsManagerTest, CallsWithoutAVoiceUseTheDefaultVoiceOfTheMoment) {
    EXPECT_EQ(manager.defaultVoice(), "alba");
    manager.initialize();
    // Served only now, so the pack's download did not bring it along.
    serveVoice("v2/english", "marius");
    const std::vector<std::string> marius = {"v2/english/constants_bin/marius.safetensors"};

    manager.setDefaultVoice("marius");
    hub.clearRequests();
    manager.synthesizeDetailed("Hi.", std::string("alba"));
    EXPECT_TRUE(fileRequests().empty());
    manager.makeSession();
    EXPECT_EQ(fileRequests(), marius);
    manager.setDefaultVoice("alba");
    manager.synthesizeStreaming("Hello.");
    manager.setDefaultVoice("marius");
    manager.synthesizeStreaming("Hello.");
    EXPECT_EQ(fileRequests(), marius);

    // Not checked when set; the synthesis that needs it fails with the store's error.
    manager.setDefaultVoice("nobody");
    EXPECT_THROW(manager.synthesize("Hello."), korvane::AssetDownloader::Error);
    EXPECT_THROW(manager.makeSession(), korvane::AssetDownloader::Error);
    EXPECT_NO_THROW(manager.synthesizeStreaming("Hello.", std::string("alba")));
}

TEST_F(PocketTtsManagerTest, EveryFormSpeaksTheSameFramesAtTemperatureZero) {
    manager.initialize();
    const auto detailed = manager.synthesizeDetailed("Hello.", std::nullopt, {.temperature = 0.0f});
    ASSERT_EQ(detailed.frameCount, static_cast<std::int64_t>(helloFrames));
    EXPECT_EQ(detailed.audio, korvane::AudioWAV::data(detailed.samples, 24000));
    expectWav(detailed.audio, helloFrames);
    EXPECT_EQ(manager.synthesize("Hello.", std::nullopt, {.temperature = 0.0f}), detailed.audio);

    EXPECT_EQ(drain(manager.synthesizeStreaming("Hello.", std::nullopt, 0.0f)), detailed.samples);

    const auto session = manager.makeSession(std::nullopt, 0.0f, 7);
    const auto frames = session->frames();
    session->enqueue("Hello.");
    session->finish();
    EXPECT_EQ(drain(frames), detailed.samples);

    const fs::path output = cache / "speech.wav";
    manager.synthesizeToFile("Hello.", output, std::nullopt, {.temperature = 0.0f});
    EXPECT_EQ(fileBytes(output), detailed.audio);
    EXPECT_EQ(noticeCount("Saved synthesized audio to: speech.wav"), 1u);
}

TEST_F(PocketTtsManagerTest, SynthesizeToFileReplacesOnlyWithAWholeNewFile) {
    manager.initialize();
    const fs::path output = cache.write("speech.wav", "old speech");
    manager.synthesizeToFile("Hello.", output);
    expectWav(fileBytes(output), helloFrames);

    // A failed or stopped synthesis keeps what was there.
    const auto before = fileBytes(output);
    EXPECT_THROW(manager.synthesizeToFile("Hi.", output, std::string("nobody")), korvane::AssetDownloader::Error);
    std::stop_source stop;
    stop.request_stop();
    EXPECT_THROW(manager.synthesizeToFile("Hi.", output, std::nullopt, {.temperature = 0.7f, .maxTokensPerChunk = 50}, stop.get_token()),
                 platform::concurrency::CancellationError);
    EXPECT_EQ(fileBytes(output), before);

    // A folder is refused before any synthesis, and keeps its contents.
    const fs::path folder = cache / "folder";
    fs::create_directories(folder);
    std::ofstream(folder / "keep.txt") << "kept";
    log.clear();
    const auto error = testsupport::thrownError<platform::SystemError>([&] { manager.synthesizeToFile("Hello.", folder); });
    EXPECT_EQ(error.code(), EISDIR);
    EXPECT_EQ(platform::sys::readFile(folder / "keep.txt"), "kept");
    EXPECT_FALSE(log.hasMessage("PocketTTS synthesizing with custom voice: 'Hello.'"));
    EXPECT_EQ(std::distance(fs::directory_iterator(cache.path()), fs::directory_iterator()), 2);
}

TEST_F(PocketTtsManagerTest, ClonesWithoutInitializingAndSpeaksTheClonedVoice) {
    const fs::path recording = cache / "recording.wav";
    testsupport::speakToWav("The quick brown fox jumps over the lazy dog.", recording, {"-v", "en-us"});

    // Cloning fetches the encoder on demand, but availability looks for it beside the packs.
    EXPECT_FALSE(manager.isVoiceCloningAvailable());
    const fs::path voiceFile = cache / "voices/me.bin";
    const auto cloned = manager.cloneVoiceToFile(recording, voiceFile);
    EXPECT_GT(cloned.promptLength, 12);
    EXPECT_EQ(cloned.audioPrompt.size(), static_cast<std::size_t>(cloned.promptLength) * 1024);
    EXPECT_EQ(manager.loadClonedVoice(voiceFile), cloned);
    EXPECT_EQ(manager.cloneVoice(recording), cloned);
    EXPECT_FALSE(manager.isVoiceCloningAvailable());
    EXPECT_FALSE(manager.isAvailable());

    const std::vector<float> samples(36000, 0.25f);
    const auto fromSamples = manager.cloneVoice(samples);
    EXPECT_EQ(fromSamples.promptLength, 19);
    const fs::path copy = cache / "copy.bin";
    manager.saveClonedVoice(fromSamples, copy);
    EXPECT_EQ(manager.loadClonedVoice(copy), fromSamples);

    manager.initialize();
    EXPECT_TRUE(manager.isVoiceCloningAvailable());
    expectWav(manager.synthesize("Hello.", manager.loadClonedVoice(voiceFile), {.temperature = 0.0f}), helloFrames);

    // The other forms that take a voice, with a one-frame prompt to keep them short.
    const korvane::PocketTtsVoiceData oneFrame(std::vector<float>(1024, 0.5f), 1, std::nullopt);
    const auto expected = manager.synthesizeDetailed("Hello.", std::nullopt, {.temperature = 0.0f}).samples;
    EXPECT_EQ(drain(manager.synthesizeStreaming("Hello.", oneFrame, 0.0f)), expected);
    const auto session = manager.makeSession(oneFrame, 0.0f);
    const auto frames = session->frames();
    session->enqueue("Hello.");
    session->finish();
    EXPECT_EQ(drain(frames), expected);
}

}  // namespace

}  // namespace pocketttstests
