// The session: one batch model set fetched from a loopback hub for every source's recognizer,
// and streaming recognizers per source from a scripted factory.
#include <gtest/gtest.h>

#include <algorithm>

#include "SlidingWindowFixture.h"
#include "korvane/ModelRegistry.h"
#include "korvane/asr/parakeet/ASRError.h"
#include "korvane/asr/parakeet/slidingwindow/SlidingWindowAsrError.h"
#include "korvane/asr/parakeet/slidingwindow/SlidingWindowAsrSession.h"
#include "korvane/asr/parakeet/streaming/StreamingAsrManager.h"
#include "support/ScopedEnvironment.h"
#include "support/ThrownError.h"
#include "support/hub/LoopbackHub.h"
#include "support/ml/TdtProgramModels.h"

namespace fs = std::filesystem;

using korvane::AsrModels;
using korvane::AsrModelVersion;
using korvane::AudioSource;
using korvane::SlidingWindowAsrConfig;
using korvane::SlidingWindowAsrSession;
using korvane::StreamingModelVariant;
using slidingwindowtest::code;
using slidingwindowtest::push;
using slidingwindowtest::second;

namespace {

// A streaming recognizer that only counts what it is asked to do.
struct EngineRecord {
    int loads = 0, resets = 0, cleanups = 0;
    bool failLoad = false, failReset = false;
};

class FakeEngine : public korvane::StreamingAsrManager {
public:
    explicit FakeEngine(std::shared_ptr<EngineRecord> record) : record_(std::move(record)) {}
    std::string displayName() const override { return "fake"; }
    void loadModels(std::stop_token) override {
        if (record_->failLoad) throw platform::Error("no models");
        ++record_->loads;
    }
    void appendAudio(const platform::audio::PcmBuffer&) override {}
    void processBufferedAudio() override {}
    std::string finish() override { return {}; }
    void reset() override {
        ++record_->resets;
        if (record_->failReset) throw platform::Error("stuck");
    }
    void cleanup() override { ++record_->cleanups; }
    void setPartialTranscriptCallback(korvane::PartialTranscriptCallback) override {}
    std::string getPartialTranscript() const override { return {}; }

private:
    std::shared_ptr<EngineRecord> record_;
};

class SlidingWindowSessionTest : public ::testing::Test {
protected:
    SlidingWindowSessionTest() {
        for (const char* name : {"HF_TOKEN", "HUGGING_FACE_HUB_TOKEN", "HUGGINGFACEHUB_API_TOKEN"}) environment.unset(name);
        korvane::ModelRegistry::setBaseURL(hub.baseURL());
        fs::remove_all(AsrModels::defaultCacheDirectory(AsrModelVersion::v3));
    }

    // The hub's copy of the version 3 repository: the coded model set.
    void publish() {
        const fs::path set = tdttest::writeCodedModelSet(source.path(), slidingwindowtest::vocabulary());
        hub.addFolder(korvane::remotePath(korvane::repo(AsrModelVersion::v3)), set);
    }

    std::vector<std::string> sessionLines() const {
        std::vector<std::string> lines;
        for (const auto& entry : log.entries()) {
            if (entry.category == "SlidingWindowSession") lines.push_back(entry.message);
        }
        return lines;
    }
    long sessionCount(const std::string& line) const {
        const auto lines = sessionLines();
        return std::count(lines.begin(), lines.end(), line);
    }
    bool logged(const std::string& line) const { return log.contains(line); }

    testsupport::ScopedEnvironment environment;
    testsupport::LoopbackHub hub;
    testsupport::TemporaryDirectory source;
    testsupport::CapturingLog log;
};

}  // namespace

