#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "korvane/tts/kokoro/g2p/mandarin/MandarinJiebaHmmTables.h"

namespace korvane {

// Cuts a run of characters into words with the four-state model of its tables (Viterbi). Every
// character is treated alike; one without an emission row scores unknownCharLogProb in each state.
class MandarinJiebaHmm {
public:
    explicit MandarinJiebaHmm(MandarinJiebaHmmTables tables) : tables_(std::move(tables)) {}

    const MandarinJiebaHmmTables& tables() const { return tables_; }

    // The words in order; joined they give the text back. A text of one character is that
    // character, whatever the tables say.
    std::vector<std::string> segment(std::string_view text) const;

    // The Viterbi cut over the characters' emission rows, already looked up: the number of
    // characters in each word, in order. Two or more rows.
    std::vector<std::size_t> wordLengths(const std::vector<const MandarinJiebaHmmTables::Row*>& rows) const;

private:
    MandarinJiebaHmmTables tables_;
};

}  // namespace korvane
