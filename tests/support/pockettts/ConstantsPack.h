#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "support/pockettts/SentencePieceModels.h"

namespace testsupport::pockettts {

// The contents of a language pack's constants_bin folder.
struct ConstantsPack {
    std::vector<float> bosEmbedding;    // 32 values
    std::vector<float> textEmbedTable;  // rows of 1024
    std::vector<ModelPiece> pieces;     // written as tokenizer.model
    std::optional<std::vector<float>> bosBeforeVoice;
    std::map<std::string, std::string> voiceFiles;  // file name without ".safetensors" -> bytes
};

// A small consistent pack: distinct values in every table, `rows` embedding rows, a vocabulary
// of "▁", the ASCII letters and a few words, bos_before_voice, and a 6-layer voice "alba" of
// seqLen 2.
ConstantsPack smallConstantsPack(std::size_t rows = 3);

// Writes pack/constants_bin; returns the pack folder.
std::filesystem::path writeConstantsPack(const std::filesystem::path& packFolder, const ConstantsPack& pack);

}  // namespace testsupport::pockettts
