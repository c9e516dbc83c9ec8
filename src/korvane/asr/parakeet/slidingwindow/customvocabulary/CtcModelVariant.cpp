#include "korvane/asr/parakeet/slidingwindow/customvocabulary/CtcModelVariant.h"

#include <array>

namespace korvane {

namespace {

constexpr std::array<CtcModelVariant, 2> variants = {CtcModelVariant::ctc110m, CtcModelVariant::ctc06b};

}  // namespace

std::string rawValue(CtcModelVariant variant) {
    return variant == CtcModelVariant::ctc110m ? "ctc110m" : "ctc06b";
}

std::optional<CtcModelVariant> ctcModelVariantFromRawValue(std::string_view text) {
    for (CtcModelVariant variant : variants) {
        if (rawValue(variant) == text) return variant;
    }
    return std::nullopt;
}

std::span<const CtcModelVariant> allCtcModelVariants() {
    return variants;
}

std::string displayName(CtcModelVariant variant) {
    return variant == CtcModelVariant::ctc110m ? "Parakeet CTC 110M (hybrid)" : "Parakeet CTC 0.6B (pure)";
}

Repo repo(CtcModelVariant variant) {
    return variant == CtcModelVariant::ctc110m ? Repo::parakeetCtc110m : Repo::parakeetCtc06b;
}

}  // namespace korvane
