#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "platform/ml/MultiArray.h"

namespace platform::ml {

enum class FeatureType { invalid, int64, double_, string, multiArray, state };

// One named input or output of a model. Multi-arrays are held by reference, never copied.
class FeatureValue {
public:
    FeatureValue(MultiArray array) : value_(std::move(array)) {}  // NOLINT: implicit on purpose
    static FeatureValue fromInt64(std::int64_t value) { return FeatureValue(Value(value)); }
    static FeatureValue fromDouble(double value) { return FeatureValue(Value(value)); }
    static FeatureValue fromString(std::string value) { return FeatureValue(Value(std::move(value))); }

    FeatureType type() const;
    std::optional<MultiArray> multiArrayValue() const;
    // 0, 0.0 and "" for values of another type, as the platform does.
    std::int64_t int64Value() const;
    double doubleValue() const;
    std::string stringValue() const;

private:
    using Value = std::variant<MultiArray, std::int64_t, double, std::string>;
    explicit FeatureValue(Value value) : value_(std::move(value)) {}
    Value value_;
};

}  // namespace platform::ml