TEST_F(SlidingWindowSessionTest, StreamsShareOneModelSetFetchedOnFirstUse) {
    publish();
    SlidingWindowAsrSession session;
    const auto microphone = session.createStream(AudioSource::microphone, SlidingWindowAsrConfig::defaultConfig());
    EXPECT_FALSE(hub.requests().empty()) << "the model set was fetched";
    EXPECT_TRUE(logged("Creating new stream for source: microphone"));

    hub.clearRequests();
    const auto system = session.createStream(AudioSource::system, SlidingWindowAsrConfig::streaming());
    EXPECT_TRUE(hub.requests().empty());
    EXPECT_EQ(sessionCount("Loading ASR models for session..."), 1);
    session.loadModels();
    EXPECT_TRUE(logged("Models already loaded, skipping initialization"));
    ASSERT_NE(system, microphone);
    EXPECT_EQ(session.getStream(AudioSource::system), system);
    EXPECT_EQ(session.activeStreams().size(), 2u);

    const auto again = session.createStream(AudioSource::microphone, SlidingWindowAsrConfig::streaming());
    EXPECT_EQ(again, microphone);
    EXPECT_EQ(again->config(), SlidingWindowAsrConfig::defaultConfig());
    EXPECT_TRUE(logged("Stream already exists for source: microphone. Returning existing stream."));

    // The stream already runs: audio pushed into it is decoded.
    std::vector<float> stream(5 * second, 0.0f);
    code(stream, 0, 20, 1, 1);
    push(*system, stream, 0, stream.size());
    EXPECT_EQ(system->source(), AudioSource::system);
    EXPECT_EQ(system->finish(), "one");

    log.clear();
    session.removeStream(AudioSource::system);
    EXPECT_EQ(session.getStream(AudioSource::system), nullptr);
    EXPECT_EQ(sessionLines(), (std::vector<std::string>{"Removed stream for source: system"}));
    EXPECT_TRUE(logged("SlidingWindowAsrManager resources cleaned up")) << "a removed stream is cancelled and cleaned up";
    log.clear();
    session.removeStream(AudioSource::system);
    EXPECT_TRUE(sessionLines().empty());

    session.cleanup();
    EXPECT_EQ(sessionLines(), (std::vector<std::string>{"Cleaning up SlidingWindowAsrSession...", "Cancelled stream for source: microphone",
                                                        "SlidingWindowAsrSession cleanup complete"}));
    EXPECT_TRUE(session.activeStreams().empty());
    EXPECT_EQ(microphone->finish(), "") << "cancelled: its input has ended";

    log.clear();
    session.createStream(AudioSource::microphone, SlidingWindowAsrConfig::streaming());
    EXPECT_EQ(sessionCount("Loading ASR models for session..."), 1) << "the model set is loaded again after clean-up";
}

TEST_F(SlidingWindowSessionTest, AFailedCreationLeavesNoStream) {
    SlidingWindowAsrSession session;
    EXPECT_ANY_THROW(session.createStream(AudioSource::microphone, SlidingWindowAsrConfig::streaming())) << "nothing to fetch";
    EXPECT_TRUE(session.activeStreams().empty());

    tdttest::writeCodedModelSet(AsrModels::defaultCacheDirectory(AsrModelVersion::v3).parent_path(), slidingwindowtest::vocabulary());
    const auto error = testsupport::thrownError<korvane::SlidingWindowAsrError>(
        [&] { session.createStream(AudioSource::microphone, SlidingWindowAsrConfig(0, 1, 2, 2, 10, 0.8)); });
    EXPECT_EQ(error.kind(), korvane::SlidingWindowAsrError::Kind::invalidConfiguration);
    EXPECT_TRUE(session.activeStreams().empty());
    EXPECT_NE(session.createStream(AudioSource::microphone, SlidingWindowAsrConfig::streaming()), nullptr);
}

