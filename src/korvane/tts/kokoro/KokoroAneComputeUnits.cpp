#include "korvane/tts/kokoro/KokoroAneComputeUnits.h"

#include <array>

namespace korvane {

KokoroAneComputeUnits KokoroAneComputeUnits::fromPreset(TtsComputeUnitPreset preset) {
    // Indexed by preset: default, allAne, cpuAndGpu, cpuOnly.
    constexpr std::array<Units, 4> encoderRow{Units::cpuAndNeuralEngine, Units::cpuAndNeuralEngine, Units::cpuAndGPU, Units::cpuOnly};
    constexpr std::array<Units, 4> signalRow{Units::all, Units::cpuAndNeuralEngine, Units::cpuAndGPU, Units::cpuOnly};
    std::size_t index = 0;
    switch (preset) {
        case TtsComputeUnitPreset::default_:
            index = 0;
            break;
        case TtsComputeUnitPreset::allAne:
            index = 1;
            break;
        case TtsComputeUnitPreset::cpuAndGpu:
            index = 2;
            break;
        case TtsComputeUnitPreset::cpuOnly:
            index = 3;
            break;
    }
    const Units encoder = encoderRow[index], signal = signalRow[index];
    return {encoder, encoder, encoder, signal, signal, encoder, signal};
}

KokoroAneComputeUnits::Units KokoroAneComputeUnits::forStage(KokoroAneStage stage) const {
    switch (stage) {
        case KokoroAneStage::albert:
            return albert;
        case KokoroAneStage::postAlbert:
            return postAlbert;
        case KokoroAneStage::alignment:
            return alignment;
        case KokoroAneStage::prosody:
            return prosody;
        case KokoroAneStage::noise:
            return noise;
        case KokoroAneStage::vocoder:
            return vocoder;
        case KokoroAneStage::tail:
            return tail;
    }
    return albert;
}

}  // namespace korvane
