#include <gtest/gtest.h>

#include <mutex>

#include "StreamingManagerTest.h"
#include "korvane/ModelRegistry.h"
#include "korvane/asr/parakeet/ASRError.h"
#include "korvane/asr/parakeet/streaming/nemotron/StreamingNemotronAsrManager.h"
#include "platform/ml/ModelError.h"
#include "support/ScopedEnvironment.h"
#include "support/TemporaryDirectory.h"
#include "support/ThrownError.h"
#include "support/hub/LoopbackHub.h"
#include "support/ml/TinyNemotron.h"

using korvane::ASRError;
using korvane::NemotronChunkSize;
using korvane::StreamingNemotronAsrManager;
using namespace tinynemotron;
using streamingtest::failureKind;
using streamingtest::feed;
using streamingtest::pcm;
namespace fs = std::filesystem;

class NemotronManagerTest : public streamingtest::ManagerTest {
protected:
    // A manager loaded from a folder holding `set`.
    std::unique_ptr<StreamingNemotronAsrManager> loaded(const ModelSet& set) {
        auto manager = std::make_unique<StreamingNemotronAsrManager>();
        manager->loadModels(set.writeTo(nextSet()));
        manager->reset();
        return manager;
    }
};

TEST_F(NemotronManagerTest, DecodesWholeChunksAndKeepsTheRest) {
    auto manager = loaded(scripted({the, cat, sat}));
    EXPECT_EQ(feed(*manager, std::vector<float>(chunkSamples - 1)), "");
    EXPECT_EQ(feed(*manager, std::vector<float>(1)), "the");
    // The queue is empty: finishing decodes no further chunk.
    EXPECT_EQ(manager->finish(), "the");

    // Two chunks and one frame: the frame waits, and finish decodes it padded with silence.
    manager->reset();
    std::vector<float> samples = audio(9, {{8, s}});
    EXPECT_EQ(feed(*manager, samples), "the cat");
    EXPECT_EQ(manager->finish(), "the cats sat");
    EXPECT_EQ(manager->getPartialTranscript(), "");
}

TEST_F(NemotronManagerTest, FinishDecodesEveryQueuedChunk) {
    auto manager = loaded(scripted({the, cat, sat}));
    manager->appendAudio(pcm(audio(9)));
    EXPECT_EQ(manager->finish(), "the cat sat");
    EXPECT_EQ(manager->finish(), "");

    manager->reset();
    EXPECT_EQ(manager->finish(), "");
}

TEST_F(NemotronManagerTest, PartialTranscriptsFollowChunksThatEmitted) {
    auto manager = loaded(scripted({the, std::nullopt, cat, sat}));
    std::vector<std::string> partials;
    std::string seenFromCallback;
    manager->setPartialTranscriptCallback([&](const std::string& text) {
        partials.push_back(text);
        // The manager is not locked while it reports, so the callback may call in.
        seenFromCallback = manager->getPartialTranscript();
    });
    manager->appendAudio(pcm(audio(12)));
    manager->processBufferedAudio();
    EXPECT_EQ(partials, (std::vector<std::string>{"the", "the cat"}));
    EXPECT_EQ(seenFromCallback, "the cat");

    manager->appendAudio(pcm(audio(1)));
    EXPECT_EQ(manager->finish(), "the cat sat");
    EXPECT_EQ(partials.back(), "the cat sat");
    EXPECT_EQ(partials.size(), 3u);

    // process() appends and decodes in one call and reports only through the callback.
    EXPECT_EQ(manager->process(pcm(audio(4))), "");
    EXPECT_EQ(partials.size(), 3u);  // this chunk scripts nothing
}

TEST_F(NemotronManagerTest, StateCarriesAcrossFinishUntilReset) {
    auto manager = loaded(scripted({the, the, cat}));
    manager->appendAudio(pcm(audio(4)));
    EXPECT_EQ(manager->finish(), "the");
    // Without a reset the prediction network still holds "the", so the second one is not emitted...
    manager->appendAudio(pcm(audio(4)));
    EXPECT_EQ(manager->finish(), "");
    // ...and the encoder's chunk count goes on.
    manager->appendAudio(pcm(audio(4)));
    EXPECT_EQ(manager->finish(), "cat");

    manager->reset();
    manager->appendAudio(pcm(audio(4)));
    EXPECT_EQ(manager->finish(), "the");
}

TEST_F(NemotronManagerTest, TheLastMelFramesAreTheNextChunksContext) {
    auto manager = loaded(scripted({the}));
    // Frame 3 of the first chunk is not among the encoder's new frames; it arrives as context.
    // Frame 1 of the second chunk is new there but not carried on.
    std::vector<float> samples = audio(12, {{3, sat}, {5, cat}});
    EXPECT_EQ(feed(*manager, samples), "the sat cat");
}

