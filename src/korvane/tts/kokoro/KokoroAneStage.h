#pragma once

#include <optional>
#include <span>
#include <string_view>

namespace korvane {

// The seven Kokoro stage models, in their order of execution.
enum class KokoroAneStage { albert, postAlbert, alignment, prosody, noise, vocoder, tail };

// The stage's name in error texts: "albert", "postAlbert", ...
std::string_view rawValue(KokoroAneStage stage);
// Exactly the seven raw values; nothing otherwise.
std::optional<KokoroAneStage> kokoroAneStageFromRawValue(std::string_view rawValue);
// In execution order.
std::span<const KokoroAneStage> allKokoroAneStages();
// The compiled model file: "KokoroAlbert.mlmodelc", ...
std::string_view bundleName(KokoroAneStage stage);

}  // namespace korvane
