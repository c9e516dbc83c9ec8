#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "support/ml/TinyBundle.h"

// Seven tiny Kokoro stage programs whose audio can be worked out by hand, and the files that go
// with them. Each token id's duration comes from a table; the alignment expands tokens to frames
// with range_1d, comparisons and matmul; every frame of a token gives three samples, with
// F0 = id + styleS[0] and mask the attention mask's value:
//   [id, F0 · styleTimbre[0], (F0 + styleTimbre[1]) + mask + mask + styleTimbre[2] + F0]
// Intermediate outputs are half precision, rounded where the stages hand them over.
namespace testsupport::kokoro {

inline constexpr std::size_t samplesPerFrame = 3;

enum class StageVariant {
    standard,
    // The prosody stage returns "F0" but no "N".
    missingOutput,
    // The predicted durations and the prosody outputs are float64.
    float64Outputs,
};

struct StagePrograms {
    // Duration per token id, multiplied by the speed; an id past the table's end makes the
    // duration stage fail.
    std::vector<float> durations;
    StageVariant variant = StageVariant::standard;
};

// One stage's bundle, named as the store expects ("KokoroAlbert", ...).
TinyBundle albertBundle();
TinyBundle postAlbertBundle(const StagePrograms& programs);
TinyBundle alignmentBundle();
TinyBundle prosodyBundle(StageVariant variant = StageVariant::standard);
TinyBundle noiseBundle();
TinyBundle vocoderBundle();
TinyBundle tailBundle();

// Writes the seven ".mlmodelc" bundles into `folder`.
void writeStageBundles(const std::filesystem::path& folder, const StagePrograms& programs);

// The samples the programs give for these token ids, frame counts per id and styles.
std::vector<float> expectedAudio(const std::vector<std::int32_t>& ids, const std::vector<std::int32_t>& frames,
                                 const std::vector<float>& styleS, const std::vector<float>& styleTimbre);

// A voice file whose row r, column c holds r + c / 256.
std::string voicePackBytes();
// "vocab.json" text of the pairs, in order.
std::string vocabJson(const std::vector<std::pair<std::string, std::int32_t>>& entries);

// A complete variant folder: bundles, "vocab.json" (a to e as 1 to 5) and the default voice
// "af_heart.bin" (or "voices/zf_001.bin" when `voicesSubdir`).
void writeVariantFolder(const std::filesystem::path& folder, const StagePrograms& programs, bool voicesSubdir = false);

}  // namespace testsupport::kokoro
