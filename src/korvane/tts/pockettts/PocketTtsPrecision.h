#pragma once

#include <string_view>

namespace korvane {

// Precision of the PocketTTS flow language model; it picks the step model file.
enum class PocketTtsPrecision { fp16, int8 };

// The text form used in log lines: the case name.
constexpr std::string_view name(PocketTtsPrecision precision) {
    return precision == PocketTtsPrecision::int8 ? "int8" : "fp16";
}

}  // namespace korvane
