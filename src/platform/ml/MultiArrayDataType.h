#pragma once

#include <cstddef>
#include <string_view>

namespace platform::ml {

// Element types of multi-arrays, with the platform's numeric codes (the low bits are the width).
enum class MultiArrayDataType : int {
    float16 = 65552,
    float32 = 65568,
    float64 = 65600,
    int32 = 131104,
};

constexpr std::size_t elementSize(MultiArrayDataType type) { return static_cast<std::size_t>(static_cast<int>(type) & 0xFFFF) / 8; }

std::string_view name(MultiArrayDataType type);

}  // namespace platform::ml
