#include "korvane/diarizer/DiarizerActivityType.h"

#include <cmath>

namespace korvane {

namespace {

float identity(float x) {
    return x;
}

float logit(float x) {
    constexpr float low = 0.000001f;
    constexpr float high = 0.999999f;
    const float c = x <= low ? low : (x > high ? high : x);
    return std::log(c / (1.0f - c));
}

}  // namespace

DiarizerActivityFunction evaluationFunction(DiarizerActivityType type) {
    return type == DiarizerActivityType::logits ? logit : identity;
}

}  // namespace korvane
