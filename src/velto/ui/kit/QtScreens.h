#pragma once

#include <QPointF>
#include <QRectF>

#include "velto/core/kit/ScreenProviding.h"

namespace velto {

// The Qt application's screens and pointer in the application's screen
// coordinates: the primary screen's bottom-left corner is the origin and y
// goes up. Main thread only.
class QtScreens : public ScreenProviding {
public:
    std::vector<Screen> screens() const override;
    std::optional<Screen> mainScreen() const override;
    Point pointerLocation() const override;
    Rect windowSystemRect(const Rect& rect) const override;

    // Conversions from Qt's global coordinates (top-left origin, y down).
    static Rect fromWindowSystem(const QRectF& rect);
    static Point fromWindowSystem(QPointF point);
};

}  // namespace velto
