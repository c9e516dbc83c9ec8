// Whole transcriptions through the interpreter, with tiny programs loaded from disk.
#include <gtest/gtest.h>

#include <thread>

#include "TdtProgramModels.h"
#include "korvane/asr/parakeet/tdt/AsrManager.h"
#include "korvane/asr/parakeet/tdt/AsrModels.h"
#include "korvane/shared/MLModelConfigurationUtils.h"
#include "korvane/shared/AudioFixtures.h"
#include "platform/audio/AudioFile.h"
#include "platform/ml/Model.h"
#include "platform/ml/ModelConfiguration.h"
#include "support/CapturingLog.h"
#include "support/TemporaryDirectory.h"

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

void writeFloatFile(const std::filesystem::path& path, const std::vector<float>& samples) {
    auto file = platform::audio::AudioFile::createForWriting(
        path, *platform::audio::AudioFormat::make(platform::audio::CommonFormat::float32, 16000, 1, false));
    file.write(audiofixtures::buffer({samples}, 16000));
    file.close();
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

    const AsrModels models = AsrModels::load(folder, korvane::MLModelConfigurationUtils::defaultConfiguration(platform::ml::ComputeUnits::cpuOnly),
                                             AsrModelVersion::v3, korvane::ParakeetEncoderPrecision::int8);
    AsrManager manager(korvane::ASRConfig::defaultConfig(), models, steppingClock());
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
