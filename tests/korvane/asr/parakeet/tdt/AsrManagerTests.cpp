#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "TdtFakeModels.h"
#include "korvane/asr/parakeet/ASRError.h"
#include "korvane/asr/parakeet/tdt/AsrManager.h"
#include "korvane/shared/AudioFixtures.h"
#include "korvane/shared/MLArrayCache.h"
#include "platform/concurrency/Cancellation.h"
#include "support/CapturingLog.h"
#include "support/ScopedEnvironment.h"
#include "support/TemporaryDirectory.h"
#include "support/ThrownError.h"

using korvane::ASRError;
using korvane::AsrManager;
using korvane::AsrModels;
using korvane::AsrModelVersion;
using korvane::Language;
using korvane::TdtDecoderState;
using platform::ml::MultiArray;
using tdttest::FrameScript;
using tdttest::JointReply;
using Type = platform::ml::MultiArrayDataType;

namespace {

std::size_t cachedWindows() { return korvane::sharedMLArrayCache().count({1, 240000}, Type::float32); }

JointReply reply(int token, int durationBin = 1) {
    JointReply r;
    r.token = token;
    r.durationBin = durationBin;
    return r;
}

// Token 2 (Cyrillic) with the Latin token 3 as the runner-up.
JointReply cyrillicWithLatinRunnerUp() {
    JointReply r = reply(2);
    r.topKIds = std::vector<int>{2, 3};
    r.topKLogits = std::vector<float>{2.0f, 1.0f};
    return r;
}

ASRError::Kind kindOf(const std::function<void()>& call) { return testsupport::thrownError<ASRError>(call).kind(); }

}  // namespace

// A manager over fake models of one version; the joint answers the version's blank unless scripted.
class AsrManagerTest : public ::testing::Test {
protected:
    AsrModels modelSet(AsrModelVersion version = AsrModelVersion::v3, tdttest::FrontEndOptions options = {}) {
        script = FrameScript(reply(korvane::blankId(version)));
        tdttest::FakeModelSet set = tdttest::makeModelSet(version, options, [this](int frame) { return script(frame); });
        frontEnd = set.frontEnd;
        network = set.network;
        joint = set.joint;
        return set.models;
    }

    int jointCalls() const { return static_cast<int>(joint.frames->size()); }

    testsupport::CapturingLog log;
    tdttest::FakeFrontEnd frontEnd;
    tdttest::FakePredictionNetwork network;
    FrameScript script;
    tdttest::FakeJoint joint;
};

TEST_F(AsrManagerTest, AvailableWithTheModelsTheVersionNeeds) {
    const AsrManager empty;
    EXPECT_FALSE(empty.isAvailable());
    EXPECT_EQ(empty.decoderLayerCount(), 2);
    EXPECT_EQ(empty.modelVersion(), std::nullopt);

    using Slot = AsrModels::Model AsrModels::*;
    struct Case {
        AsrModelVersion version;
        Slot dropped;
        bool available;
    } cases[] = {
        {AsrModelVersion::v3, nullptr, true},           {AsrModelVersion::v3, &AsrModels::encoder, false},
        {AsrModelVersion::tdtCtc110m, nullptr, true},   {AsrModelVersion::v3, &AsrModels::joint, false},
        {AsrModelVersion::v3, &AsrModels::preprocessor, false}, {AsrModelVersion::v2, &AsrModels::decoder, false},
    };
    for (const auto& c : cases) {
        AsrModels models = modelSet(c.version);
        if (c.dropped) (models.*c.dropped).reset();
        const AsrManager manager(korvane::ASRConfig::defaultConfig(), models);
        EXPECT_EQ(manager.isAvailable(), c.available) << korvane::name(c.version);
        EXPECT_EQ(manager.decoderLayerCount(), korvane::decoderLayers(c.version));
        EXPECT_EQ(manager.modelVersion(), c.version);
    }
}

