#include <gtest/gtest.h>

#include <cmath>
#include <numeric>

#include "ScriptedDetector.h"
#include "korvane/ModelRegistry.h"
#include "korvane/shared/AudioFixtures.h"
#include "korvane/vad/VadManager.h"
#include "support/CapturingLog.h"
#include "support/ScopedEnvironment.h"
#include "support/TemporaryDirectory.h"
#include "support/ThrownError.h"
#include "support/diarization/DiarizationPrograms.h"
#include "support/hub/LoopbackHub.h"

using namespace korvane;
using testsupport::thrownError;
using vadtests::ScriptedDetector;
namespace diarization = testsupport::diarization;

namespace {

std::vector<float> ramp(std::size_t count, float offset = 0) {
    std::vector<float> v(count);
    std::iota(v.begin(), v.end(), offset);
    return v;
}

std::vector<float> slice(const std::vector<float>& v, std::size_t from, std::size_t to) {
    return std::vector<float>(v.begin() + static_cast<std::ptrdiff_t>(from), v.begin() + static_cast<std::ptrdiff_t>(to));
}

}  // namespace

TEST(VadManager, ChunksAreNormalisedAndCarryTheirContext) {
    ScriptedDetector detector({0.9f, 0.2f});
    VadManager vad(VadConfig::defaultConfig(), detector.model);
    EXPECT_TRUE(vad.isAvailable());

    EXPECT_TRUE(vad.process(std::span<const float>()).empty());
    EXPECT_TRUE(detector.calls->empty());

    const auto samples = ramp(4097, 1);
    const auto results = vad.process(samples);
    ASSERT_EQ(results.size(), 2u);
    ASSERT_EQ(detector.calls->size(), 2u);
    const auto& first = detector.calls->at(0);
    const auto& second = detector.calls->at(1);
    EXPECT_EQ(slice(first.audio, 0, 64), std::vector<float>(64, 0.0f));
    EXPECT_EQ(slice(first.audio, 64, 4160), slice(samples, 0, 4096));
    EXPECT_EQ(first.hidden, std::vector<float>(128, 0.0f));
    // The second chunk is its one sample repeated, after the first chunk's last 64 samples.
    EXPECT_EQ(slice(second.audio, 0, 64), slice(samples, 4032, 4096));
    EXPECT_EQ(slice(second.audio, 64, 4160), std::vector<float>(4096, 4097.0f));
    EXPECT_EQ(second.hidden, std::vector<float>(128, 1.0f));
    EXPECT_EQ(second.cell, std::vector<float>(128, -1.0f));

    EXPECT_FLOAT_EQ(results[0].probability, 0.9f);
    EXPECT_TRUE(results[0].isVoiceActive);
    EXPECT_FALSE(results[1].isVoiceActive);
    EXPECT_GE(results[1].processingTime, 0.0);
    EXPECT_EQ(results[1].outputState.hiddenState, std::vector<float>(128, 2.0f));
    EXPECT_EQ(results[1].outputState.context, std::vector<float>(64, 4097.0f));

    detector.calls->clear();
    const auto longChunk = ramp(5000);
    const auto result = vad.processChunk(longChunk);
    EXPECT_EQ(slice(detector.calls->at(0).audio, 64, 4160), slice(longChunk, 0, 4096));
    EXPECT_EQ(result.outputState.context, slice(longChunk, 4032, 4096));
    vad.processChunk(longChunk, VadState::initial());
    EXPECT_EQ(detector.calls->at(0).audio, detector.calls->at(1).audio);
    EXPECT_EQ(detector.calls->at(0).hidden, detector.calls->at(1).hidden);

    vad.processChunk({});
    EXPECT_EQ(detector.calls->back().audio, std::vector<float>(4160, 0.0f));
}

TEST(VadManager, ProbabilityAtTheThresholdIsVoice) {
    ScriptedDetector detector({0.5f, std::nextafter(0.5f, 0.0f)});
    VadConfig config;
    config.defaultThreshold = 0.5f;
    VadManager vad(config, detector.model);
    EXPECT_TRUE(vad.processChunk(ramp(4096)).isVoiceActive);
    EXPECT_FALSE(vad.processChunk(ramp(4096)).isVoiceActive);
}

