#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

// Tiny Qwen3 models whose outcome is set by the number of audio vectors N in the prompt.
//
// The encoder gives 13 frames for any window: element 0 is 0.5, element 1 is 1 and element 2 the
// mean of band 0 over the frame's 8 mel frames. The decoder keeps four states: its calls, the
// positions it has seen, the token it gave last and its script row. At the first call (a fresh
// state) it sums element 1 over the prompt, which counts the audio vectors, and picks the script
// row of that N; call c answers the row's token c (the end token past the row's tokens). Every
// call also checks its inputs: the mask is E wide with exactly the causal zeros, E equals the
// positions seen, the last row's rotary values are those of position E − 1, and the last hidden
// row's element 0 is the token given last modulo 1024 (198, the prompt's last token, at the first
// call).
// A failed check answers `faultToken`.
namespace qwen3test {

inline constexpr std::int32_t faultToken = 120;
inline constexpr std::int32_t endToken = 151645;

// Script rows by N; any other N answers `defaultScript`.
struct Script {
    std::vector<std::int32_t> defaultScript;
    std::map<int, std::vector<std::int32_t>> byAudioVectors;
};

void writeEncoder(const std::filesystem::path& folder, bool package = false);
void writeDecoder(const std::filesystem::path& folder, const Script& script, bool package = false);
// A sparse table of the real size: the header, then only the rows of `rows` written, each with
// its id modulo 1024 in element 0 (ids above 2048 have no half of their own).
void writeEmbeddings(const std::filesystem::path& file, const std::vector<std::int32_t>& rows);
// The same table's bytes.
std::string embeddingBytes(const std::vector<std::int32_t>& rows);
// Token text to id.
void writeVocabulary(const std::filesystem::path& folder, const std::map<std::int32_t, std::string>& pieces);

}  // namespace qwen3test
