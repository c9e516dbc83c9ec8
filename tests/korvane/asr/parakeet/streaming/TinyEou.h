#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "korvane/asr/parakeet/streaming/eou/StreamingChunkSize.h"

// An end-of-utterance model set small enough to follow by hand, written by the tests. It takes
// the real feature names and shapes (128 mel bands, the chunk size's frame count and pre-encode
// cache, the [17, 1, 70, 512] and [17, 1, 512, 8] caches, a 640-wide prediction network).
//
// Tokens are 0 ... 5 ("▁the", "▁cat", "s", "▁sat", "▁loud", "▁late"); 1024 ends the utterance and
// 1026 is the blank. The encoder puts out validOutputLen + 1 frames of 1027 scores each:
//   frame 0: "loud" when any mel value of the chunk exceeds −8 (silence sits at ln 2^−24 ≈ −16.6);
//   frame 1: the script step of this chunk, counted by "cache_last_channel_len" (0 after a reset,
//            plus one per chunk); its first token scores 2, its second 1;
//   frames 2 ... validOutputLen − 1: blank;
//   the last frame: "late", which only a decoder that ignores validOutputLen would reach.
// The blank scores 0.5 everywhere. The prediction network puts −10 on the last emitted token, so
// a frame yields at most its two scripted tokens, and never the token emitted just before it.
// The joint network returns the best score's index as "token_id".
namespace tinyeou {

inline constexpr int the = 0, cat = 1, s = 2, sat = 3, loud = 4, late = 5;
inline constexpr int eouToken = 1024, blank = 1026;

struct Step {
    int first = blank;
    int second = blank;
};

inline Step word(int token) {
    return {token, blank};
}
inline Step words(int first, int second) {
    return {first, second};
}
inline Step endOfUtterance() {
    return {eouToken, blank};
}
inline Step wordThenEndOfUtterance(int token) {
    return {token, eouToken};
}
inline constexpr Step quiet{};

struct ModelSet {
    korvane::StreamingChunkSize size = korvane::StreamingChunkSize::ms160;
    // Per chunk; later chunks are quiet.
    std::vector<Step> script;
    std::string vocabulary = R"({"0": "▁the", "1": "▁cat", "2": "s", "3": "▁sat", "4": "▁loud", "5": "▁late"})";
    // Bundles to replace, by file name: the body and outputs of a program with the same inputs.
    std::map<std::string, std::pair<std::string, std::string>> replaced;
    // Files not to write.
    std::vector<std::string> omitted;

    // Writes the set into `folder` (created as needed) and returns it.
    std::filesystem::path writeTo(const std::filesystem::path& folder) const;
};

inline ModelSet scripted(korvane::StreamingChunkSize size, std::vector<Step> script) {
    ModelSet set;
    set.size = size;
    set.script = std::move(script);
    return set;
}

// Noise of amplitude 0.5 in [from, to) of `count` samples, silence elsewhere.
std::vector<float> audio(std::size_t count, std::size_t from = 0, std::size_t to = 0);

}  // namespace tinyeou
