#pragma once

#include <initializer_list>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/ml/FunctionModel.h"

namespace vadtests {

// Output names and sizes of a scripted detector.
struct DetectorOutputs {
    std::string probability = "vad_output";
    std::string hidden = "new_hidden_state";
    std::string cell = "new_cell_state";
    std::size_t probabilityCount = 1;
    std::size_t stateCount = 128;
};

// A detector model that answers each call with the next scripted probability (the last one
// repeats) and records the inputs it was given.
struct ScriptedDetector {
    struct Call {
        std::vector<float> audio;  // 4160 values
        std::vector<float> hidden;
        std::vector<float> cell;
    };
    using Outputs = DetectorOutputs;

    explicit ScriptedDetector(std::vector<float> probabilities, Outputs outputs = {});

    std::shared_ptr<platform::ml::Model> model;
    std::shared_ptr<std::mutex> mutex = std::make_shared<std::mutex>();
    std::shared_ptr<std::vector<Call>> calls = std::make_shared<std::vector<Call>>();
};

// Probabilities as runs of {value, chunks}.
inline std::vector<float> runs(std::initializer_list<std::pair<float, int>> parts) {
    std::vector<float> out;
    for (auto [value, count] : parts) out.insert(out.end(), static_cast<std::size_t>(count), value);
    return out;
}

}  // namespace vadtests
