// Whole transcriptions through the interpreter, with tiny programs loaded from disk.
#include <gtest/gtest.h>

#include <thread>

#include "korvane/asr/parakeet/tdt/AsrManager.h"
#include "korvane/asr/parakeet/tdt/AsrModels.h"
#include "korvane/shared/AudioFixtures.h"
#include "korvane/shared/MLModelConfigurationUtils.h"
#include "platform/audio/AudioFile.h"
#include "platform/concurrency/Cancellation.h"
#include "platform/ml/Model.h"
#include "platform/ml/ModelConfiguration.h"
#include "support/CapturingLog.h"
#include "support/ScopedEnvironment.h"
#include "support/TemporaryDirectory.h"
#include "support/ml/TdtProgramModels.h"

using korvane::AsrManager;
using korvane::AsrModels;
using korvane::AsrModelVersion;
using korvane::TdtDecoderState;
using korvane::TokenTiming;
using tdttest::CodedToken;

namespace {

// Each reading moves a quarter of a second on.
AsrManager::Clock steppingClock() {
    auto time = std::make_shared<AsrManager::TimePoint>();
    return [time] { return *time += std::chrono::milliseconds(250); };
}

void writeFloatFile(const std::filesystem::path& path, const std::vector<float>& samples, double rate = 16000) {
    auto file = platform::audio::AudioFile::createForWriting(
        path, *platform::audio::AudioFormat::make(platform::audio::CommonFormat::float32, rate, 1, false));
    file.write(audiofixtures::buffer({samples}, rate));
    file.close();
}

AsrModels loadModels(const std::filesystem::path& folder) {
    return AsrModels::load(folder, korvane::MLModelConfigurationUtils::defaultConfiguration(platform::ml::ComputeUnits::cpuOnly),
                           AsrModelVersion::v3, korvane::ParakeetEncoderPrecision::int8);
}

std::vector<double> progressValues(const korvane::ProgressEmitter::Stream& stream) {
    std::vector<double> values;
    while (auto value = stream.next()) values.push_back(*value);
    return values;
}

}  // namespace

TEST(AsrEndToEnd, FifteenSecondRecordingFromAFile) {
    testsupport::CapturingLog log;
    testsupport::TemporaryDirectory dir;
    const std::map<int, std::string> pieces{{1, "\u2581The"},   {2, "\u2581quick"}, {3, "\u2581brown"}, {4, "\u2581fox"},
                                            {5, "\u2581jump"},  {6, "s"},           {7, "\u2581over"},  {8, "\u2581the"},
                                            {9, "\u2581lazy"}, {10, "\u2581dog"},  {7952, ","},        {7883, "."}};
    const auto folder = tdttest::writeCodedModelSet(dir.path(), pieces);
    // The last token's step would leave the window, so the main loop drops it and the flush finds it.
    const std::vector<CodedToken> tokens{
        {5, 1, 1.0f, 2},    {12, 2, 0.875f, 3}, {20, 3, 0.75f, 1},  {30, 4, 1.5f, 2},   {32, 7952, 0.5f, 0}, {60, 5, 0.9375f, 1},
        {61, 6, 0.625f, 4}, {100, 7, 1.0f, 2},  {110, 8, 1.0f, 1},  {150, 9, 0.8125f, 3}, {186, 10, 1.0f, 1}, {187, 7883, 0.5f, 2},
    };
    writeFloatFile(dir / "recording.wav", tdttest::codedRecording(tokens, 240000));

    AsrManager manager(korvane::ASRConfig::defaultConfig(), loadModels(folder), steppingClock());
    ASSERT_TRUE(manager.isAvailable());
    TdtDecoderState state(2);
    const auto hiddenState = state.hiddenState;

    const korvane::ASRResult result = manager.transcribe(dir / "recording.wav", state);

    EXPECT_EQ(result.text, "The quick brown fox, jumps over the lazy dog.");
    EXPECT_EQ(result.confidence, 10.0f / 12.0f);
    EXPECT_EQ(result.duration, 15.0);
    EXPECT_EQ(result.processingTime, 0.25);
    EXPECT_EQ(result.performanceMetrics, std::nullopt);
    ASSERT_TRUE(result.tokenTimings);
    struct Expected {
        const char* token;
        int id;
        int frame;
        double end;
        float confidence;
    } expected[] = {
        {" The", 1, 5, 0.56, 1.0f},      {" quick", 2, 12, 1.2, 0.875f}, {" brown", 3, 20, 1.68, 0.75f},  {" fox", 4, 30, 2.56, 1.0f},
        {",", 7952, 32, 4.8, 0.5f},      {" jump", 5, 60, 4.88, 0.9375f}, {"s", 6, 61, 5.2, 0.625f},      {" over", 7, 100, 8.16, 1.0f},
        {" the", 8, 110, 8.88, 1.0f},    {" lazy", 9, 150, 12.24, 0.8125f}, {" dog", 10, 186, 14.96, 1.0f}, {".", 7883, 187, 15.12, 0.5f},
    };
    ASSERT_EQ(result.tokenTimings->size(), std::size(expected));
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        const TokenTiming& timing = (*result.tokenTimings)[i];
        SCOPED_TRACE(timing.token);
        EXPECT_EQ(timing.token, expected[i].token);
        EXPECT_EQ(timing.tokenId, expected[i].id);
        EXPECT_DOUBLE_EQ(timing.startTime, expected[i].frame * 0.08);
        EXPECT_DOUBLE_EQ(timing.endTime, expected[i].end);
        EXPECT_EQ(timing.confidence, expected[i].confidence);
    }

    // The caller's state holds what the last chunk left: the network ran in place 13 times.
    EXPECT_EQ(state.lastToken, 7883);
    EXPECT_EQ(state.predictorOutput, std::nullopt);
    EXPECT_EQ(state.timeJump, std::nullopt);
    EXPECT_TRUE(state.hiddenState.isSameObject(hiddenState));
    EXPECT_EQ(hiddenState[0], 13);
    EXPECT_EQ(hiddenState[640], 13);
    EXPECT_EQ(state.cellState[0], 8192 + 55 + 7952 + 7883);
}

