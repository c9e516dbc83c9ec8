#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <mutex>
#include <nlohmann/json.hpp>

#include "StreamingManagerTest.h"
#include "TinyEou.h"
#include "korvane/ModelRegistry.h"
#include "korvane/asr/parakeet/ASRError.h"
#include "korvane/asr/parakeet/streaming/eou/StreamingEouAsrManager.h"
#include "korvane/shared/AudioMelSpectrogram.h"
#include "platform/ml/ModelError.h"
#include "support/ScopedEnvironment.h"
#include "support/TemporaryDirectory.h"
#include "support/ThrownError.h"
#include "support/hub/LoopbackHub.h"

using korvane::ASRError;
using korvane::StreamingChunkSize;
using korvane::StreamingEouAsrManager;
using namespace tinyeou;
using streamingtest::failureKind;
using streamingtest::feed;
using streamingtest::pcm;
namespace fs = std::filesystem;

namespace {

std::size_t samplesFor(StreamingChunkSize size, std::size_t chunks) {
    return static_cast<std::size_t>(korvane::chunkSamples(size)) + (chunks - 1) * static_cast<std::size_t>(korvane::shiftSamples(size));
}

// The front end the end-of-utterance recognizer is built with.
korvane::AudioMelSpectrogram eouFrontEnd() {
    return korvane::AudioMelSpectrogram({.sampleRate = 16000,
                                         .nMels = 128,
                                         .nFFT = 512,
                                         .hopLength = 160,
                                         .winLength = 400,
                                         .preemph = 0.97f,
                                         .padTo = 1,
                                         .logFloor = std::ldexp(1.0f, -24),
                                         .logFloorMode = korvane::AudioMelSpectrogram::LogFloorMode::additive,
                                         .windowPeriodic = false});
}

}  // namespace

class EouManagerTest : public streamingtest::ManagerTest {
protected:
    // A loaded manager over a folder holding `set`.
    std::unique_ptr<StreamingEouAsrManager> loaded(const ModelSet& set, int debounceMs = 1280, bool debugFeatures = false) {
        auto manager = std::make_unique<StreamingEouAsrManager>(platform::ml::ModelConfiguration{}, set.size, debounceMs, debugFeatures);
        manager->loadModels(set.writeTo(nextSet()));
        return manager;
    }
};

TEST(StreamingChunkSize, GeometryOfEachSize) {
    struct Row {
        StreamingChunkSize size;
        int chunk, shift, mel, valid, ms, preCache;
        const char* subdirectory;
        korvane::Repo repo;
    };
    const Row rows[] = {
        {StreamingChunkSize::ms160, 2560, 1280, 17, 2, 160, 16, "160ms", korvane::Repo::parakeetEou160},
        {StreamingChunkSize::ms320, 10080, 5120, 64, 4, 630, 9, "320ms", korvane::Repo::parakeetEou320},
        {StreamingChunkSize::ms1280, 20480, 20480, 129, 16, 1280, 16, "1280ms", korvane::Repo::parakeetEou1280},
    };
    ASSERT_EQ(korvane::allStreamingChunkSizes().size(), std::size(rows));
    korvane::AudioMelSpectrogram mel = eouFrontEnd();
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        const Row& r = rows[i];
        SCOPED_TRACE(r.subdirectory);
        EXPECT_EQ(korvane::allStreamingChunkSizes()[i], r.size);
        EXPECT_EQ(korvane::chunkSamples(r.size), r.chunk);
        EXPECT_EQ(korvane::shiftSamples(r.size), r.shift);
        EXPECT_EQ(korvane::melFrames(r.size), r.mel);
        EXPECT_EQ(korvane::validOutputLen(r.size), r.valid);
        EXPECT_EQ(korvane::durationMs(r.size), r.ms);
        EXPECT_EQ(korvane::preCacheSize(r.size), r.preCache);
        EXPECT_EQ(korvane::modelSubdirectory(r.size), r.subdirectory);
        EXPECT_EQ(korvane::repo(r.size), r.repo);
        // The front end yields exactly the frames the encoder is built for.
        EXPECT_EQ(mel.computeFlat(std::vector<float>(static_cast<std::size_t>(r.chunk))).numFrames, r.mel);
    }
    StreamingEouAsrManager manager({}, StreamingChunkSize::ms320, 1280, false);
    EXPECT_EQ(manager.displayName(), "Parakeet EOU 120M (630ms)");
}

