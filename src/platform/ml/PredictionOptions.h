#pragma once

#include <map>
#include <string>

#include "platform/ml/MultiArray.h"

namespace platform::ml {

struct PredictionOptions {
    // Arrays the named outputs are written into (through their own strides and type); each is
    // then the value the result returns for that output. A backing may be an input array.
    std::map<std::string, MultiArray> outputBackings;
};

}  // namespace platform::ml
