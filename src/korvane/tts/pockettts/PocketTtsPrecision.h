#pragma once

namespace korvane {

// Precision of the PocketTTS flow language model; it picks the step model file.
enum class PocketTtsPrecision { fp16, int8 };

}  // namespace korvane