TEST_F(AsrManagerTest, LifeCycle) {
    AsrManager manager;
    EXPECT_EQ(cachedWindows(), 5u);
    EXPECT_EQ(korvane::sharedMLArrayCache().count({2, 1, 640}, Type::float32), 5u);
    EXPECT_EQ(manager.makeWorkerClone(), nullptr);

    manager.loadModels(modelSet());
    EXPECT_TRUE(log.contains("Loading AsrManager with provided models"));
    EXPECT_TRUE(log.contains("AsrManager loaded successfully with provided models"));
    EXPECT_TRUE(manager.isAvailable());

    // Clones share the loaded models.
    const auto clone = manager.makeWorkerClone();
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(clone->decoderModel(), manager.decoderModel());
    EXPECT_EQ(clone->asrModels(), manager.asrModels());
    EXPECT_EQ(clone->config(), manager.config());

    manager.reset();
    EXPECT_EQ(korvane::sharedMLArrayCache().keyCount(), 0u);
    EXPECT_TRUE(manager.isAvailable());

    manager.cleanup();
    EXPECT_FALSE(manager.isAvailable());
    EXPECT_EQ(manager.asrModels(), nullptr);
    EXPECT_EQ(manager.vocabulary()->size(), 2u);
    EXPECT_TRUE(log.contains("AsrManager resources cleaned up"));
    EXPECT_TRUE(clone->isAvailable());  // a clone keeps its own hold on the models

    manager.loadModels(modelSet(AsrModelVersion::tdtCtc110m));
    EXPECT_TRUE(manager.isAvailable());
    EXPECT_EQ(manager.decoderLayerCount(), 1);
}

TEST_F(AsrManagerTest, RefusesWithoutModelsOrWithTooLittleAudio) {
    AsrManager idle;
    TdtDecoderState state(2);
    EXPECT_EQ(kindOf([&] { idle.transcribe(std::vector<float>(4800), state); }), ASRError::Kind::notInitialized);
    EXPECT_EQ(kindOf([&] { idle.transcribeDiskBacked("/nonexistent.wav", state); }), ASRError::Kind::notInitialized);

    AsrManager manager(korvane::ASRConfig::defaultConfig(), modelSet());
    EXPECT_EQ(kindOf([&] { manager.transcribe(std::vector<float>(4799), state); }), ASRError::Kind::invalidAudioData);
    EXPECT_TRUE(frontEnd.seen->empty());
    EXPECT_NO_THROW(manager.transcribe(std::vector<float>(4800), state));
}

TEST_F(AsrManagerTest, PadsToWholeFramesAndThenToTheWindow) {
    AsrManager manager(korvane::ASRConfig::defaultConfig(), modelSet());
    struct Case {
        std::size_t samples;
        int audioLength;
        int frames;
    } cases[] = {{4800, 5120, 4}, {6400, 6400, 5}, {238721, 239360, 187}, {240000, 240000, 188}};
    for (const auto& c : cases) {
        TdtDecoderState state(2);
        joint.frames->clear();
        const auto result = manager.transcribe(std::vector<float>(c.samples, 0.25f), state);
        ASSERT_FALSE(frontEnd.seen->empty());
        EXPECT_EQ(frontEnd.seen->back().samples, 240000u);
        EXPECT_EQ(frontEnd.seen->back().audioLength, c.audioLength);
        EXPECT_EQ(jointCalls(), c.frames + 5) << c.samples;  // one step per frame, then five blanks of flush
        EXPECT_EQ(result.duration, static_cast<double>(c.samples) / 16000);
        EXPECT_EQ(result.text, "");
        EXPECT_EQ(result.confidence, 0.1f);
    }

    struct Alignment {
        std::size_t samples;
        bool allowed;
        int length;
    } alignments[] = {{1000, true, 1280}, {1000, false, 1000}, {1280, true, 1280}, {239999, true, 239999}};
    for (const auto& a : alignments) {
        const auto aligned = AsrManager::frameAlignedAudio(std::vector<float>(a.samples, 1.0f), a.allowed);
        EXPECT_EQ(aligned.frameAlignedLength, a.length);
        ASSERT_EQ(aligned.samples.size(), static_cast<std::size_t>(a.length));
        EXPECT_EQ(aligned.samples.back(), a.length > static_cast<int>(a.samples) ? 0.0f : 1.0f);
    }
}

