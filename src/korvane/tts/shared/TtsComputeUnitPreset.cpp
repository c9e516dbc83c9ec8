#include "korvane/tts/shared/TtsComputeUnitPreset.h"

#include <array>
#include <string>

#include "platform/text/Unicode.h"

namespace korvane {

namespace {

using Preset = TtsComputeUnitPreset;

struct PresetRow {
    Preset preset;
    std::string_view rawValue;
    std::string_view cliValue;
};

constexpr std::array<PresetRow, 4> rows{{
    {Preset::default_, "default", "default"},
    {Preset::allAne, "allAne", "all-ane"},
    {Preset::cpuAndGpu, "cpuAndGpu", "cpu-and-gpu"},
    {Preset::cpuOnly, "cpuOnly", "cpu-only"},
}};

struct CliWord {
    std::string_view word;
    Preset preset;
};

constexpr std::array<CliWord, 10> cliWords{{
    {"default", Preset::default_},
    {"all-ane", Preset::allAne},
    {"ane", Preset::allAne},
    {"neural-engine", Preset::allAne},
    {"cpu-and-gpu", Preset::cpuAndGpu},
    {"cpuandgpu", Preset::cpuAndGpu},
    {"gpu", Preset::cpuAndGpu},
    {"cpu-only", Preset::cpuOnly},
    {"cpu", Preset::cpuOnly},
    {"cpuonly", Preset::cpuOnly},
}};

constexpr std::array<Preset, rows.size()> allCases{Preset::default_, Preset::allAne, Preset::cpuAndGpu, Preset::cpuOnly};

const PresetRow& row(Preset preset) {
    return rows[static_cast<std::size_t>(preset)];
}

}  // namespace

std::string_view rawValue(TtsComputeUnitPreset preset) {
    return row(preset).rawValue;
}

std::optional<TtsComputeUnitPreset> ttsComputeUnitPresetFromRawValue(std::string_view rawValue) {
    for (const auto& entry : rows)
        if (entry.rawValue == rawValue) return entry.preset;
    return std::nullopt;
}

std::string_view cliValue(TtsComputeUnitPreset preset) {
    return row(preset).cliValue;
}

std::optional<TtsComputeUnitPreset> ttsComputeUnitPresetFromCliValue(std::string_view word) {
    const std::string lowered = platform::text::lowercased(word);
    for (const auto& entry : cliWords)
        if (entry.word == lowered) return entry.preset;
    return std::nullopt;
}

std::optional<platform::ml::ComputeUnits> uniformUnits(TtsComputeUnitPreset preset) {
    using platform::ml::ComputeUnits;
    switch (preset) {
        case Preset::default_:
            return std::nullopt;
        case Preset::allAne:
            return ComputeUnits::cpuAndNeuralEngine;
        case Preset::cpuAndGpu:
            return ComputeUnits::cpuAndGPU;
        case Preset::cpuOnly:
            return ComputeUnits::cpuOnly;
    }
    return std::nullopt;
}

std::span<const TtsComputeUnitPreset> allTtsComputeUnitPresets() {
    return allCases;
}

}  // namespace korvane
