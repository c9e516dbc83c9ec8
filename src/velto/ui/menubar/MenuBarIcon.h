#pragma once

#include <QColor>
#include <QImage>

#include "velto/core/menubar/MenuBarIconLayout.h"

namespace velto {

// Draws the menu-bar item's pictures: 18 x 18 points at ratio 2, y up.
struct MenuBarIcon {
    // A transparent picture to draw into.
    static QImage blank();
    // Clears the picture and draws the mark at an opacity, in the desktop's
    // text colour made to stand out on light and dark panels alike.
    static void drawMark(QImage& image, const MenuBarMark& mark, const QColor& color, double opacity = 1);
    // Clears the picture and draws the warning symbol, outlined in dark.
    static void drawWarning(QImage& image, const QColor& color);
};

}  // namespace velto
