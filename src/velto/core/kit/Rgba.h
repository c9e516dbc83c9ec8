#pragma once

namespace velto {

// A colour in sRGB with straight (not premultiplied) opacity; every component
// lies in 0...1. Nothing follows the desktop's appearance.
struct Rgba {
    double red = 0, green = 0, blue = 0, alpha = 1;

    // The colour at `factor` times its opacity, as an opacity set on a view
    // applies to what it draws ("line1 at 0.5" is white at 0.03).
    constexpr Rgba opacity(double factor) const { return {red, green, blue, alpha * factor}; }

    static constexpr Rgba white(double alpha = 1) { return {1, 1, 1, alpha}; }
    static constexpr Rgba black(double alpha = 1) { return {0, 0, 0, alpha}; }
    static constexpr Rgba clear() { return {0, 0, 0, 0}; }

    constexpr bool operator==(const Rgba&) const = default;
};

// What `top` painted over `bottom` shows (source-over).
constexpr Rgba over(Rgba top, Rgba bottom) {
    const double alpha = top.alpha + bottom.alpha * (1 - top.alpha);
    if (alpha <= 0) return Rgba::clear();
    auto mix = [&](double t, double b) { return (t * top.alpha + b * bottom.alpha * (1 - top.alpha)) / alpha; };
    return {mix(top.red, bottom.red), mix(top.green, bottom.green), mix(top.blue, bottom.blue), alpha};
}

// The colour `share` (0...1) of the way from `from` to `to`, mixed with
// premultiplied opacity so that a fade from clear keeps its hue.
constexpr Rgba mix(Rgba from, Rgba to, double share) {
    const double alpha = from.alpha + (to.alpha - from.alpha) * share;
    if (alpha <= 0) return Rgba::clear();
    auto channel = [&](double f, double t) { return (f * from.alpha + (t * to.alpha - f * from.alpha) * share) / alpha; };
    return {channel(from.red, to.red), channel(from.green, to.green), channel(from.blue, to.blue), alpha};
}

}  // namespace velto
