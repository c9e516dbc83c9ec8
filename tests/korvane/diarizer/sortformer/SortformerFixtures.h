#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "korvane/diarizer/sortformer/SortformerConfig.h"
#include "korvane/diarizer/sortformer/SortformerModels.h"
#include "platform/ml/FunctionModel.h"
#include "support/ml/TinyBundle.h"

// A tiny program in the Sortformer model's place (default geometry: "chunk" [1, 112, 128],
// "spkcache" [1, 188, 512], "fifo" [1, 40, 512] and the three int32 [1] lengths).
//
// Each model frame's embedding is the mean of its 8 log-mel rows in the first 128 values and
// zeros after. Every row it predicts for (the valid cache rows and FIFO rows, packed first with
// slice_by_size, then the 14 chunk frames) goes through one classifier:
//   speech = sigmoid(speechSlope × (mean of the 128 values − speechLevel))
//   high   = sigmoid(voice · values + voiceBias)
//   slot 0 = speech × (1 − high)  (the low voice), slot 1 = speech × high, slots 2 and 3 = 0.
// The weights are learnt from separate clips of the two espeak-ng voices, never from a scored
// recording. "chunk_pre_encoder_lengths" is chunk_lengths / 8.
namespace sortformertest {

struct ProgramOptions {
    bool suffixedNames = true;    // "speaker_preds_out" ... or the plain names
    bool halfEmbeddings = false;  // embeddings as fp16 (under "chunk_pre_encoder_embs_out")
};

testsupport::TinyBundle sortformerProgram(const ProgramOptions& options = {});
// The program loaded once per process and options.
std::shared_ptr<platform::ml::Model> loadedProgram(const ProgramOptions& options = {});
korvane::SortformerModels tinyModels(const ProgramOptions& options = {});

// Mean log-mel vector of each model frame of some 16 kHz audio (centred front end).
std::vector<std::vector<float>> modelFrameMeans(const std::vector<float>& samples);

// A model with the default geometry's inputs answering with `respond`, which sees the inputs.
// Outputs are declared optional, every dimension flexible.
using Respond = std::function<platform::ml::DictionaryFeatureProvider(const platform::ml::FeatureProvider&)>;
platform::ml::FeatureDescription outputFeature(const std::string& name, platform::ml::MultiArrayDataType type, std::size_t rank);
std::shared_ptr<platform::ml::FunctionModel> scriptedModel(std::vector<platform::ml::FeatureDescription> outputs, Respond respond);
// The three "_out" outputs as a plausible model gives them: predictions of `value` for every row
// it was shown (valid cache rows, valid FIFO rows, 14 chunk frames), 14 embeddings of `value`,
// chunk length chunk_lengths / 8.
std::vector<platform::ml::FeatureDescription> suffixedOutputs();
platform::ml::DictionaryFeatureProvider constantOutputs(const platform::ml::FeatureProvider& inputs, float value);

// Seconds of a tone at 16 kHz.
std::vector<float> tone(double seconds, float frequency = 220.0f, float amplitude = 0.3f);

}  // namespace sortformertest
