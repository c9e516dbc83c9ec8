#pragma once

#include <optional>
#include <span>
#include <string_view>

#include "korvane/Repo.h"

namespace korvane {

// The language variant of the Kokoro synthesizer; it picks the model repository, the default
// voice and where the voice files lie.
enum class KokoroAneVariant { english, mandarin };

// "english", "mandarin".
std::string_view rawValue(KokoroAneVariant variant);
// Exactly the two raw values; nothing otherwise.
std::optional<KokoroAneVariant> kokoroAneVariantFromRawValue(std::string_view rawValue);
std::span<const KokoroAneVariant> allKokoroAneVariants();

// Repo::kokoroAne or Repo::kokoroAneZh.
Repo repo(KokoroAneVariant variant);
// "af_heart" or "zf_001".
std::string_view defaultVoice(KokoroAneVariant variant);
// Whether voice files lie in "voices/" (voice + ".bin") rather than at the repository's top.
bool useVoicesSubdir(KokoroAneVariant variant);

}  // namespace korvane
