#pragma once

#include <optional>
#include <span>
#include <string_view>

#include "platform/ml/ModelConfiguration.h"

namespace korvane {

// Where the synthesis models run: one setting for every model, or each stage's own default.
enum class TtsComputeUnitPreset { default_, allAne, cpuAndGpu, cpuOnly };

// "default", "allAne", "cpuAndGpu", "cpuOnly".
std::string_view rawValue(TtsComputeUnitPreset preset);
// Exactly the four raw values; nothing otherwise.
std::optional<TtsComputeUnitPreset> ttsComputeUnitPresetFromRawValue(std::string_view rawValue);

// The command-line form: "default", "all-ane", "cpu-and-gpu", "cpu-only".
std::string_view cliValue(TtsComputeUnitPreset preset);
// A command-line word in any case (not trimmed), with the aliases "ane", "neural-engine",
// "cpuandgpu", "gpu", "cpu" and "cpuonly"; nothing for any other word.
std::optional<TtsComputeUnitPreset> ttsComputeUnitPresetFromCliValue(std::string_view word);

// The setting for every model; nothing for default_, where each stage keeps its own.
std::optional<platform::ml::ComputeUnits> uniformUnits(TtsComputeUnitPreset preset);

// The four presets in declaration order.
std::span<const TtsComputeUnitPreset> allTtsComputeUnitPresets();

}  // namespace korvane
