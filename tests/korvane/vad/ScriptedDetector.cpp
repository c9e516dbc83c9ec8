#include "ScriptedDetector.h"

#include "support/ml/TinyBundle.h"

namespace vadtests {

using namespace platform::ml;

namespace {

FeatureDescription array(const std::string& name, std::vector<std::optional<std::size_t>> shape, bool optional = false) {
    return FeatureDescription{name, FeatureType::multiArray, optional,
                              MultiArrayConstraint{MultiArrayDataType::float32, std::move(shape), {}, {}}};
}

std::vector<float> values(const MultiArray& array) {
    std::vector<float> out(array.count());
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = static_cast<float>(array.value(i));
    return out;
}

}  // namespace

ScriptedDetector::ScriptedDetector(std::vector<float> probabilities, Outputs outputs) {
    ModelDescription description;
    description.inputs = {array("audio_input", {1, 4160}), array("hidden_state", {1, 128}), array("cell_state", {1, 128})};
    description.outputs = {array(outputs.probability, {1, outputs.probabilityCount}, true),
                           array(outputs.hidden, {1, outputs.stateCount}, true), array(outputs.cell, {1, outputs.stateCount}, true)};
    auto function = [probabilities, outputs, mutex = mutex, calls = calls](const FeatureProvider& input, ModelState*) {
        std::lock_guard lock(*mutex);
        Call call{values(input.multiArray("audio_input")), values(input.multiArray("hidden_state")),
                  values(input.multiArray("cell_state"))};
        const float p = probabilities.empty() ? 0.0f : probabilities[std::min(calls->size(), probabilities.size() - 1)];
        // The next states carry the call number, so a test sees which state was fed back.
        const double mark = static_cast<double>(calls->size() + 1);
        calls->push_back(std::move(call));
        MultiArray probability({1, outputs.probabilityCount}, MultiArrayDataType::float32);
        if (outputs.probabilityCount > 0) probability.setValue(0, p);
        MultiArray hidden({1, outputs.stateCount}, MultiArrayDataType::float32);
        MultiArray cell({1, outputs.stateCount}, MultiArrayDataType::float32);
        for (std::size_t i = 0; i < outputs.stateCount; ++i) {
            hidden.setValue(i, mark);
            cell.setValue(i, -mark);
        }
        return testsupport::features({{outputs.probability, probability}, {outputs.hidden, hidden}, {outputs.cell, cell}});
    };
    model = std::make_shared<FunctionModel>(std::move(description), std::move(function));
}

}  // namespace vadtests
