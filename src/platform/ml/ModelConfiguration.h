#pragma once

namespace platform::ml {

// Where a model may run. Everything runs on the CPU here; the choice is kept for callers that read it back.
enum class ComputeUnits { cpuOnly = 0, cpuAndGPU = 1, all = 2, cpuAndNeuralEngine = 3 };

struct ModelConfiguration {
    ComputeUnits computeUnits = ComputeUnits::all;
    bool allowLowPrecisionAccumulationOnGPU = false;
};

}  // namespace platform::ml
