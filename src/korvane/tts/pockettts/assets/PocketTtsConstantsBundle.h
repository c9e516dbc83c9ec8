#pragma once

#include <optional>
#include <vector>

#include "korvane/tts/pockettts/tokenizer/SentencePieceTokenizer.h"

namespace korvane {

// The fixed tensors of a language pack's constants_bin folder.
struct PocketTtsConstantsBundle {
    std::vector<float> bosEmbedding;  // 32 values
    // Rows of 1024 values; row t embeds token t.
    std::vector<float> textEmbedTable;
    SentencePieceTokenizer tokenizer;
    // 1024 values, absent when the pack has no such file.
    std::optional<std::vector<float>> bosBeforeVoice;
};

}  // namespace korvane
