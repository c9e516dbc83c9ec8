#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "korvane/Repo.h"

namespace korvane {

// The published CTC spotting models, in catalogue order.
enum class CtcModelVariant { ctc110m, ctc06b };

// "ctc110m", "ctc06b".
std::string rawValue(CtcModelVariant variant);
// Nothing for any other text (compared exactly).
std::optional<CtcModelVariant> ctcModelVariantFromRawValue(std::string_view rawValue);
std::span<const CtcModelVariant> allCtcModelVariants();

// "Parakeet CTC 110M (hybrid)", "Parakeet CTC 0.6B (pure)".
std::string displayName(CtcModelVariant variant);
// The hub repository the variant is published in.
Repo repo(CtcModelVariant variant);

}  // namespace korvane
