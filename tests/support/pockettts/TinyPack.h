#pragma once

#include <cstddef>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "korvane/tts/pockettts/PocketTtsLanguage.h"
#include "korvane/tts/pockettts/PocketTtsPrecision.h"
#include "korvane/tts/pockettts/pipeline/PocketTtsLayerKeys.h"
#include "support/ml/TinyBundle.h"
#include "support/pockettts/ConstantsPack.h"

// A tiny PocketTTS language pack: the four step models as interpreter bundles whose inputs and
// outputs have the real names, shapes and types (the caches are the full [2, 1, 512, 16, 64])
// and whose insides are a few ops with closed-form results, plus constants_bin with the Mimi
// initial-state files.
//
//   TinyPack pack;                                  // "english": 6 layers
//   pack.eosPosition = 8;
//   writeTinyPack(folder / "v2" / "english", pack);
//   hub.addFolder("Tessaly/pocket-tts-coreml", folder);  // serves "v2/english/..."
//
// What the models compute:
// - cond_step: every cache passes through; every position comes back plus 1.
// - flowlm_step: x = the sequence with its NaN values replaced by bos_emb's; transformer output
//   [1, 1, 1024] element k = x[k mod 32]; EOS logit = position0 − eosPosition − 3.5, so the logit
//   first exceeds −4 on the step that receives layer-0 position eosPosition. Caches pass
//   through, positions come back plus 1.
// - flow_decoder: velocity = transformer_out[0, 0..<32] + 2t, so 8 Euler steps from noise n
//   end at n + transformer_out[0..<32] + 1.125 (exact for values with few fraction bits).
// - mimi_decoder: states attn0_offset [1], attn1_offset [1], conv0_prev [1, 32, 2] and
//   res0_conv0_first [1, 4]. Sample k of a frame is latent[k mod 32] + conv0_prev[0, k mod 32, 0]
//   + attn0_offset. Next values: attn0_offset + attn1_offset (output "var_7"), attn1_offset
//   unchanged ("var_20"), conv0_prev shifted left with the latent as its last column
//   ("var_113"); res0_conv0_first passes through under its own name. So with the default
//   initial state frame n adds 10 + n, and its conv0_prev term is (c·2 + n) / 4 for n < 2 and
//   the latent of frame n − 2 after that.
namespace testsupport::pockettts {

// The step models' state outputs of layer i, in generated-name style.
std::string cacheOutputName(std::size_t layer);     // "new_cache_<2i + 1>_update"
std::string positionOutputName(std::size_t layer);  // "var_<100 + 7i>"
inline const std::string transformerOutputName = "transformer_out";
inline const std::string eosOutputName = "eos_logit";
inline const std::string velocityOutputName = "velocity";
inline const std::string audioOutputName = "audio";

// The keys that discovery finds on the tiny step models.
korvane::PocketTtsLayerKeys tinyLayerKeys(std::size_t layers, korvane::PocketTtsLayerKeys::ModelKind kind);

struct StepModelOptions {
    std::size_t layers = 6;
    // Layer-0 position at which flowlm_step's EOS logit rises above −4.
    float eosPosition = 100000;
    // Outputs left out of the model (variants with missing outputs); their inputs stay.
    std::set<std::string> omittedOutputs;
};

TinyBundle condStepBundle(const StepModelOptions& options = {});
// Named "flowlm_step" or, for int8, "flowlm_stepv2".
TinyBundle flowLmStepBundle(const StepModelOptions& options = {},
                            korvane::PocketTtsPrecision precision = korvane::PocketTtsPrecision::fp16);
TinyBundle flowDecoderBundle();

struct MimiModelOptions {
    bool halfAudio = false;  // the audio output as fp16
    std::set<std::string> omittedOutputs;
};
TinyBundle mimiDecoderBundle(const MimiModelOptions& options = {});

// The voice encoder: "audio" [1, 1, 240000] to "conditioning" [1, 125, 1024], where frame f
// holds the mean of samples 1920·f ..< 1920·(f + 1) times encoderRowValue(d), as fp32 or fp16.
TinyBundle mimiEncoderBundle(bool halfOutput = false);
// (d mod 8 + 1) / 8: exact in halves, and so is its product with a mean of halves.
float encoderRowValue(std::size_t d);

// attn0_offset 10, attn1_offset 1, conv0_prev[0, c, j] = (c·2 + j) / 4; res0_conv0_first has
// no file.
std::map<std::string, std::vector<float>> defaultMimiInitialState();

struct TinyPack {
    korvane::PocketTtsLanguage language = korvane::PocketTtsLanguage::english;  // its layer count
    korvane::PocketTtsPrecision precision = korvane::PocketTtsPrecision::fp16;
    float eosPosition = 100000;
    bool halfAudio = false;
    ConstantsPack constants = smallConstantsPack();
    // Written to constants_bin/mimi_init_state/<name>.bin as raw bytes.
    std::map<std::string, std::string> mimiInitialState;  // filled from defaultMimiInitialState()

    TinyPack();
};

// Writes the four ".mlmodelc" bundles and constants_bin into the pack folder; returns it.
std::filesystem::path writeTinyPack(const std::filesystem::path& packFolder, const TinyPack& pack);

}  // namespace testsupport::pockettts
