#include "platform/ml/ModelConfiguration.h"

namespace platform::ml {

std::string_view name(ComputeUnits units) {
    switch (units) {
        case ComputeUnits::cpuOnly:
            return "cpuOnly";
        case ComputeUnits::cpuAndGPU:
            return "cpuAndGPU";
        case ComputeUnits::all:
            return "all";
        case ComputeUnits::cpuAndNeuralEngine:
            return "cpuAndNeuralEngine";
    }
    return "unknown";
}

}  // namespace platform::ml
