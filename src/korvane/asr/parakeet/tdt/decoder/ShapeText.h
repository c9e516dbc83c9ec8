#pragma once

#include <string>

#include "platform/ml/MultiArray.h"

namespace korvane::shapetext {

// "[1, 1024, 188]"
inline std::string list(const platform::ml::MultiArray::Shape& shape) {
    std::string text = "[";
    for (std::size_t i = 0; i < shape.size(); ++i) text += (i ? ", " : "") + std::to_string(shape[i]);
    return text + "]";
}

// "1x640x2"
inline std::string dimensions(const platform::ml::MultiArray::Shape& shape) {
    std::string text;
    for (std::size_t i = 0; i < shape.size(); ++i) text += (i ? "x" : "") + std::to_string(shape[i]);
    return text;
}

}  // namespace korvane::shapetext
