#pragma once

#include <algorithm>
#include <array>
#include <cstddef>

namespace velto {

// A level history of fixed length, oldest first, with the oldest entry
// dropped and `level` appended.
template <std::size_t N>
constexpr std::array<float, N> withLevel(const std::array<float, N>& levels, float level) {
    std::array<float, N> next{};
    std::copy(levels.begin() + 1, levels.end(), next.begin());
    next.back() = level;
    return next;
}

template <std::size_t N>
constexpr std::array<float, N> filledLevels(float level) {
    std::array<float, N> levels{};
    levels.fill(level);
    return levels;
}

}  // namespace velto
