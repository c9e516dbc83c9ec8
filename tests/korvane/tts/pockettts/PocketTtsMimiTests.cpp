#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "korvane/tts/pockettts/PocketTTSError.h"
#include "korvane/tts/pockettts/pipeline/PocketTtsMimiKeys.h"
#include "korvane/tts/pockettts/pipeline/PocketTtsSynthesizer+Mimi.h"
#include "support/CapturingLog.h"
#include "support/TemporaryDirectory.h"
#include "support/ThrownError.h"
#include "support/pockettts/StepStubs.h"
#include "support/pockettts/TinyPack.h"
#include "support/pockettts/VoiceFiles.h"

namespace {

namespace fs = std::filesystem;
namespace ml = platform::ml;
namespace Synth = korvane::PocketTtsSynthesizer;
using korvane::PocketTTSError;
using korvane::PocketTtsMimiKeys;
using Synth::Latent;
using testsupport::thrownError;
using namespace testsupport::pockettts;

std::string failure(const std::function<void()>& call) {
    return thrownError<PocketTTSError>(call).detail();
}

std::vector<float> floats(const ml::MultiArray& array) {
    const auto values = testsupport::elements(array);
    return {values.begin(), values.end()};
}

class PocketTtsMimi : public testing::Test {
protected:
    fs::path stateFolder() const { return folder.path() / "constants_bin" / "mimi_init_state"; }