TEST_F(AsrManagerTest, FrameCountComesFromTheGivenCountOrTheMeaningfulLength) {
    AsrManager manager(korvane::ASRConfig::defaultConfig(), modelSet());
    struct Case {
        std::optional<int> originalLength, actualFrames;
        int audioLength, frames;
    } cases[] = {{1280, std::nullopt, 1280, 1}, {1281, std::nullopt, 1281, 2}, {std::nullopt, std::nullopt, 240000, 188}, {1280, 7, 1280, 7}};
    const std::vector<float> window(240000);
    for (const auto& c : cases) {
        TdtDecoderState state(2);
        joint.frames->clear();
        const auto inference =
            manager.executeMLInferenceWithTimings(window, state, {.originalLength = c.originalLength, .actualAudioFrames = c.actualFrames});
        EXPECT_EQ(frontEnd.seen->back().audioLength, c.audioLength);
        EXPECT_EQ(inference.encoderSequenceLength, 188);
        EXPECT_EQ(jointCalls(), c.frames);
    }
}

TEST_F(AsrManagerTest, EncoderOutputsMustBeThere) {
    struct Case {
        AsrModelVersion version;
        const char* omitted;
        std::string message;
    } cases[] = {
        {AsrModelVersion::tdtCtc110m, "encoder_length", "Invalid encoder output length"},
        {AsrModelVersion::tdtCtc110m, "encoder", "Invalid encoder output"},
        {AsrModelVersion::ctcZhCn, "", "CTC-only model .ctcZhCn does not support TDT decoding. Use CtcZhCnManager instead."},
    };
    for (const auto& c : cases) {
        tdttest::FrontEndOptions options;
        options.omittedOutput = c.omitted;
        AsrManager manager(korvane::ASRConfig::defaultConfig(), modelSet(c.version, options));
        TdtDecoderState state(manager.decoderLayerCount());
        const std::size_t cached = cachedWindows();
        const auto error = testsupport::thrownError<ASRError>([&] { manager.transcribe(std::vector<float>(4800), state); });
        EXPECT_EQ(error.message(), c.message);
        EXPECT_EQ(cachedWindows(), cached);  // the audio array went back
    }
}

TEST_F(AsrManagerTest, EncoderGetsThePreprocessorOutputOrAMergeWithItsInput) {
    tdttest::FrontEndOptions options;
    AsrManager direct(korvane::ASRConfig::defaultConfig(), modelSet(AsrModelVersion::v3, options));
    TdtDecoderState state(2);
    direct.transcribe(std::vector<float>(4800), state);
    ASSERT_EQ(frontEnd.encoderInputs->size(), 1u);
    EXPECT_TRUE(frontEnd.encoderInputs->front().at("mel").isSameObject(frontEnd.mel));

    options.encoderInputs = {"mel", "audio_length"};
    AsrManager merged(korvane::ASRConfig::defaultConfig(), modelSet(AsrModelVersion::v3, options));
    merged.transcribe(std::vector<float>(4800), state);
    ASSERT_EQ(frontEnd.encoderInputs->size(), 1u);
    EXPECT_TRUE(frontEnd.encoderInputs->front().at("mel").isSameObject(frontEnd.mel));
    EXPECT_EQ(frontEnd.encoderInputs->front().at("audio_length")[0], 5120);

    options.encoderInputs = {"mel", "speaker"};
    AsrManager missing(korvane::ASRConfig::defaultConfig(), modelSet(AsrModelVersion::v3, options));
    const auto error = testsupport::thrownError<ASRError>([&] { missing.transcribe(std::vector<float>(4800), state); });
    EXPECT_EQ(error.message(),
              "Missing required encoder input: speaker. Available inputs: mel, mel_length, fallback inputs: audio_length, audio_signal");
}

