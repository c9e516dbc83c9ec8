#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/ml/FeatureValue.h"
#include "platform/ml/MultiArray.h"

namespace platform::ml {

// The sizes one flexible dimension may take; no upper bound means unbounded.
struct ShapeRange {
    std::size_t lowerBound = 0;
    std::optional<std::size_t> upperBound;
};

struct MultiArrayConstraint {
    MultiArrayDataType dataType = MultiArrayDataType::float32;
    // The declared shape; nothing marks a flexible dimension.
    std::vector<std::optional<std::size_t>> shape;
    // When not empty, a shape must be one of these.
    std::vector<MultiArray::Shape> enumeratedShapes;
    // When not empty, one range per dimension that each size must lie in.
    std::vector<ShapeRange> shapeRanges;

    bool allows(const MultiArray::Shape& candidate) const;
    // "[1, ?, 4]" with enumerated shapes or ranges appended.
    std::string describe() const;
};

struct FeatureDescription {
    std::string name;
    FeatureType type = FeatureType::multiArray;
    bool isOptional = false;
    std::optional<MultiArrayConstraint> multiArrayConstraint;
};

struct ModelDescription {
    std::vector<FeatureDescription> inputs;
    std::vector<FeatureDescription> outputs;
    std::vector<FeatureDescription> states;
    std::map<std::string, std::string> userDefinedMetadata;

    const FeatureDescription* input(const std::string& name) const;
    const FeatureDescription* output(const std::string& name) const;
    const FeatureDescription* state(const std::string& name) const;
};

}  // namespace platform::ml