TEST_F(EouManagerTest, OverlappingChunksAdvanceByTheShift) {
    auto manager = loaded(scripted(StreamingChunkSize::ms160, {word(the), word(cat), word(sat), word(s), word(the)}));
    EXPECT_EQ(feed(*manager, audio(2559)), "");
    // The 2560th sample completes the first chunk; half of it stays for the next one.
    EXPECT_EQ(feed(*manager, audio(1)), "the");
    EXPECT_EQ(feed(*manager, audio(1279)), "the");
    EXPECT_EQ(feed(*manager, audio(1)), "the cat");

    // From an empty queue, 5120 samples make chunks at 0, 1280 and 2560; noise in 1280 ... 2559
    // is heard by the first two only.
    manager->reset();
    EXPECT_EQ(feed(*manager, audio(5120, 1280, 2560)), "loud the loud cat sat");
    // 1280 samples stay queued: finish pads them to a chunk.
    EXPECT_EQ(manager->finish(), "loud the loud cat sats");
    EXPECT_EQ(manager->getPartialTranscript(), "");
}

TEST_F(EouManagerTest, FinishDecodesWhatIsQueuedAndKeepsTheContext) {
    auto manager = loaded(scripted(StreamingChunkSize::ms1280, {word(the), word(the), word(cat), word(sat)}));
    // 100 samples are padded to one chunk.
    manager->appendAudio(pcm(audio(100)));
    EXPECT_EQ(manager->finish(), "the");
    // Nothing queued: nothing decoded.
    EXPECT_EQ(manager->finish(), "");
    // The prediction network still holds "the", so the next "the" is not emitted...
    manager->appendAudio(pcm(audio(100)));
    EXPECT_EQ(manager->finish(), "");
    // ...and more than a chunk queued is decoded in full, the rest padded.
    manager->appendAudio(pcm(audio(20480 + 100)));
    EXPECT_EQ(manager->finish(), "cat sat");
}

TEST_F(EouManagerTest, InjectedSilenceQueuesSamples) {
    struct Case {
        double seconds;
        const char* transcript;  // after processBufferedAudio
        const char* finished;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const Case cases[] = {
        {0.16, "the", "the"},  // 2560 samples: a whole chunk
        {0.1599, "", "the"},   // 2558 samples wait, finish pads them
        {-1, "", ""},          // nothing is queued
        {nan, "", ""},        {inf, "", ""},
    };
    auto manager = loaded(scripted(StreamingChunkSize::ms160, {word(the)}));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seconds);
        manager->reset();
        manager->injectSilence(c.seconds);
        manager->processBufferedAudio();
        EXPECT_EQ(manager->getPartialTranscript(), c.transcript);
        EXPECT_EQ(manager->finish(), c.finished);
    }
}

TEST_F(EouManagerTest, PartialCallbackFollowsChunksWithTokens) {
    auto manager = loaded(scripted(StreamingChunkSize::ms1280, {word(the), quiet, words(cat, s)}));
    std::vector<std::string> partials;
    std::string seenFromCallback;
    manager->setPartialTranscriptCallback([&](const std::string& text) {
        partials.push_back(text);
        // The manager is not locked while it reports.
        seenFromCallback = manager->getPartialTranscript();
    });
    // process() decodes but reports only through the callback.
    EXPECT_EQ(manager->process(pcm(audio(3 * 20480))), "");
    EXPECT_EQ(partials, (std::vector<std::string>{"the", "the cats"}));
    EXPECT_EQ(seenFromCallback, "the cats");
}