    testsupport::TemporaryDirectory folder;
    testsupport::CapturingLog log;
};

TEST_F(PocketTtsMimi, InitialStateTakesOnlyFilesOfTheExactSize) {
    PocketTtsMimiKeys keys;
    keys.stateShapes = {{"attn0_offset", {1}}, {"conv0_prev", {1, 4, 2}}, {"short", {4}}, {"long", {4}},
                        {"no_file", {2}},      {"empty", {1, 0, 3}},      {"a/b", {1}}};

    // No state folder at all: zeros, and nothing to say but that one name is not a file name.
    auto state = Synth::loadMimiInitialState(folder.path(), keys);
    ASSERT_EQ(state.tensors.size(), keys.stateShapes.size());
    for (const auto& [name, shape] : keys.stateShapes) {
        const auto& tensor = state.tensors.at(name);
        EXPECT_EQ(tensor.shape(), shape) << name;
        EXPECT_EQ(tensor.dataType(), ml::MultiArrayDataType::float32) << name;
        for (const double value : testsupport::elements(tensor)) EXPECT_EQ(value, 0) << name;
    }
    const std::string notAFile = "Ignoring Mimi initial state for input 'a/b': not a file name";
    EXPECT_EQ(log.messages(), std::vector<std::string>{notAFile});
    log.clear();

    const std::vector<float> prev{1, 2, 3, 4, 5, 6, 7, 8};
    folder.write(stateFolder() / "attn0_offset.bin", floatBytes({10}));
    folder.write(stateFolder() / "conv0_prev.bin", floatBytes(prev));
    folder.write(stateFolder() / "short.bin", floatBytes({1, 2, 3, 4}).substr(1));
    folder.write(stateFolder() / "long.bin", floatBytes({1, 2, 3, 4}) + "x");
    fs::create_directories(stateFolder() / "empty.bin");  // a zero-sized state reads no file
    folder.write(stateFolder() / "a" / "b.bin", floatBytes({3}));
    state = Synth::loadMimiInitialState(folder.path(), keys);
    EXPECT_EQ(floats(state.tensors.at("attn0_offset")), std::vector<float>{10});
    EXPECT_EQ(floats(state.tensors.at("conv0_prev")), prev);
    EXPECT_EQ(floats(state.tensors.at("short")), std::vector<float>(4, 0));
    EXPECT_EQ(floats(state.tensors.at("long")), std::vector<float>(4, 0));
    EXPECT_EQ(state.tensors.at("empty").count(), 0u);
    EXPECT_EQ(floats(state.tensors.at("a/b")), std::vector<float>{0});
    EXPECT_EQ(log.messages(), (std::vector<std::string>{"Ignoring Mimi initial state short.bin: 15 bytes, expected 16",
                                                        "Ignoring Mimi initial state long.bin: 17 bytes, expected 16", notAFile}));
    for (const auto& entry : log.entries()) EXPECT_EQ(entry.type, platform::log::OsLogType::error);
    EXPECT_EQ(log.stderrLines().size(), 3u);

    // A file that exists but cannot be read fails the load.
    fs::create_directories(stateFolder() / "no_file.bin");
    EXPECT_THROW(Synth::loadMimiInitialState(folder.path(), keys), fs::filesystem_error);
}

// Sample k of frame n: latent[k mod 32] + conv0_prev[0, k mod 32, 0] + attn0_offset.
std::vector<float> expectedFrame(const std::vector<Latent>& latents, std::size_t n) {
    std::vector<float> samples(1920);
    for (std::size_t k = 0; k < samples.size(); ++k) {
        const std::size_t c = k % 32;
        const float oldest = n < 2 ? static_cast<float>(c * 2 + n) / 4 : latents[n - 2][c];
        samples[k] = latents[n][c] + oldest + static_cast<float>(10 + n);
    }
    return samples;
}

TEST_F(PocketTtsMimi, DecodesFramesAndCarriesTheStateThroughTheTinyModels) {
    std::vector<Latent> latents(4);
    for (std::size_t n = 0; n < latents.size(); ++n)
        for (std::size_t i = 0; i < 32; ++i) latents[n][i] = static_cast<float>(n) - static_cast<float>(i) / 8;

    for (const bool halfAudio : {false, true}) {
        TinyPack pack;
        pack.halfAudio = halfAudio;
        const fs::path packFolder = writeTinyPack(folder.path() / (halfAudio ? "half" : "full"), pack);
        const auto model = ml::Model::load(packFolder / "mimi_decoder.mlmodelc");
        EXPECT_EQ(model->description().output("audio")->multiArrayConstraint->dataType,
                  halfAudio ? ml::MultiArrayDataType::float16 : ml::MultiArrayDataType::float32);
        const auto keys = PocketTtsMimiKeys::discover(*model);
        auto state = Synth::loadMimiInitialState(packFolder, keys);
        for (std::size_t n = 0; n < latents.size(); ++n) {
            const auto samples = Synth::runMimiDecoder(latents[n], state, *model, keys);
            EXPECT_EQ(samples, expectedFrame(latents, n)) << "frame " << n << (halfAudio ? " (half)" : "");
        }
        EXPECT_EQ(floats(state.tensors.at("attn0_offset")), std::vector<float>{14});
        EXPECT_EQ(floats(state.tensors.at("attn1_offset")), std::vector<float>{1});
        EXPECT_EQ(floats(state.tensors.at("res0_conv0_first")), std::vector<float>(4, 0));
    }
}

TEST_F(PocketTtsMimi, FailuresLeaveTheStateOfLaterPairsAlone) {
    const Latent latent{};
    const struct {
        std::string omitted;
        std::string message;
        std::size_t replaced;  // pairs replaced before the failure
    } cases[] = {
        {audioOutputName, "Missing Mimi audio output", 0},
        {"var_113", "Missing Mimi state output: var_113 (for conv0_prev)", 2},
    };
    for (const auto& c : cases) {
        const auto model = mimiDecoderBundle({false, {c.omitted}}).load(folder.path() / c.omitted);
        const auto keys = PocketTtsMimiKeys::discover(*mimiDecoderBundle().load(folder.path() / "complete"));
        auto state = Synth::loadMimiInitialState(folder.path(), keys);
        const auto before = state;
        EXPECT_EQ(failure([&] { Synth::runMimiDecoder(latent, state, *model, keys); }), c.message);
        for (std::size_t i = 0; i < keys.stateMapping.size(); ++i) {
            const auto& input = keys.stateMapping[i].input;
            EXPECT_EQ(state.tensors.at(input).isSameObject(before.tensors.at(input)), i >= c.replaced) << c.message << " " << input;
        }
    }

    // A state without a tensor for a paired input fails before the model runs.
    const auto model = mimiDecoderBundle().load(folder.path() / "complete");
    const auto keys = PocketTtsMimiKeys::discover(*model);
    auto state = Synth::loadMimiInitialState(folder.path(), keys);
    state.tensors.erase("conv0_prev");
    const auto offset = state.tensors.at("attn0_offset");
    EXPECT_EQ(failure([&] { Synth::runMimiDecoder(latent, state, *model, keys); }), "Mimi state missing tensor 'conv0_prev'");
    EXPECT_TRUE(state.tensors.at("attn0_offset").isSameObject(offset));
}

TEST_F(PocketTtsMimi, RefusesAudioThatIsShortOrNotFloat) {
    ml::ModelDescription description;
    description.inputs = {arrayFeature("latent", {1, 32})};
    description.outputs = {arrayFeature("audio", {1, 1, 1920})};
    const PocketTtsMimiKeys keys{"audio", {}, {}};
    const struct {
        ml::MultiArray audio;
        std::string message;
    } cases[] = {
        {ml::MultiArray({1, 1, 100}, ml::MultiArrayDataType::float32),
         "Mimi audio output 'audio' holds 100 float32 values, expected at least 1920 floats"},
        {ml::MultiArray({1, 1, 1920}, ml::MultiArrayDataType::int32),
         "Mimi audio output 'audio' holds 1920 int32 values, expected at least 1920 floats"},
    };
    for (const auto& c : cases) {
        const StubModel stub(description, [&](const Arrays&, std::size_t) { return Arrays{{"audio", c.audio}}; });
        Synth::MimiState state;
        EXPECT_EQ(failure([&] { Synth::runMimiDecoder(Latent{}, state, stub.model(), keys); }), c.message);
    }
    // Longer audio gives its first 1920 values.
    std::vector<double> long_(2000);
    for (std::size_t i = 0; i < long_.size(); ++i) long_[i] = static_cast<double>(i);
    const StubModel stub(description, [&](const Arrays&, std::size_t) {
        return Arrays{{"audio", testsupport::makeArray({1, 1, 2000}, long_)}};
    });
    Synth::MimiState state;
    const auto samples = Synth::runMimiDecoder(Latent{}, state, stub.model(), keys);
    EXPECT_EQ(samples.size(), 1920u);
    EXPECT_EQ(samples.back(), 1919.0f);
}

}  // namespace
