#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "support/ml/TinyBundle.h"

// A tiny polyphone model ("g2pw"): the input id at "target_position" picks a row of a score
// table, and that row is the logits, one score per label. Ties and NaN are set up in the table;
// an id past the table's last row makes the prediction fail.
namespace testsupport::g2pw {

enum class LogitsType { float16, float32, float64 };

struct Program {
    // Row r: the label scores of vocabulary id r; every row as long as the first.
    std::vector<std::vector<float>> table;
    LogitsType logitsType = LogitsType::float32;
    // Without it the scores come out as "scores" instead of "logits".
    bool withOutput = true;
};

TinyBundle bundle(const Program& program);

// "vocab.txt" text: the special tokens on lines 0 to 3 ([PAD], [UNK], [CLS], [SEP]), then the
// tokens, one a line, so token k has id 4 + k.
std::string vocabText(const std::vector<std::string>& tokens);

}  // namespace testsupport::g2pw
