#include "platform/ml/ModelDescription.h"

#include <algorithm>

namespace platform::ml {

bool MultiArrayConstraint::allows(const MultiArray::Shape& candidate) const {
    if (candidate.size() != shape.size()) return false;
    for (std::size_t i = 0; i < shape.size(); ++i) {
        if (shape[i] && *shape[i] != candidate[i]) return false;
    }
    if (!enumeratedShapes.empty() && std::find(enumeratedShapes.begin(), enumeratedShapes.end(), candidate) == enumeratedShapes.end()) {
        return false;
    }
    if (!shapeRanges.empty()) {
        if (shapeRanges.size() != candidate.size()) return false;
        for (std::size_t i = 0; i < candidate.size(); ++i) {
            if (candidate[i] < shapeRanges[i].lowerBound) return false;
            if (shapeRanges[i].upperBound && candidate[i] > *shapeRanges[i].upperBound) return false;
        }
    }
    return true;
}

std::string MultiArrayConstraint::describe() const {
    std::string s = "[";
    for (std::size_t i = 0; i < shape.size(); ++i) s += (i ? ", " : "") + (shape[i] ? std::to_string(*shape[i]) : std::string("?"));
    s += "]";
    if (!enumeratedShapes.empty()) {
        s += " (one of";
        for (std::size_t k = 0; k < enumeratedShapes.size(); ++k) {
            s += k ? ", [" : " [";
            for (std::size_t i = 0; i < enumeratedShapes[k].size(); ++i) s += (i ? ", " : "") + std::to_string(enumeratedShapes[k][i]);
            s += "]";
        }
        s += ")";
    }
    if (!shapeRanges.empty()) {
        s += " (within";
        for (std::size_t i = 0; i < shapeRanges.size(); ++i) {
            s += (i ? ", " : " ") + std::string("[") + std::to_string(shapeRanges[i].lowerBound) + ", " +
                 (shapeRanges[i].upperBound ? std::to_string(*shapeRanges[i].upperBound) : std::string("unbounded")) + "]";
        }
        s += ")";
    }
    return s;
}

namespace {
const FeatureDescription* find(const std::vector<FeatureDescription>& list, const std::string& name) {
    for (const auto& d : list) {
        if (d.name == name) return &d;
    }
    return nullptr;
}
}  // namespace

const FeatureDescription* ModelDescription::input(const std::string& name) const { return find(inputs, name); }
const FeatureDescription* ModelDescription::output(const std::string& name) const { return find(outputs, name); }
const FeatureDescription* ModelDescription::state(const std::string& name) const { return find(states, name); }

}  // namespace platform::ml