TEST(AsrEndToEnd, ClonesDecodeInParallelOnTheSameModels) {
    testsupport::TemporaryDirectory dir;
    const auto folder = tdttest::writeCodedModelSet(dir.path(), {{1, "\u2581a"}, {2, "b"}});
    std::vector<CodedToken> tokens;
    for (int k = 0; k < 40; ++k) tokens.push_back({3 * k + 3, k % 2 + 1, 0.5f + 0.0078125f * static_cast<float>(k), k % 3 + 1});
    const auto recording = tdttest::codedRecording(tokens, 200000);

    AsrModels models;
    for (const auto& [file, slot] : {std::pair{"Preprocessor", &AsrModels::preprocessor}, {"Encoder", &AsrModels::encoder},
                                      {"Decoder", &AsrModels::decoder}, {"JointDecisionv3", &AsrModels::joint}}) {
        models.*slot = platform::ml::Model::load(folder / (std::string(file) + ".mlmodelc"));
    }
    models.vocabulary = {{1, "\u2581a"}, {2, "b"}};
    AsrManager manager(korvane::ASRConfig::defaultConfig(), models);
    const auto clone = manager.makeWorkerClone();
    ASSERT_EQ(clone->jointModel(), manager.jointModel());

    TdtDecoderState reference(2);
    const auto expected = manager.transcribe(recording, reference);
    ASSERT_EQ(expected.tokenTimings->size(), tokens.size());

    std::vector<korvane::ASRResult> results(6);
    {
        std::vector<std::jthread> workers;
        for (AsrManager* worker : {&manager, clone.get()}) {
            workers.emplace_back([&, worker, first = worker == &manager ? 0 : 3] {
                for (int i = first; i < first + 3; ++i) {
                    TdtDecoderState state(2);
                    results[static_cast<std::size_t>(i)] = worker->transcribe(recording, state);
                }
            });
        }
    }
    for (const auto& result : results) {
        EXPECT_EQ(result.text, expected.text);
        EXPECT_EQ(result.tokenTimings, expected.tokenTimings);
        EXPECT_EQ(result.confidence, expected.confidence);
    }
}

// Long recordings with the joint that answers a coded token in every window holding its frame.
class AsrLongRecording : public ::testing::Test {
protected:
    void SetUp() override {
        environment.set("TMPDIR", temporary.path().string());
        models = loadModels(tdttest::writeCodedModelSet(dir.path(), {{1, "\u2581The"}, {2, "\u2581long"}, {3, "\u2581road"}, {4, "\u2581goes"},
                                                                     {5, "\u2581ever"}, {6, "\u2581on"}, {7, "\u2581and"}, {8, "\u2581on"},
                                                                     {7883, "."}},
                                                        true));
    }

    testsupport::CapturingLog log;
    testsupport::TemporaryDirectory dir, temporary;
    testsupport::ScopedEnvironment environment;
    AsrModels models;
};