TEST_F(SlidingWindowSessionTest, EnginesOnePerSourceReleasedOrResetButNeverCleanedUp) {
    std::vector<StreamingModelVariant> made;
    std::vector<std::shared_ptr<EngineRecord>> records;
    SlidingWindowAsrSession session([&](StreamingModelVariant variant) {
        made.push_back(variant);
        records.push_back(std::make_shared<EngineRecord>());
        records.back()->failLoad = made.size() == 2;
        return std::make_unique<FakeEngine>(records.back());
    });

    const auto microphone = session.createEngine(StreamingModelVariant::nemotron1120ms, AudioSource::microphone);
    EXPECT_TRUE(logged("Creating Nemotron 0.6B (1120ms) engine for source: microphone"));
    EXPECT_EQ(records[0]->loads, 1);
    EXPECT_EQ(session.createEngine(StreamingModelVariant::parakeetEou160ms, AudioSource::microphone), microphone);
    EXPECT_TRUE(logged("Engine already exists for source: microphone. Returning existing engine."));
    EXPECT_EQ(made.size(), 1u);

    EXPECT_ANY_THROW(session.createEngine(StreamingModelVariant::parakeetEou320ms, AudioSource::system));
    EXPECT_EQ(session.getEngine(AudioSource::system), nullptr);
    const auto system = session.createEngine(StreamingModelVariant::parakeetEou320ms, AudioSource::system);
    EXPECT_EQ(session.getEngine(AudioSource::system), system);
    EXPECT_EQ(made, (std::vector<StreamingModelVariant>{StreamingModelVariant::nemotron1120ms, StreamingModelVariant::parakeetEou320ms,
                                                        StreamingModelVariant::parakeetEou320ms}));

    session.removeEngine(AudioSource::microphone);
    EXPECT_TRUE(logged("Removed engine for source: microphone"));
    EXPECT_EQ(session.getEngine(AudioSource::microphone), nullptr);
    EXPECT_EQ(records[0]->resets + records[0]->cleanups, 0) << "only released";

    records[2]->failReset = true;
    log.clear();
    session.cleanup();
    EXPECT_EQ(sessionLines(), (std::vector<std::string>{"Cleaning up SlidingWindowAsrSession...", "Reset engine for source: system",
                                                        "SlidingWindowAsrSession cleanup complete"}));
    EXPECT_EQ(records[2]->resets, 1);
    EXPECT_EQ(records[2]->cleanups, 0);
    EXPECT_EQ(session.getEngine(AudioSource::system), nullptr);
}

TEST_F(SlidingWindowSessionTest, AnEmptySessionCleansUpQuietly) {
    SlidingWindowAsrSession session;
    session.cleanup();
    EXPECT_EQ(sessionLines(), (std::vector<std::string>{"Created new SlidingWindowAsrSession", "Cleaning up SlidingWindowAsrSession...",
                                                        "SlidingWindowAsrSession cleanup complete"}));
}

TEST_F(SlidingWindowSessionTest, AManagerKeepsItsRecognizerWhenLoadingFails) {
    korvane::SlidingWindowAsrManager manager(SlidingWindowAsrConfig::streaming());
    const fs::path target = source / "parakeet-tdt-0.6b-v3";
    EXPECT_ANY_THROW(manager.loadModels(target)) << "nothing to fetch";
    EXPECT_EQ(testsupport::thrownError<korvane::ASRError>([&] { manager.startStreaming(AudioSource::microphone); }).kind(),
              korvane::ASRError::Kind::notInitialized)
        << "no recognizer stays behind a failed load";

    tdttest::writeCodedModelSet(source.path(), slidingwindowtest::vocabulary());
    hub.clearRequests();
    manager.loadModels(target);
    EXPECT_TRUE(hub.requests().empty()) << "a complete folder is loaded as it is";
    EXPECT_TRUE(logged("Loading ASR models..."));

    EXPECT_ANY_THROW(manager.loadModels(source / "elsewhere" / "parakeet-tdt-0.6b-v3"));
    manager.startStreaming(AudioSource::microphone);
    std::vector<float> stream(5 * second, 0.0f);
    code(stream, 0, 20, 1, 1);
    push(manager, stream, 0, stream.size());
    EXPECT_EQ(manager.finish(), "one");
}
