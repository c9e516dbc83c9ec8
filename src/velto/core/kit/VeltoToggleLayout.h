#pragma once

#include <chrono>

#include "velto/core/kit/Animator.h"
#include "velto/core/kit/LinearGradient.h"
#include "velto/core/kit/Rgba.h"
#include "velto/core/kit/VeltoStyle.h"

namespace velto {

// The compact on/off switch: a capsule track with a white knob that rests 2
// points from the end that matches the value.
struct VeltoToggleLayout {
    static constexpr double trackWidth = 32, trackHeight = 18;
    static constexpr double knobDiameter = 14;
    static constexpr double knobInset = 2;
    static constexpr double knobTravel = trackWidth - knobDiameter - 2 * knobInset;  // 14
    static constexpr LinearGradient onTrack = VeltoStyle::sonic;
    static constexpr Rgba offTrack = Rgba::white(0.12);
    static constexpr Rgba knob = Rgba::white();
    static constexpr Rgba knobShadow = Rgba::black(0.4);
    static constexpr double knobShadowRadius = 1;
    static constexpr double knobShadowOffsetY = 1;  // downwards
    static constexpr AnimationTiming motion = AnimationTiming::easeOut(std::chrono::milliseconds(140));

    // The knob's left edge in the track at a position from 0 (off) to 1 (on).
    static constexpr double knobX(double position) { return knobInset + knobTravel * position; }
};

}  // namespace velto