TEST_F(AsrManagerTest, VersionDecidesBlankWidthAndWhetherTheLanguageHintIsUsed) {
    struct Case {
        AsrModelVersion version;
        int token;
        const char* ignoredLine;
    } cases[] = {
        {AsrModelVersion::v3, 3, nullptr},
        {AsrModelVersion::tdtJa, 2,
         "Ignoring `language` hint for tdtJa: TokenLanguageFilter currently supports Latin/Cyrillic only; Japanese output is always kept."},
        {AsrModelVersion::v2, 2, "Ignoring `language` hint: script filtering requires the v3 joint decoder; loaded model is v2."},
        {AsrModelVersion::tdtCtc110m, 2, "Ignoring `language` hint: script filtering requires the v3 joint decoder; loaded model is tdtCtc110m."},
    };
    for (const auto& c : cases) {
        log.clear();
        AsrManager manager(korvane::ASRConfig::defaultConfig(), modelSet(c.version));
        script.at(1, cyrillicWithLatinRunnerUp());
        TdtDecoderState state(manager.decoderLayerCount());
        const auto result = manager.transcribe(std::vector<float>(4800), state, Language::english);
        ASSERT_EQ(result.tokenTimings->size(), 1u) << korvane::name(c.version);
        EXPECT_EQ(result.tokenTimings->front().tokenId, c.token);
        EXPECT_EQ(c.ignoredLine ? log.contains(c.ignoredLine) : log.contains("Ignoring"), c.ignoredLine != nullptr);
    }
}

TEST_F(AsrManagerTest, SingleWindowDecodesOnTheCallersState) {
    AsrManager manager(korvane::ASRConfig::defaultConfig(), modelSet());
    script.at(2, reply(3, 2));
    TdtDecoderState state(2);
    const auto result = manager.transcribe(std::vector<float>(6400), state);
    EXPECT_EQ(result.text, "hi");
    EXPECT_EQ(result.confidence, 1.0f);
    EXPECT_EQ(state.lastToken, 3);
    EXPECT_EQ(state.timeJump, std::nullopt);
    EXPECT_EQ(state.predictorOutput, std::nullopt);
    EXPECT_EQ(state.hiddenState[0], 2);

    // A short transcription never touches the progress session the manager opened.
    const auto stream = manager.transcriptionProgressStream();
    EXPECT_EQ(stream.next(), 0.0);
    EXPECT_FALSE(stream.hasEnded());
}

TEST_F(AsrManagerTest, CancelledBeforeThePreprocessorRuns) {
    AsrManager manager(korvane::ASRConfig::defaultConfig(), modelSet());
    std::stop_source source;
    source.request_stop();
    TdtDecoderState state(2);
    EXPECT_THROW(manager.transcribe(std::vector<float>(4800), state, std::nullopt, source.get_token()),
                 platform::concurrency::CancellationError);
    EXPECT_TRUE(frontEnd.seen->empty());
}

TEST_F(AsrManagerTest, BuffersAndFilesAreConvertedFirst) {
    AsrManager manager(korvane::ASRConfig::defaultConfig(), modelSet());
    TdtDecoderState state(2);
    const auto fromBuffer = manager.transcribe(audiofixtures::buffer({audiofixtures::sine(440, 48000, 48000)}, 48000), state);
    EXPECT_EQ(fromBuffer.duration, 1.0);
    EXPECT_EQ(frontEnd.seen->back().audioLength, 16640);

    testsupport::TemporaryDirectory dir;
    audiofixtures::writeFile(dir / "short.wav", {audiofixtures::sine(440, 22050, 11025)}, 22050);
    const auto fromFile = manager.transcribe(dir / "short.wav", state);
    EXPECT_EQ(fromFile.duration, 0.5);
    EXPECT_EQ(frontEnd.seen->back().audioLength, 8960);
}

TEST_F(AsrManagerTest, DiskBackedConversionOfTooLittleAudioLeavesNoFileBehind) {
    testsupport::TemporaryDirectory dir, temporary;
    testsupport::ScopedEnvironment environment;
    environment.set("TMPDIR", temporary.path().string());
    audiofixtures::writeFile(dir / "short.wav", {audiofixtures::sine(440, 16000, 4000)}, 16000);
    AsrManager manager(korvane::ASRConfig::defaultConfig(), modelSet());
    TdtDecoderState state(2);
    EXPECT_EQ(kindOf([&] { manager.transcribeDiskBacked(dir / "short.wav", state); }), ASRError::Kind::invalidAudioData);
    EXPECT_TRUE(std::filesystem::is_empty(temporary.path()));
}
