#include "velto/core/kit/SineMini.h"

#include <cmath>

namespace velto {

std::vector<Point> SineMini::points(const Rect& rect) {
    std::vector<Point> out;
    const double width = rect.width;
    if (!std::isfinite(width) || width < 0) return out;
    const double baseline = rect.y + rect.height / 2;
    const double amplitude = amplitudeShare * rect.height;
    auto point = [&](double x) { return Point{x, baseline + amplitude * std::sin(frequency * x)}; };
    const auto below = static_cast<long long>(std::ceil(width));  // whole x < width
    out.reserve(static_cast<std::size_t>(below) + 1);
    for (long long x = 0; x < below; ++x) out.push_back(point(double(x)));
    if (std::floor(width) == width) out.push_back(point(width));
    return out;
}

}  // namespace velto
