#pragma once

#include <array>
#include <cstddef>
#include <initializer_list>

#include "velto/core/ScreenGeometry.h"
#include "velto/core/kit/Rgba.h"

namespace velto {

// A point relative to a shape's bounds: (0, 0) is the top-leading corner,
// (1, 1) the bottom-trailing one.
struct UnitPoint {
    double x = 0, y = 0;
    static constexpr UnitPoint topLeading() { return {0, 0}; }
    static constexpr UnitPoint top() { return {0.5, 0}; }
    static constexpr UnitPoint bottom() { return {0.5, 1}; }
    static constexpr UnitPoint bottomTrailing() { return {1, 1}; }
    constexpr bool operator==(const UnitPoint&) const = default;
};

struct GradientStop {
    double location = 0;
    Rgba color;
    constexpr bool operator==(const GradientStop&) const = default;
};

// A linear gradient taken against the bounds of the shape it fills: `start`
// and `end` are placed in those bounds, and the colour is constant along
// lines perpendicular to start-end in the shape's own (unscaled) geometry.
struct LinearGradient {
    static constexpr std::size_t maxStops = 4;

    std::array<GradientStop, maxStops> stops{};  // the first `stopCount` are used
    std::size_t stopCount = 0;
    UnitPoint start = UnitPoint::topLeading();
    UnitPoint end = UnitPoint::bottomTrailing();

    // Stops spread evenly from 0 to 1 (at most maxStops colours).
    static constexpr LinearGradient evenlySpaced(std::initializer_list<Rgba> colors, UnitPoint start = UnitPoint::topLeading(),
                                                 UnitPoint end = UnitPoint::bottomTrailing()) {
        LinearGradient gradient;
        gradient.start = start;
        gradient.end = end;
        const std::size_t count = colors.size() < maxStops ? colors.size() : maxStops;
        std::size_t i = 0;
        for (const Rgba& color : colors) {
            if (i == count) break;
            gradient.stops[i] = {count > 1 ? double(i) / double(count - 1) : 0, color};
            ++i;
        }
        gradient.stopCount = count;
        return gradient;
    }

    // The colour at a location along start-end (clamped to 0...1).
    Rgba colorAt(double location) const;
    // The colour the gradient gives the point when it fills a shape with
    // these bounds (same coordinates for both).
    Rgba colorAt(const Rect& bounds, Point point) const;

    constexpr bool operator==(const LinearGradient&) const = default;
};

}  // namespace velto
