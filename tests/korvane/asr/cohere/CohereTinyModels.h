#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "korvane/asr/cohere/CoherePipeline.h"
#include "platform/ml/FunctionModel.h"

// Tiny Cohere models whose behaviour is set by the length of the audio, so whole transcriptions
// run through the interpreter with known outcomes.
//
// The encoder pools band 0 of the 3500 mel frames eight at a time into 438 frames and puts
// "feature_length" beside each: "hidden_states" is [1, 438, 2]. The decoder writes a row into
// every cache at "position_id" (marker 1 and the fed token on the keys, twice that on the
// values) and counts the marked rows of k_cache_0: so the count grows only when the returned
// caches are fed back and the positions advance. Step count − 1 of script row
// ⌊feature_length / 100⌋ (the window's length in whole seconds, at most 35) is the token it
// scores 2; the alternate row's token scores 1 and the other 62 of the 64 logits 0. When the
// self-attention mask's zeros or the value caches disagree with the count it answers
// `faultToken` instead.
namespace coheretest {

inline constexpr int logitCount = 64;
inline constexpr int faultToken = 63;

// Rows by whole seconds: the tokens the decoder gives from step 9 (the first after the prompt)
// on. Steps 0...8 and every step after a row's tokens answer the end token.
struct Script {
    std::map<int, std::vector<int>> primary;
    std::map<int, std::vector<int>> alternate;
};

enum class CacheType { fp16, fp32 };

// "cohere_encoder.mlmodelc" into `folder`.
void writeEncoder(const std::filesystem::path& folder);
// The variant's decoder bundle into `folder`.
void writeDecoder(const std::filesystem::path& folder, const Script& script, korvane::CoherePipeline::DecoderVariant variant,
                  CacheType cache);
// "vocab.json" from id → piece (pieces without quotes or backslashes).
void writeVocabulary(const std::filesystem::path& folder, const std::map<int, std::string>& pieces);

// Audio of whole seconds (the script row) plus `extra` samples, quiet noise.
std::vector<float> audioOfSeconds(int seconds, int extra = 0);

// A model with `inner`'s inputs whose outputs `edit` may change or drop (they are all optional
// and unchecked); every input set is kept in `calls`.
struct RecordingModel {
    std::shared_ptr<platform::ml::FunctionModel> model;
    std::shared_ptr<std::vector<platform::ml::DictionaryFeatureProvider>> calls;
};
RecordingModel recording(std::shared_ptr<const platform::ml::Model> inner,
                         std::function<void(platform::ml::DictionaryFeatureProvider& output, std::size_t call)> edit = {});

}  // namespace coheretest
