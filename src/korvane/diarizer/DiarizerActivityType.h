#pragma once

namespace korvane {

// How a raw model value becomes the activity averaged onto a segment. Onset and offset
// decisions always use the raw value.
enum class DiarizerActivityType {
    sigmoids,  // the value itself
    logits,    // ln(c / (1 - c)) of the value clamped to [0.000001, 0.999999]
};

using DiarizerActivityFunction = float (*)(float);

// The activity of one raw value; not-a-number stays not-a-number.
DiarizerActivityFunction evaluationFunction(DiarizerActivityType type);

}  // namespace korvane
