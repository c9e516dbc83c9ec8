#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "korvane/diarizer/lseend/LSEENDMetadata.h"
#include "korvane/diarizer/lseend/LSEENDModel.h"
#include "support/ml/TinyBundle.h"

// A tiny program in the LS-EEND step model's place. Geometry: 16 kHz, hop 160, window 400
// (nFFT 512), 24 mel bands, subsampling 10, chunk 10 output frames of 0.1 s, context 7, 24 units
// in 2 heads, one encoder and one decoder layer, convolution kernel 3, 3 speaker columns and 2
// decoder slots; convDelay as chosen (3 or 25).
//
// Per output frame r of a step, the mean of the 10 window frames centred on window frame
// 7 + 10 r is an embedding of 24 units. The embeddings pass through cnn_window (the last
// 2 × convDelay of them), so output frame r describes the embedding convDelay frames back, as the
// real model lags. Each goes through one classifier:
//   speech = sigmoid(slope × (mean of the 24 values − level)), high = sigmoid(voice · values + bias)
//   column 0 = speech × (1 − high) (the low voice), column 1 = speech × high,
//   column 2 = min(0.01 × enc_scale, 0.45): the count of steps the state went through.
// The state outputs count too: enc_scale, enc_kv, enc_conv_cache and dec_kv each gain 1 per step,
// dec_scale gains the step's mask sum. The classifier is learnt from separate clips of the two
// espeak-ng voices, never from a scored recording.
namespace lseendtest {

korvane::LSEENDMetadata metadata(int convDelay = 3);
std::string metadataJSON(int convDelay = 3);

testsupport::TinyBundle stepProgram(int convDelay = 3, const std::string& name = "ls_eend_dih3_100ms");
// The program loaded once per process and delay.
std::shared_ptr<korvane::LSEENDModel> tinyModel(int convDelay = 3);

// Seconds of a tone at 16 kHz.
std::vector<float> tone(double seconds, float frequency = 220.0f, float amplitude = 0.3f);

// Every value of an array in logical order.
std::vector<float> values(const platform::ml::MultiArray& array);

}  // namespace lseendtest
