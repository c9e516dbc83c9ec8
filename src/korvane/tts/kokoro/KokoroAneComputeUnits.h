#pragma once

#include "korvane/tts/kokoro/KokoroAneStage.h"
#include "korvane/tts/shared/TtsComputeUnitPreset.h"
#include "platform/ml/ModelConfiguration.h"

namespace korvane {

// Where each of the seven Kokoro stages runs; the model store applies it when it loads them.
struct KokoroAneComputeUnits {
    using Units = platform::ml::ComputeUnits;

    Units albert = Units::cpuAndNeuralEngine;
    Units postAlbert = Units::cpuAndNeuralEngine;
    Units alignment = Units::cpuAndNeuralEngine;
    Units prosody = Units::all;
    Units noise = Units::all;
    Units vocoder = Units::cpuAndNeuralEngine;
    Units tail = Units::all;

    // Prosody, noise and tail on all units, the other four on CPU and Neural Engine.
    static const KokoroAneComputeUnits default_;
    static const KokoroAneComputeUnits cpuAndGpu;
    static const KokoroAneComputeUnits allAne;
    static const KokoroAneComputeUnits cpuOnly;

    // The named value of the same name.
    static KokoroAneComputeUnits fromPreset(TtsComputeUnitPreset preset);
    static constexpr KokoroAneComputeUnits uniform(Units units) { return {units, units, units, units, units, units, units}; }

    Units forStage(KokoroAneStage stage) const;

    bool operator==(const KokoroAneComputeUnits&) const = default;
};

inline constexpr KokoroAneComputeUnits KokoroAneComputeUnits::default_{};
inline constexpr KokoroAneComputeUnits KokoroAneComputeUnits::cpuAndGpu = uniform(Units::cpuAndGPU);
inline constexpr KokoroAneComputeUnits KokoroAneComputeUnits::allAne = uniform(Units::cpuAndNeuralEngine);
inline constexpr KokoroAneComputeUnits KokoroAneComputeUnits::cpuOnly = uniform(Units::cpuOnly);

}  // namespace korvane
