#pragma once

#include <string_view>

namespace platform::ml {

// Where a model may run. Everything runs on the CPU here; the choice is kept for callers that read it back.
enum class ComputeUnits { cpuOnly = 0, cpuAndGPU = 1, all = 2, cpuAndNeuralEngine = 3 };

// The case's name ("cpuOnly", "cpuAndGPU", "all", "cpuAndNeuralEngine"); "unknown" for any other value.
std::string_view name(ComputeUnits units);

struct ModelConfiguration {
    ComputeUnits computeUnits = ComputeUnits::all;
    bool allowLowPrecisionAccumulationOnGPU = false;
};

}  // namespace platform::ml
