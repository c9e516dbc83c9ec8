#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>

#include "platform/ml/MultiArray.h"

namespace platform::ml {
class FeatureProvider;
class Model;
}  // namespace platform::ml

namespace korvane {
class AppLogger;
}

// What the English and the multilingual grapheme-to-phoneme models share: where their files lie,
// the CI switch, their input rows and the greedy reading of a decoder step.
namespace korvane::G2PDecoding {

// "<synthesis cache>/Models/kokoro"; creates the cache folder when it is missing.
std::filesystem::path modelsFolder();
// Whether the environment holds "CI", whatever its value; read at every call.
bool runningInCI();
// Whether anything is at the path.
bool exists(const std::filesystem::path& path);

// A new [1, n] int32 array of the values.
platform::ml::MultiArray int32Row(std::span<const std::int32_t> values);

// The named multi-array output of one prediction; nothing when the prediction throws (its error
// is logged at debug level and dropped) or the output is missing or not an array.
std::optional<platform::ml::MultiArray> predictOutput(const platform::ml::Model& model, const platform::ml::FeatureProvider& input,
                                                      const std::string& output, const AppLogger& logger);

// The arg-max of logits[0, row, 0 ..< V] of logits shaped [1, n, V], read through the array's
// strides as 32-bit floats: the first maximum wins, NaN is never chosen, and without any choice
// the token is 0. Nothing when the array is not of that shape (no dimensions among others) or
// the index does not fit 32 bits.
std::optional<std::int32_t> greedyToken(const platform::ml::MultiArray& logits, std::size_t row);

}  // namespace korvane::G2PDecoding
