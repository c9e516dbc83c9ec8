#pragma once

#include <filesystem>
#include <string>

#include "support/ml/TinyBundle.h"

// Tiny programs standing in for the voice activity, speaker segmentation and speaker embedding
// models, and helpers that lay them out as the hub's repositories hold them.
namespace testsupport::diarization {

// Voice activity: inputs "audio_input" [1, 4160] (64 context samples, then the chunk),
// "hidden_state" and "cell_state" [1, 128].
//   vad_output [1, 1]         = e / (e + 1e-4), e the mean square of the 4096 chunk samples
//                               (a constant chunk of amplitude a gives a² / (a² + 1e-4))
//   new_hidden_state [1, 128] = hidden_state + 1 (counts the chunks a state went through)
//   new_cell_state [1, 128]   = audio_input[0 ..< 128]: the 64 context samples, then the chunk's first 64
struct VadProgramOptions {
    // Output names, for models whose outputs carry prefixes and suffixes.
    std::string probabilityName = "vad_output";
    std::string hiddenName = "new_hidden_state";
    std::string cellName = "new_cell_state";
    bool includeCell = true;
};
TinyBundle vadProgram(const VadProgramOptions& options = {});
// Probability the program gives a constant chunk of this amplitude.
float vadProbability(float amplitude);
// The amplitude whose constant chunk the program scores about `probability` (0 < p < 1).
float vadAmplitude(float probability);

// Shared framing of the two diarization programs: 589 frames, frame f covering samples
// [270 f, 270 f + 1080) of the 160000-sample window (0.016875 s apart, as the real model).
// Per frame:
//   energy     = mean square of the frame
//   periodicity = highest normalised autocorrelation over the lags 48, 52, ..., 96 samples
//                (periods of 167 to 333 Hz): high for the high voice, low for the low one.
inline constexpr std::size_t frames = 589;
inline constexpr std::size_t frameStep = 270;
inline constexpr float speechEnergy = 1e-4f;  // mean square above which a frame is speech
inline constexpr float periodicitySplit = 0.45f;

// Segmentation: "audio" [1, 1, 160000] to "segments" [1, 589, 7] powerset scores:
// class 0 = 1 − speech, class 1 (speaker 0, low voice) = speech × (1 − high), class 2
// (speaker 1, high voice) = speech × high, classes 3 to 6 = −1, where speech and high are steep
// sigmoids of the energy and periodicity around the values above.
TinyBundle segmentationProgram();

// Embedding: "waveform" [3, 160000] and "mask" [3, 589] to "embedding" [1, 256]: with p the
// mask-weighted mean periodicity of row 0 and h = sigmoid(40 (p − 0.45)), 128 values of 1 − h
// then 128 of h. The two voices come out about 1 apart in cosine distance.
TinyBundle embeddingProgram();

// The offline pipeline's filter bank and embedding stand-ins (its segmentation is the program
// above). FBank: "audio" [1, 160000] to "fbank_features" [1, 589, 2], the energy and periodicity
// of each frame. Embedding: "fbank_features" [1, 589, 2] and "weights" [1, 589] to "embedding"
// [1, 256], built from the weighted mean periodicity as the embedding program above does.
TinyBundle offlineFbankProgram();
TinyBundle offlineEmbeddingProgram();

// The hub's voice-activity repository ("silero-vad-unified-256ms-v6.0.0.mlmodelc") and
// diarizer repository (segmentation and embedding bundles) written into `folder`.
std::filesystem::path writeVadRepository(const std::filesystem::path& folder, const VadProgramOptions& options = {});
std::filesystem::path writeDiarizerRepository(const std::filesystem::path& folder);

}  // namespace testsupport::diarization
