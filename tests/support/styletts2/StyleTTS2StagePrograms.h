#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "support/ml/TinyBundle.h"

// Eight tiny StyleTTS2 stage programs (and the BERT and sampler bucket variants) with the inputs
// the synthesizer feeds them, whose outputs can be worked out by hand. Several outputs are named
// so that their names sort in the order the synthesizer takes them. N tokens, P the padded
// length (57 for the default models, else the bucket), F mel frames, T aligned frames; s0 and
// r0 are the first elements of the prosodic style "s" and the acoustic style "ref":
//   text_encoder       "text_features" [1, 2, N]: (id, id + 0.5 + text_mask)
//   bert (P fixed)     "bert_dur" [1, P, 2]: (id, attention mask); "d_en" [1, 2, P]: its transpose
//   ref_encoder        "ref_s" [1, 256]: mean of the mel + i / 256
//   sampler (P fixed)  "style_pred" [1, 256]: features + noise_init + the sum of the four
//                      noises_aux rows + mean of the embedding
//   duration_predictor "d" [1, N, 2]: d_en transposed + s0; "logits" [1, N, 8]: 100 · (id − j − 0.5),
//                      so a token's duration is its id clamped to 1...8
//   fused_f0n_har      "f0_curve" [1, T]: en channel 0 + s0; "n_curve" [1, T]: en channel 1;
//                      "source_har" [1, 1, T]: f0_curve + n_curve
//   decoder_pre        "x_pre" [1, 512, 2T]: every channel (asr channel 0, f0_pred + n_pred) + r0
//   decoder_upsample   "audio" [1, 8T]: channels 0 to 3 of x_pre interleaved per frame, + r0 +
//                      the mean of har_source
namespace testsupport::styletts2 {

inline constexpr int durationClasses = 8;

TinyBundle textEncoderBundle();
// The default model for `padded` 57, else the bucket variant of that length.
TinyBundle bertBundle(std::int64_t padded = 57);
TinyBundle refEncoderBundle();
TinyBundle samplerBundle(std::int64_t padded = 57);
TinyBundle durationPredictorBundle();
TinyBundle fusedF0nHarSourceBundle();
TinyBundle decoderPreBundle();
TinyBundle decoderUpsampleBundle();

// The eight default ".mlmodelc" bundles in `folder`.
void writeDefaultBundles(const std::filesystem::path& folder);
// The two bucket bundles of length t in `folder`.
void writeBucketBundles(const std::filesystem::path& folder, std::int64_t t);
// The hub repository's layout: the default bundles under "iteration_3/compiled", the six bucket
// bundles at the top.
void writeRepository(const std::filesystem::path& folder);

}  // namespace testsupport::styletts2
