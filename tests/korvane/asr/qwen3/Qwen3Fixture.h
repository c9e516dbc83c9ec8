#pragma once

#include <cstddef>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Qwen3TinyModels.h"
#include "korvane/asr/qwen3/Qwen3AsrManager.h"
#include "support/CapturingLog.h"

// One tiny model set for the whole program, published on a loopback hub as the catalogue's Qwen3
// repository and fetched with downloadRepo.
namespace qwen3test {

inline constexpr std::int32_t longRunToken = 110;  // "ab", never followed by an end token

const Script& script();
const std::map<std::int32_t, std::string>& pieces();
const std::vector<std::int32_t>& embeddingRows();

// <cache>/qwen3-asr-0.6b/f32
const std::filesystem::path& downloadedFolder();
// A recognizer with the downloaded set loaded.
std::shared_ptr<korvane::Qwen3AsrManager> loadedManager();

// The prompt length of every transcription logged, in order.
std::vector<std::string> transcriptionPrompts(const testsupport::CapturingLog& log);

// Quiet noise: whole seconds plus extra mel frames of 160 samples.
std::vector<float> audio(int seconds, int extraFrames = 0);

}  // namespace qwen3test
