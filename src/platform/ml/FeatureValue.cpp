#include "platform/ml/FeatureValue.h"

namespace platform::ml {

FeatureType FeatureValue::type() const {
    switch (value_.index()) {
        case 0: return FeatureType::multiArray;
        case 1: return FeatureType::int64;
        case 2: return FeatureType::double_;
        case 3: return FeatureType::string;
    }
    return FeatureType::invalid;
}

std::optional<MultiArray> FeatureValue::multiArrayValue() const {
    if (auto* a = std::get_if<MultiArray>(&value_)) return *a;
    return std::nullopt;
}

std::int64_t FeatureValue::int64Value() const {
    if (auto* v = std::get_if<std::int64_t>(&value_)) return *v;
    return 0;
}

double FeatureValue::doubleValue() const {
    if (auto* v = std::get_if<double>(&value_)) return *v;
    return 0;
}

std::string FeatureValue::stringValue() const {
    if (auto* v = std::get_if<std::string>(&value_)) return *v;
    return {};
}

}  // namespace platform::ml