TEST_F(AsrLongRecording, TranscribedInChunksFromMemoryAndFromATemporaryFile) {
    // Three windows; tokens on both seams and in the last, partial frame.
    const std::vector<CodedToken> tokens{{10, 1, 1.0f, 1},  {170, 2, 0.75f, 1}, {180, 3, 1.0f, 2},  {250, 4, 0.5f, 1},
                                         {330, 5, 1.0f, 1}, {340, 6, 1.0f, 3},  {360, 7, 0.75f, 1}, {386, 8, 1.0f, 1}, {390, 7883, 1.0f, 1}};
    const auto recording = tdttest::codedRecording(tokens, 500000);
    AsrManager manager(korvane::ASRConfig::defaultConfig(), models, steppingClock());

    const auto stream = manager.transcriptionProgressStream();
    TdtDecoderState state(2);
    const korvane::ASRResult fromMemory = manager.transcribe(recording, state);
    EXPECT_EQ(progressValues(stream), (std::vector<double>{0.0, 238080.0 / 500000, 444160.0 / 500000, 1.0}));

    EXPECT_EQ(fromMemory.text, "The long road goes ever on and on.");
    EXPECT_EQ(fromMemory.confidence, 8.0f / 9);
    EXPECT_EQ(fromMemory.duration, 31.25);
    EXPECT_EQ(fromMemory.processingTime, 0.25);
    ASSERT_TRUE(fromMemory.tokenTimings);
    ASSERT_EQ(fromMemory.tokenTimings->size(), tokens.size());
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        const TokenTiming& timing = (*fromMemory.tokenTimings)[i];
        EXPECT_EQ(timing.tokenId, tokens[i].token);
        EXPECT_DOUBLE_EQ(timing.startTime, tokens[i].frame * 0.08) << timing.token;
        EXPECT_EQ(timing.confidence, tokens[i].probability);
    }
    // Every window decoded on a fresh state of its own.
    EXPECT_EQ(state.lastToken, std::nullopt);
    EXPECT_EQ(state.hiddenState[0], 0);

    // 31.25 s is over the 30 s threshold: the file is decoded from a temporary copy, then removed.
    writeFloatFile(dir / "long.wav", recording);
    const auto diskStream = manager.transcriptionProgressStream();
    const korvane::ASRResult fromDisk = manager.transcribe(dir / "long.wav", state);
    EXPECT_TRUE(log.contains("Streaming conversion"));
    EXPECT_EQ(progressValues(diskStream), (std::vector<double>{0.0, 238080.0 / 500000, 444160.0 / 500000, 1.0}));
    EXPECT_EQ(fromDisk.text, fromMemory.text);
    EXPECT_EQ(fromDisk.tokenTimings, fromMemory.tokenTimings);
    EXPECT_EQ(fromDisk.duration, 31.25);
    EXPECT_TRUE(std::filesystem::is_empty(temporary.path()));
}

TEST_F(AsrLongRecording, FilesGoThroughATemporaryFileOnlyAboveTheThreshold) {
    struct Case {
        std::size_t frames;
        double rate;
        bool streaming;
        bool diskBacked;
    } cases[] = {{1440000, 48000, true, false}, {1440001, 48000, true, true}, {640000, 16000, false, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.frames);
        log.clear();
        writeFloatFile(dir / "file.wav", std::vector<float>(c.frames), c.rate);
        korvane::ASRConfig config;
        config.streamingEnabled = c.streaming;
        AsrManager manager(config, models);
        TdtDecoderState state(2);
        const auto result = manager.transcribe(dir / "file.wav", state);
        EXPECT_EQ(log.contains("Streaming conversion"), c.diskBacked);
        EXPECT_NEAR(result.duration, static_cast<double>(c.frames) / c.rate, 1e-3);
        EXPECT_EQ(result.text, "");
    }
}

TEST_F(AsrLongRecording, ACancelledTranscriptionFailsItsProgressSessionAndRemovesItsFile) {
    writeFloatFile(dir / "long.wav", std::vector<float>(500000));
    AsrManager manager(korvane::ASRConfig::defaultConfig(), models);
    const auto stream = manager.transcriptionProgressStream();
    std::stop_source stop;
    stop.request_stop();
    TdtDecoderState state(2);
    EXPECT_THROW(manager.transcribe(dir / "long.wav", state, std::nullopt, stop.get_token()), platform::concurrency::CancellationError);
    EXPECT_EQ(stream.next(), 0.0);
    EXPECT_THROW(stream.next(), platform::concurrency::CancellationError);
    EXPECT_TRUE(std::filesystem::is_empty(temporary.path()));
}
