#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

// A Nemotron model set small enough to follow by hand, written by the tests.
//
// Geometry ("metadata.json"): 5 mel bins, chunks of 4 mel frames (640 samples, "40ms"), an encoder
// input of 5 frames of which the first 2 are the previous chunk's context, tokens 0...3 and the
// blank 4, a one-layer prediction network of width 3, caches [1, 2, 3] and [1, 3, 2].
//
// The preprocessor makes mel frame j, bin b from sample j × 160 + b, so a sample of 1 at
// j × 160 + k marks token k in frame j. Its 4 frames are one more than the encoder's 3 new
// frames: the last frame of a chunk reaches the encoder only as the next chunk's context.
// The encoder puts out three frames per chunk, each a vector of token scores with 0.5 for the blank:
//   1. the sum of its 2 context frames: a marked token in the previous chunk's frames 2 or 3;
//   2. the sum of its 3 new frames: a marked token in this chunk's frames 0 to 2;
//   3. the script entry of this chunk, counted by the length cache (1 after a reset, plus one
//      per chunk): its token scores 1.
// The prediction network puts −10 on the last emitted token, so a frame yields at most one
// token and never the token emitted just before it.
namespace tinynemotron {

inline constexpr int the = 0, cat = 1, s = 2, sat = 3;
inline constexpr std::size_t chunkSamples = 640;
inline constexpr std::size_t frameSamples = 160;

struct ModelSet {
    // Per chunk, the scripted token or nothing; later chunks script nothing.
    std::vector<std::optional<int>> script;
    // Replaces the metadata file's text; nothing leaves the file out.
    std::optional<std::string> metadata = defaultMetadata();
    std::string vocabulary = R"({"0": "▁the", "1": "▁cat", "2": "s", "3": "▁sat"})";
    // Bundles to replace, by file name ("preprocessor.mlmodelc", "encoder/encoder_int8.mlmodelc",
    // "decoder.mlmodelc", "joint.mlmodelc"): the body and outputs of a program with the same inputs.
    std::map<std::string, std::pair<std::string, std::string>> replaced;
    // Files not to write.
    std::vector<std::string> omitted;

    static std::string defaultMetadata();
    // Writes the set into `folder` (created as needed) and returns it.
    std::filesystem::path writeTo(const std::filesystem::path& folder) const;
};

inline ModelSet scripted(std::vector<std::optional<int>> script) {
    ModelSet set;
    set.script = std::move(script);
    return set;
}

// Silence of `frames` mel frames with a 1 at frame f, bin k for each (f, k) given.
std::vector<float> audio(std::size_t frames, const std::vector<std::pair<std::size_t, int>>& marks = {});

}  // namespace tinynemotron