TEST(VadManager, MissingOrShortOutputsFailWithTheDoubledPrefix) {
    struct Case {
        ScriptedDetector::Outputs outputs;
        const char* message;
    };
    ScriptedDetector::Outputs noProbability{"speech", "new_hidden_state", "new_cell_state", 1, 128};
    ScriptedDetector::Outputs emptyProbability{"vad_output", "new_hidden_state", "new_cell_state", 0, 128};
    ScriptedDetector::Outputs noCell{"vad_output", "new_hidden_state", "cell", 1, 128};
    ScriptedDetector::Outputs shortStates{"vad_output", "new_hidden_state", "new_cell_state", 1, 127};
    const Case cases[] = {{noProbability, "No VAD output"},
                          {emptyProbability, "No VAD output"},
                          {noCell, "No new cell state output"},
                          {shortStates, "No new hidden state output"}};
    for (const auto& c : cases) {
        testsupport::CapturingLog log;
        ScriptedDetector detector({0.5f}, c.outputs);
        VadManager vad(VadConfig::defaultConfig(), detector.model);
        auto error = thrownError<VadError>([&] { vad.processChunk(ramp(4096)); });
        EXPECT_EQ(error.kind(), VadError::Kind::modelProcessingFailed);
        EXPECT_EQ(error.description(), std::string("Model processing failed: Model processing failed: ") + c.message);
        EXPECT_TRUE(log.contains(std::string("Model processing failed: Model processing failed: ") + c.message));
    }
    VadManager empty(VadConfig::defaultConfig(), std::shared_ptr<const platform::ml::Model>());
    EXPECT_FALSE(empty.isAvailable());
    EXPECT_EQ(thrownError<VadError>([&] { empty.processChunk(ramp(4096)); }).kind(), VadError::Kind::notInitialized);
}

class VadFromHub : public ::testing::Test {
protected:
    void serve(const diarization::VadProgramOptions& options = {}) {
        for (const char* name : {"HF_TOKEN", "HUGGING_FACE_HUB_TOKEN", "HUGGINGFACEHUB_API_TOKEN"}) environment.unset(name);
        ModelRegistry::setBaseURL(hub.baseURL());
        testsupport::TemporaryDirectory source;
        hub.addFolder("Tessaly/silero-vad-coreml", diarization::writeVadRepository(source.path(), options));
    }

    testsupport::ScopedEnvironment environment;
    testsupport::LoopbackHub hub;
    testsupport::TemporaryDirectory base;
};

TEST_F(VadFromHub, EnergyProgramCarriesStateAndContext) {
    serve();
    testsupport::CapturingLog log;
    VadManager vad(VadConfig::defaultConfig(), base.path());
    EXPECT_TRUE(std::filesystem::exists(base / "Models/silero-vad/silero-vad-unified-256ms-v6.0.0.mlmodelc/coremldata.bin"));
    EXPECT_TRUE(log.contains("VAD model loaded successfully"));
    EXPECT_TRUE(log.contains("VAD system initialized in "));

    // Loud, quiet, loud: the probability follows the energy.
    std::vector<float> samples(3 * 4096, diarization::vadAmplitude(0.95f));
    std::fill(samples.begin() + 4096, samples.begin() + 8192, diarization::vadAmplitude(0.2f));
    for (std::size_t i = 8192 - 64; i < 8192; ++i) samples[i] = static_cast<float>(i - 8000) / 1e5f;
    const auto results = vad.process(samples);
    ASSERT_EQ(results.size(), 3u);
    EXPECT_NEAR(results[0].probability, 0.95f, 1e-4);
    EXPECT_NEAR(results[1].probability, 0.2f, 0.01);
    EXPECT_TRUE(results[0].isVoiceActive);
    EXPECT_FALSE(results[1].isVoiceActive);
    // The hidden state counts chunks; the cell state shows the context the third chunk was given.
    EXPECT_EQ(results[2].outputState.hiddenState, std::vector<float>(128, 3.0f));
    EXPECT_EQ(slice(results[2].outputState.cellState, 0, 64), slice(samples, 8192 - 64, 8192));
    EXPECT_EQ(slice(results[2].outputState.cellState, 64, 128), slice(samples, 8192, 8256));
}

TEST_F(VadFromHub, OutputsAreFoundByNameFragment) {
    serve({"var_VAD_Output_12", "Model_New_Hidden_State_7", "x_new_cell_state_3", true});
    VadManager renamed(VadConfig::defaultConfig(), base.path());
    const auto result = renamed.processChunk(std::vector<float>(4096, diarization::vadAmplitude(0.9f)));
    EXPECT_NEAR(result.probability, 0.9f, 1e-4);
    EXPECT_EQ(result.outputState.hiddenState, std::vector<float>(128, 1.0f));
}

TEST_F(VadFromHub, ModelWithoutCellStateFails) {
    serve({"vad_output", "new_hidden_state", "new_cell_state", false});
    testsupport::CapturingLog log;
    VadManager vad(VadConfig::defaultConfig(), base.path());
    EXPECT_EQ(thrownError<VadError>([&] { vad.processChunk(std::vector<float>(4096)); }).description(),
              "Model processing failed: Model processing failed: No new cell state output");
}

TEST(VadManager, FilesAndBuffersAreConvertedFirst) {
    ScriptedDetector detector({0.9f});
    VadManager vad(VadConfig::defaultConfig(), detector.model);
    testsupport::TemporaryDirectory folder;
    // 16384 samples at 32 kHz become 8192 at 16 kHz: two chunks.
    audiofixtures::writeFile(folder / "a.wav", {audiofixtures::sine(440, 32000, 16384)}, 32000);
    EXPECT_EQ(vad.process(folder / "a.wav").size(), 2u);
    EXPECT_EQ(vad.process(audiofixtures::buffer({audiofixtures::sine(440, 16000, 4097)}, 16000)).size(), 2u);
    EXPECT_ANY_THROW(vad.process(folder / "missing.wav"));
}
