#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <vector>

#include "korvane/ModelNames.h"
#include "korvane/tts/pockettts/assets/PocketTtsConstantsLoader.h"
#include "korvane/tts/pockettts/pipeline/PocketTtsLayerKeys.h"
#include "korvane/tts/pockettts/pipeline/PocketTtsMimiKeys.h"
#include "korvane/tts/pockettts/pipeline/PocketTtsSynthesizer+Flow.h"
#include "korvane/tts/pockettts/pipeline/PocketTtsSynthesizer+KVCache.h"
#include "korvane/tts/pockettts/pipeline/PocketTtsSynthesizer+Mimi.h"
#include "platform/ml/Model.h"
#include "support/TemporaryDirectory.h"
#include "support/ml/TinyBundle.h"
#include "support/pockettts/TinyPack.h"

namespace {

namespace fs = std::filesystem;
namespace ml = platform::ml;
namespace Synth = korvane::PocketTtsSynthesizer;
namespace names = korvane::ModelNames::PocketTTS;
using korvane::PocketTtsLayerKeys;
using korvane::PocketTtsMimiKeys;
using Kind = PocketTtsLayerKeys::ModelKind;
using namespace testsupport::pockettts;

// One frame as the synthesis loop makes it, through a written pack: the documented closed forms
// hold end to end.
TEST(PocketTtsTinyPack, OneFrameThroughTheWrittenPack) {
    testsupport::TemporaryDirectory folder;
    TinyPack pack;
    pack.eosPosition = 3;
    const fs::path packFolder = writeTinyPack(folder.path() / "v2" / "english", pack);
    const auto load = [&](std::string_view file) { return ml::Model::load(packFolder / file); };
    const auto cond = load(names::condStepFile), flowlm = load(names::flowlmStepFile()), decoder = load(names::flowDecoderFile),
               mimi = load(names::mimiDecoderFile);
    const auto constants = korvane::PocketTtsConstantsLoader::load(packFolder);
    const auto voice = korvane::PocketTtsConstantsLoader::loadVoice("alba", packFolder);
    const auto condKeys = PocketTtsLayerKeys::discover(*cond, Kind::cond, 6, "cond_step");
    const auto flowKeys = PocketTtsLayerKeys::discover(*flowlm, Kind::flowlm, 6, "flowlm_step");
    const auto mimiKeys = PocketTtsMimiKeys::discover(*mimi);

    // The voice snapshot ends at position 2; one text token makes 3, where EOS is signalled.
    const std::vector<float> token(constants.textEmbedTable.begin(), constants.textEmbedTable.begin() + 1024);
    auto cache = Synth::prefillKVCache(voice, {token}, constants.bosBeforeVoice, *cond, condKeys);
    EXPECT_EQ(Synth::kvCachePosition(cache), 3);
    const auto sequence = testsupport::makeArray({1, 1, 32}, std::vector<double>(32, NAN));
    const auto bos = testsupport::makeArray({32}, {constants.bosEmbedding.begin(), constants.bosEmbedding.end()});
    const auto step = Synth::runFlowLMStep(sequence, bos, cache, *flowlm, flowKeys);
    EXPECT_EQ(step.eosLogit, -3.5f);

    korvane::SeededRNG rng(1);
    const auto latent = Synth::flowDecode(step.transformerOut, 8, 0.0f, *decoder, rng);
    for (std::size_t i = 0; i < 32; ++i) EXPECT_EQ(latent[i], constants.bosEmbedding[i] + 1.125f) << i;

    auto state = Synth::loadMimiInitialState(packFolder, mimiKeys);
    const auto samples = Synth::runMimiDecoder(latent, state, *mimi, mimiKeys);
    ASSERT_EQ(samples.size(), 1920u);
    for (std::size_t k = 0; k < samples.size(); ++k) ASSERT_EQ(samples[k], latent[k % 32] + static_cast<float>(k % 32) / 2 + 10) << k;
}

TEST(PocketTtsTinyPack, TwentyFourLayerPackOfTheOtherPrecision) {
    testsupport::TemporaryDirectory folder;
    TinyPack pack;
    pack.language = korvane::PocketTtsLanguage::french24L;
    pack.precision = korvane::PocketTtsPrecision::int8;
    const fs::path packFolder = writeTinyPack(folder.path(), pack);
    EXPECT_FALSE(fs::exists(packFolder / names::flowlmStepFile()));
    const auto flowlm = ml::Model::load(packFolder / names::flowlmStepFile(korvane::PocketTtsPrecision::int8));
    const auto cond = ml::Model::load(packFolder / names::condStepFile);
    EXPECT_EQ(PocketTtsLayerKeys::discover(*flowlm, Kind::flowlm, 24, "flowlm_step"), tinyLayerKeys(24, Kind::flowlm));
    EXPECT_EQ(PocketTtsLayerKeys::discover(*cond, Kind::cond, 24, "cond_step"), tinyLayerKeys(24, Kind::cond));
}

}  // namespace