TEST_F(NemotronManagerTest, NothingRunsBeforeTheModelsAreLoaded) {
    StreamingNemotronAsrManager manager({}, NemotronChunkSize::ms560);
    EXPECT_EQ(manager.displayName(), "Nemotron 0.6B (1120ms)");
    EXPECT_EQ(manager.getPartialTranscript(), "");
    manager.reset();
    EXPECT_EQ(failureKind([&] { manager.processBufferedAudio(); }), ASRError::Kind::notInitialized);
    EXPECT_EQ(failureKind([&] { manager.finish(); }), ASRError::Kind::notInitialized);
    EXPECT_EQ(failureKind([&] { manager.process(pcm(audio(8))); }), ASRError::Kind::notInitialized);

    // Audio appended before loading waits for the models; process() above queued nothing.
    manager.appendAudio(pcm(audio(4)));
    manager.loadModels(scripted({the, cat}).writeTo(folder / "set"));
    EXPECT_EQ(manager.displayName(), "Nemotron 0.6B (40ms)");
    manager.processBufferedAudio();
    EXPECT_EQ(manager.finish(), "the");
}

TEST_F(NemotronManagerTest, CleanupReleasesTheModels) {
    auto manager = loaded(scripted({the, cat}));
    std::vector<std::string> partials;
    manager->setPartialCallback([&](const std::string& text) { partials.push_back(text); });
    EXPECT_EQ(feed(*manager, audio(4)), "the");
    manager->cleanup();
    EXPECT_TRUE(logged("StreamingNemotronAsrManager resources cleaned up"));
    EXPECT_EQ(manager->getPartialTranscript(), "");
    EXPECT_EQ(failureKind([&] { manager->processBufferedAudio(); }), ASRError::Kind::notInitialized);
    EXPECT_EQ(manager->displayName(), "Nemotron 0.6B (40ms)");  // the configuration stays

    // Loaded again it starts over, and the callback is still there.
    manager->loadModels(folder / "0");
    EXPECT_EQ(feed(*manager, audio(4)), "the");
    EXPECT_EQ(partials, (std::vector<std::string>{"the", "the"}));
}

TEST_F(NemotronManagerTest, LoadingReadsTheMetadataAndLogs) {
    auto manager = loaded(ModelSet{});
    const fs::path set = folder / "0";
    EXPECT_TRUE(logged("Loading Nemotron CoreML models from " + set.string() + "..."));
    EXPECT_TRUE(logged("Loaded config: 40ms chunks, 4 mel frames"));
    EXPECT_TRUE(logged("Nemotron models loaded successfully (40ms chunks)."));
    EXPECT_EQ(manager->config().chunkSamples(), 640);

    // Without metadata the 1120 ms defaults hold, whatever size was requested.
    ModelSet bare;
    bare.metadata.reset();
    StreamingNemotronAsrManager defaults({}, NemotronChunkSize::ms560);
    defaults.loadModels(bare.writeTo(folder / "bare"));
    EXPECT_EQ(defaults.config(), korvane::NemotronStreamingConfig());
    EXPECT_EQ(defaults.displayName(), "Nemotron 0.6B (1120ms)");
}

TEST_F(NemotronManagerTest, LoadFailuresPropagate) {
    ModelSet badMetadata;
    badMetadata.metadata = "[1]";
    StreamingNemotronAsrManager manager;
    const auto error = testsupport::thrownError<ASRError>([&] { manager.loadModels(badMetadata.writeTo(folder / "metadata")); });
    EXPECT_EQ(error.message(), "Invalid metadata.json format");
    EXPECT_EQ(failureKind([&] { manager.processBufferedAudio(); }), ASRError::Kind::notInitialized);  // nothing loaded

    ModelSet noJoint;
    noJoint.omitted = {"joint.mlmodelc"};
    testsupport::thrownError<platform::ml::ModelError>([&] { manager.loadModels(noJoint.writeTo(folder / "joint")); });

    ModelSet noVocabulary;
    noVocabulary.omitted = {"tokenizer.json"};
    testsupport::thrownError<platform::SystemError>([&] { manager.loadModels(noVocabulary.writeTo(folder / "vocabulary")); });
    EXPECT_EQ(failureKind([&] { manager.finish(); }), ASRError::Kind::notInitialized);
}

