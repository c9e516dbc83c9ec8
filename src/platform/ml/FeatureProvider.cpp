#include "platform/ml/FeatureProvider.h"

#include "platform/ml/ModelError.h"

namespace platform::ml {

MultiArray FeatureProvider::multiArray(const std::string& name) const {
    auto value = featureValue(name);
    if (!value) throw ModelError::invalidOutput("no feature named \"" + name + "\"");
    auto array = value->multiArrayValue();
    if (!array) throw ModelError::invalidOutput("feature \"" + name + "\" is not a multi-array");
    return *array;
}

}  // namespace platform::ml