TEST_F(EouManagerTest, EndOfUtteranceIsConfirmedAfterTheDebounce) {
    struct Case {
        StreamingChunkSize size;
        int debounceMs;
        std::size_t chunks;  // consecutive end-of-utterance chunks until confirmation
        int elapsedMs;
    };
    const Case cases[] = {
        {StreamingChunkSize::ms160, 1280, 17, 1280},
        {StreamingChunkSize::ms320, 1280, 5, 1280},
        {StreamingChunkSize::ms1280, 1280, 2, 1280},
        {StreamingChunkSize::ms160, 200, 4, 240},  // the first multiple of 80 ms that reaches it
        {StreamingChunkSize::ms1280, 0, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(korvane::modelSubdirectory(c.size) + " " + std::to_string(c.debounceMs));
        log.clear();
        auto manager = loaded(scripted(c.size, std::vector<Step>(c.chunks + 2, endOfUtterance())), c.debounceMs);
        std::vector<std::string> confirmations;
        manager->setEouCallback([&](const std::string& text) { confirmations.push_back(text); });

        manager->appendAudio(pcm(audio(samplesFor(c.size, c.chunks) - 1)));
        manager->processBufferedAudio();
        EXPECT_FALSE(manager->eouDetected());
        manager->appendAudio(pcm(audio(1)));
        manager->processBufferedAudio();
        EXPECT_TRUE(manager->eouDetected());
        EXPECT_TRUE(logged("EOU candidate at chunk 0, starting debounce timer"));
        EXPECT_TRUE(
            logged("EOU confirmed at chunk " + std::to_string(c.chunks - 1) + " after " + std::to_string(c.elapsedMs) + "ms silence"));
        EXPECT_EQ(confirmations, std::vector<std::string>{""});

        // Further end-of-utterance chunks confirm nothing more until a reset.
        manager->appendAudio(pcm(audio(samplesFor(c.size, 2) - static_cast<std::size_t>(korvane::chunkSamples(c.size)))));
        manager->processBufferedAudio();
        EXPECT_EQ(confirmations.size(), 1u);
        EXPECT_EQ(loggedStartingWith("EOU confirmed"), 1u);
        EXPECT_EQ(loggedStartingWith("EOU candidate"), 1u);
        manager->reset();
        EXPECT_FALSE(manager->eouDetected());
    }
}

TEST_F(EouManagerTest, WordsOrMissingEndOfUtteranceClearTheCandidate) {
    // Chunk 1 speaks before its end-of-utterance token and chunk 3 has none: each clears the
    // candidate, and the count starts again.
    auto manager = loaded(scripted(StreamingChunkSize::ms1280, {endOfUtterance(), wordThenEndOfUtterance(the), endOfUtterance(), quiet,
                                                                endOfUtterance(), endOfUtterance()}));
    std::vector<std::string> confirmations;
    manager->setEouCallback([&](const std::string& text) { confirmations.push_back(text); });
    EXPECT_EQ(feed(*manager, audio(5 * 20480)), "the");
    EXPECT_FALSE(manager->eouDetected());
    for (const char* chunk : {"0", "2", "4"})
        EXPECT_TRUE(logged(std::string("EOU candidate at chunk ") + chunk + ", starting debounce timer"));
    EXPECT_EQ(loggedStartingWith("EOU candidate"), 3u);

    EXPECT_EQ(feed(*manager, audio(20480)), "the");
    EXPECT_TRUE(logged("EOU confirmed at chunk 5 after 1280ms silence"));
    EXPECT_EQ(confirmations, std::vector<std::string>{"the"});
    // finish() leaves the end-of-utterance state alone.
    EXPECT_EQ(manager->finish(), "the");
    EXPECT_TRUE(manager->eouDetected());
}

TEST_F(EouManagerTest, NothingRunsBeforeTheModelsAreLoaded) {
    StreamingEouAsrManager manager(platform::ml::ModelConfiguration{platform::ml::ComputeUnits::cpuOnly, false}, StreamingChunkSize::ms160,
                                   640, true);
    EXPECT_TRUE(logged("Initialized with chunk size: 160ms, EOU debounce: 640ms"));
    EXPECT_EQ(manager.chunkSize(), StreamingChunkSize::ms160);
    EXPECT_TRUE(manager.debugFeatures());
    EXPECT_EQ(manager.eouDebounceMs(), 640);
    manager.setEouDebounceMs(80);
    EXPECT_EQ(manager.eouDebounceMs(), 80);

    manager.reset();
    EXPECT_EQ(manager.getPartialTranscript(), "");
    EXPECT_EQ(manager.finish(), "");
    // Short of a chunk nothing is due; a whole chunk needs the models.
    EXPECT_EQ(feed(manager, audio(2000)), "");
    EXPECT_EQ(failureKind([&] { feed(manager, audio(560)); }), ASRError::Kind::notInitialized);
    EXPECT_EQ(failureKind([&] { manager.finish(); }), ASRError::Kind::notInitialized);

    // Loading empties the queue, so the chunk that failed is not decoded.
    manager.loadModels(scripted(StreamingChunkSize::ms160, {word(cat)}).writeTo(folder / "set"));
    EXPECT_EQ(manager.configuration().computeUnits, platform::ml::ComputeUnits::cpuOnly);
    EXPECT_EQ(manager.finish(), "");
    manager.injectSilence(0.16);
    EXPECT_EQ(manager.finish(), "cat");
}

TEST_F(EouManagerTest, LoadingAndCleanupLog) {
    auto manager = loaded(scripted(StreamingChunkSize::ms160, {word(the), word(cat)}));
    EXPECT_TRUE(logged("Loading CoreML models from " + (folder / "0").string() + "..."));
    EXPECT_TRUE(logged("Models loaded successfully."));
    std::vector<std::string> partials;
    manager->setPartialCallback([&](const std::string& text) { partials.push_back(text); });
    EXPECT_EQ(feed(*manager, audio(2560)), "the");

    manager->cleanup();
    EXPECT_TRUE(logged("StreamingEouAsrManager resources cleaned up"));
    EXPECT_EQ(manager->getPartialTranscript(), "");
    EXPECT_EQ(failureKind([&] { feed(*manager, audio(2560)); }), ASRError::Kind::notInitialized);

    // Loaded again it starts over with zero caches and decoder state; the callback stays.
    manager->loadModels(folder / "0");
    EXPECT_EQ(feed(*manager, audio(2560)), "the");
    EXPECT_EQ(partials, (std::vector<std::string>{"the", "the"}));
}

TEST_F(EouManagerTest, AFailedChunkStaysQueued) {
    ModelSet broken = scripted(StreamingChunkSize::ms160, {word(the)});
    broken.replaced["streaming_encoder.mlmodelc"] = {"        tensor<int32, [1]> other = identity(x = audio_length);", "other"};
    auto manager = loaded(broken);
    manager->appendAudio(pcm(audio(2560)));
    const auto error = testsupport::thrownError<ASRError>([&] { manager->processBufferedAudio(); });
    EXPECT_EQ(error.kind(), ASRError::Kind::processingFailed);
    EXPECT_EQ(error.message(), "Missing encoder output");
    EXPECT_EQ(manager->getPartialTranscript(), "");

    // A failing load keeps what loaded before it: the working encoder, the old decoder.
    ModelSet noVocabulary = scripted(StreamingChunkSize::ms160, {word(the)});
    noVocabulary.omitted = {"vocab.json"};
    testsupport::thrownError<platform::SystemError>([&] { manager->loadModels(noVocabulary.writeTo(folder / "novocab")); });
    manager->processBufferedAudio();
    EXPECT_EQ(manager->finish(), "the");

    ModelSet noJoint = scripted(StreamingChunkSize::ms160, {});
    noJoint.omitted = {"joint_decision.mlmodelc"};
    testsupport::thrownError<platform::ml::ModelError>([&] { manager->loadModels(noJoint.writeTo(folder / "nojoint")); });
}

TEST_F(EouManagerTest, DebugFeaturesAreTheChunksLogMel) {
    auto manager = loaded(scripted(StreamingChunkSize::ms160, {}), 1280, true);
    const std::vector<float> samples = audio(2560, 0, 2560);
    feed(*manager, samples);
    const fs::path file = folder / "features.json";
    manager->saveDebugFeatures(file);
    EXPECT_TRUE(logged("Dumped 2176 features to " + file.string()));

    const auto document = nlohmann::json::parse(testsupport::readText(file));
    EXPECT_EQ(document["count"], 128 * 17);
    korvane::AudioMelSpectrogram mel = eouFrontEnd();
    EXPECT_EQ(document["mel_features"].get<std::vector<float>>(), mel.computeFlat(samples, 0.0f).mel);

    // A reset forgets them.
    manager->reset();
    manager->saveDebugFeatures(file);
    EXPECT_EQ(nlohmann::json::parse(testsupport::readText(file))["count"], 0);
}

class EouDownloadTest : public EouManagerTest {
protected:
    EouDownloadTest() {
        for (const char* name : {"HF_TOKEN", "HUGGING_FACE_HUB_TOKEN", "HUGGINGFACEHUB_API_TOKEN"}) environment.unset(name);
        environment.set("XDG_DATA_HOME", (folder / "data").string());
        korvane::ModelRegistry::setBaseURL(hub.baseURL());
    }

    void publish(const ModelSet& set) {
        testsupport::TemporaryDirectory source;
        set.writeTo(source.path());
        const korvane::Repo repo = korvane::repo(set.size);
        hub.addFolder(korvane::remotePath(repo), source.path(), *korvane::subPath(repo));
    }

    testsupport::ScopedEnvironment environment;
    testsupport::LoopbackHub hub;
};

TEST_F(EouDownloadTest, DownloadsOnceBelowTheDefaultBase) {
    publish(scripted(StreamingChunkSize::ms320, {word(sat)}));
    const fs::path base = folder / "data/Korvane/Models/parakeet-eou-streaming";
    const fs::path modelFolder = base / "parakeet-eou-streaming/320ms";
    std::mutex mutex;
    std::vector<double> fractions;
    StreamingEouAsrManager manager({}, StreamingChunkSize::ms320, 1280, false);
    manager.loadModels(std::nullopt, platform::ml::ModelConfiguration{platform::ml::ComputeUnits::cpuAndGPU, true},
                       [&](const korvane::DownloadUtils::DownloadProgress& progress) {
                           std::lock_guard lock(mutex);
                           fractions.push_back(progress.fractionCompleted);
                       });
    EXPECT_TRUE(logged("Downloading Parakeet EOU models to " + base.string() + "..."));
    EXPECT_TRUE(fs::exists(modelFolder / "vocab.json"));
    EXPECT_FALSE(fractions.empty());
    EXPECT_EQ(manager.configuration().computeUnits, platform::ml::ComputeUnits::cpuAndGPU);
    manager.injectSilence(0.63);
    EXPECT_EQ(manager.finish(), "sat");

    // A second manager finds the cache and asks the hub nothing.
    hub.clearRequests();
    StreamingEouAsrManager cached({}, StreamingChunkSize::ms320, 1280, false);
    cached.loadModels();
    EXPECT_TRUE(logged("Using cached Parakeet EOU models at " + modelFolder.string()));
    EXPECT_TRUE(hub.requests().empty());

    // Another size is not on the hub: its download fails and nothing is loaded.
    StreamingEouAsrManager missing({}, StreamingChunkSize::ms160, 1280, false);
    testsupport::thrownError<platform::Error>([&] { missing.loadModels(); });
    missing.injectSilence(0.16);
    EXPECT_EQ(failureKind([&] { missing.processBufferedAudio(); }), ASRError::Kind::notInitialized);
}
