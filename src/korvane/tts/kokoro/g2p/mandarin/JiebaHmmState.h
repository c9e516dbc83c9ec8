#pragma once

#include <array>
#include <optional>

namespace korvane {

// The hidden states of the word segmenter, in the order of every per-state table.
enum class JiebaHmmState : int {
    begin = 0,   // first character of a word of two or more characters
    middle = 1,  // inner character of a word of three or more characters
    end = 2,     // last character of a word of two or more characters
    single = 3,  // a word of one character
};

inline constexpr std::array<JiebaHmmState, 4> allJiebaHmmStates = {JiebaHmmState::begin, JiebaHmmState::middle, JiebaHmmState::end,
                                                                   JiebaHmmState::single};

// 0 to 3; nothing otherwise.
inline std::optional<JiebaHmmState> jiebaHmmState(int rawValue) {
    if (rawValue < 0 || rawValue > 3) return std::nullopt;
    return static_cast<JiebaHmmState>(rawValue);
}

}  // namespace korvane
