#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "korvane/diarizer/offline/core/OfflineDiarizerConfig.h"
#include "korvane/diarizer/offline/core/OfflineDiarizerModels.h"
#include "platform/ml/FunctionModel.h"
#include "support/ml/TinyBundle.h"

// Tiny stand-ins for the offline model set, with the real feature names.
namespace offlinetests {

// PldaRho: "embedding" [1...32, 256] → "rho" [rows, 128] with rho[k] = e[k] − e[k + 128].
testsupport::TinyBundle pldaRhoBundle();
// What pldaRhoBundle computes for one embedding.
std::vector<double> expectedRho(const std::vector<float>& embedding);
// Writes the four bundles into `folder`.
void writeOfflineBundles(const std::filesystem::path& folder);

// The tiny pipeline's geometry: windows of 1 s at 160 Hz (160 samples) and segmentation frames of
// 16 samples (10 per window, 0.1 s each).
constexpr int tinySampleRate = 160;
constexpr int tinyWindowSamples = 160;
constexpr int tinyFrames = 10;
korvane::OfflineDiarizerConfig tinyConfig(double stepRatio = 0.5);

// Segmentation: "audio" [1...32, 1, 160] → "log_probs" [n, 10, 7], logits of the powerset classes
// chosen by each frame's mean m: m = 0 → class 0 (nobody), m > 0 → class 1 (speaker 0),
// m < 0 → class 2 (speaker 1), m = 2 → class 4 (speakers 0 and 1). A +1 or −1 offset stands for
// two voices and silence for none.
testsupport::TinyBundle segmentationBundle();
// FBank: "audio" [1...32, 160] → "fbank_features" [n, 10, 16], the samples frame by frame.
testsupport::TinyBundle fbankBundle();
// Embedding: "fbank_features" [1, 10, 16] and "weights" [1, weightFrames] → "embedding" [1, 256]:
// the weights, then the 10 frame means, then zeros.
testsupport::TinyBundle embeddingBundle(int weightFrames = tinyFrames);
// The three tiny bundles above and the PLDA programs, loaded from `folder`, with a flat psi:
// a whole pipeline that runs in microseconds.
korvane::OfflineDiarizerModels tinyModels(const std::filesystem::path& folder);
// 1, 2, 3, …: every sample tells where it came from.
std::vector<float> ramp(std::size_t count);
// Samples holding `value` from `from` up to `to`, zeros elsewhere.
std::vector<float> offsets(std::size_t count, const std::vector<std::tuple<std::size_t, std::size_t, float>>& runs);

// A model whose outputs a test scripts: the named inputs with their constraints, and outputs of the
// given types, all optional so the script may leave any out.
using Script = std::function<std::map<std::string, platform::ml::FeatureValue>(const platform::ml::FeatureProvider& input)>;
std::shared_ptr<platform::ml::FunctionModel> scriptedModel(
    const std::vector<std::pair<std::string, platform::ml::MultiArrayConstraint>>& inputs,
    const std::vector<std::pair<std::string, platform::ml::FeatureType>>& outputs, Script script);
// A float32 constraint of this shape (nothing for a flexible dimension) and per-dimension ranges.
platform::ml::MultiArrayConstraint constraint(std::vector<std::optional<std::size_t>> shape,
                                              std::vector<platform::ml::ShapeRange> ranges = {});

// Standard base64 with padding.
std::string base64(const std::string& bytes);
// The bytes of little-endian 32-bit floats.
std::string floatBytes(const std::vector<float>& values);
// A parameters file holding these psi values.
std::string pldaParametersJson(const std::vector<float>& psi);

// Embedding i of a batch; its rho differs from every other's.
std::vector<float> embedding(int i);
std::vector<std::vector<float>> embeddings(int count);

}  // namespace offlinetests