TEST_F(NemotronManagerTest, AFailedChunkStaysQueued) {
    struct Case {
        const char* bundle;
        std::pair<std::string, std::string> program;
        const char* message;
    };
    const Case cases[] = {
        {"preprocessor.mlmodelc",
         {"        tensor<fp32, [1, 640]> other = identity(x = audio);", "other"},
         "Preprocessor failed to produce mel output"},
        {"preprocessor.mlmodelc",
         {"        tensor<fp32, [1, 3, 4]> mel = fill(shape = tensor<int32, [3]>([1, 3, 4]), value = fp32(0));", "mel"},
         "Preprocessor output \"mel\" has shape [1, 3, 4] of float32; expected [1, 5 or more, frames] of 32-bit floats"},
        {"encoder/encoder_int8.mlmodelc",
         {"        tensor<int32, [1]> cache_len_out = add(x = cache_len, y = int32(1));", "cache_len_out"},
         "Encoder failed to produce output"},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        ModelSet broken = scripted({the});
        broken.replaced[c.bundle] = c.program;
        auto manager = loaded(broken);
        manager->appendAudio(pcm(audio(4)));
        const auto error = testsupport::thrownError<ASRError>([&] { manager->processBufferedAudio(); });
        EXPECT_EQ(error.kind(), ASRError::Kind::processingFailed) << c.message;
        EXPECT_EQ(error.message(), c.message);

        // Loaded with working models, the manager decodes the chunk it kept.
        manager->loadModels(scripted({the}).writeTo(folder / ("good" + std::to_string(i))));
        manager->processBufferedAudio();
        EXPECT_EQ(manager->finish(), "the") << c.message;
    }
}

class NemotronDownloadTest : public NemotronManagerTest {
protected:
    NemotronDownloadTest() {
        for (const char* name : {"HF_TOKEN", "HUGGING_FACE_HUB_TOKEN", "HUGGINGFACEHUB_API_TOKEN"}) environment.unset(name);
        korvane::ModelRegistry::setBaseURL(hub.baseURL());
    }

    // The hub's copy of one size's model set.
    void publish(NemotronChunkSize size, const ModelSet& set) {
        testsupport::TemporaryDirectory source;
        set.writeTo(source.path());
        hub.addFolder(korvane::remotePath(korvane::repo(size)), source.path(), korvane::subdirectory(size));
    }

    testsupport::ScopedEnvironment environment;
    testsupport::LoopbackHub hub;
};

TEST_F(NemotronDownloadTest, DownloadsOnceIntoTheModelsFolder) {
    publish(NemotronChunkSize::ms1120, scripted({the}));
    const fs::path root = folder / "models";
    std::mutex mutex;
    std::vector<double> fractions;
    StreamingNemotronAsrManager manager;
    manager.loadModels(root, platform::ml::ModelConfiguration{platform::ml::ComputeUnits::cpuOnly, false},
                       [&](const korvane::DownloadUtils::DownloadProgress& progress) {
                           std::lock_guard lock(mutex);
                           fractions.push_back(progress.fractionCompleted);
                       });
    EXPECT_TRUE(logged("Downloading Nemotron models to " + root.string() + "..."));
    EXPECT_TRUE(fs::exists(root / "nemotron-streaming/1120ms/encoder/encoder_int8.mlmodelc"));
    EXPECT_FALSE(fractions.empty());
    EXPECT_EQ(manager.mlConfiguration().computeUnits, platform::ml::ComputeUnits::cpuOnly);
    manager.appendAudio(pcm(audio(4)));
    EXPECT_EQ(manager.finish(), "the");

    // A second manager finds the cache and asks the hub nothing.
    hub.clearRequests();
    StreamingNemotronAsrManager cached;
    cached.loadModels(root, std::nullopt, {});
    EXPECT_TRUE(logged("Using cached Nemotron models at " + (root / "nemotron-streaming/1120ms").string()));
    EXPECT_TRUE(hub.requests().empty());
    EXPECT_EQ(cached.mlConfiguration().computeUnits, platform::ml::ComputeUnits::all);
}

TEST_F(NemotronDownloadTest, TheRequestedSizeChoosesTheRepositoryFolder) {
    publish(NemotronChunkSize::ms560, scripted({cat}));
    environment.set("XDG_DATA_HOME", folder.path().string());
    StreamingNemotronAsrManager manager({}, NemotronChunkSize::ms560);
    manager.loadModels();
    EXPECT_TRUE(fs::exists(folder / "Korvane/Models/nemotron-streaming/560ms/joint.mlmodelc"));
    manager.appendAudio(pcm(audio(4)));
    EXPECT_EQ(manager.finish(), "cat");

    // The 1120 ms set is not on the hub: its download fails and nothing is loaded.
    StreamingNemotronAsrManager missing;
    testsupport::thrownError<platform::Error>([&] { missing.loadModels(); });
    EXPECT_EQ(failureKind([&] { missing.processBufferedAudio(); }), ASRError::Kind::notInitialized);
}
