#include "korvane/tts/magpie/assets/MagpieNanocodecPrecision.h"

#include <array>

namespace korvane {

namespace {

using P = MagpieNanocodecPrecision;

constexpr std::array<P, 3> cases = {P::fp16, P::fp32, P::fp32Pal};
constexpr std::array<std::string_view, 3> rawValues = {"fp16", "fp32", "fp32Pal"};
constexpr std::array<std::string_view, 3> fileNames = {"nanocodec_decoder_v2.mlmodelc", "nanocodec_decoder_v3.mlmodelc",
                                                       "nanocodec_decoder_v4.mlmodelc"};
constexpr std::array<std::array<P, 3>, 3> orders = {{
    {P::fp16, P::fp32Pal, P::fp32},
    {P::fp32, P::fp32Pal, P::fp16},
    {P::fp32Pal, P::fp32, P::fp16},
}};

}  // namespace

std::string_view rawValue(MagpieNanocodecPrecision precision) {
    return rawValues[static_cast<std::size_t>(precision)];
}

std::optional<MagpieNanocodecPrecision> magpieNanocodecPrecisionFromRawValue(std::string_view rawValue) {
    for (std::size_t i = 0; i < cases.size(); ++i) {
        if (rawValues[i] == rawValue) return cases[i];
    }
    return std::nullopt;
}

std::string_view codecFileName(MagpieNanocodecPrecision precision) {
    return fileNames[static_cast<std::size_t>(precision)];
}

std::span<const MagpieNanocodecPrecision> candidateOrder(MagpieNanocodecPrecision requested) {
    return orders[static_cast<std::size_t>(requested)];
}

}  // namespace korvane
