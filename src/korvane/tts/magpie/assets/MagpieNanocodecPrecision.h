#pragma once

#include <optional>
#include <span>
#include <string_view>

namespace korvane {

// The precision of the chunked codec decoder, and so which of its three files is loaded.
enum class MagpieNanocodecPrecision { fp16, fp32, fp32Pal };

// "fp16", "fp32", "fp32Pal".
std::string_view rawValue(MagpieNanocodecPrecision precision);
// Exact match of a raw value; nothing for any other text.
std::optional<MagpieNanocodecPrecision> magpieNanocodecPrecisionFromRawValue(std::string_view rawValue);
// "nanocodec_decoder_v2.mlmodelc" (fp16), "..._v3..." (fp32), "..._v4..." (fp32Pal).
std::string_view codecFileName(MagpieNanocodecPrecision precision);
// The precisions to try when `requested` is asked for, the requested one first.
std::span<const MagpieNanocodecPrecision> candidateOrder(MagpieNanocodecPrecision requested);

}  // namespace korvane
