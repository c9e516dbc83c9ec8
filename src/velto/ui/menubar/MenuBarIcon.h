#pragma once

#include <QColor>
#include <QImage>

#include "velto/core/menubar/MenuBarIconLayout.h"

namespace velto {

// Draws the menu-bar item's pictures: 18 x 18 points at ratio 2, y up.
// Main thread only.
struct MenuBarIcon {
    // A transparent picture to draw into.
    static QImage blank();
    // Clears the picture and draws the mark in the desktop's text colour made
    // to stand out on light and dark panels alike.
    static void drawMark(QImage& image, const MenuBarMark& mark, const QColor& color);
    // The still mark in that colour: one picture shared by the whole process,
    // drawn on first use and again only when the desktop's colour changes.
    static QImage stillMark(const QColor& color);
    // Clears the picture and draws another over it at an opacity, as the
    // whole item fades.
    static void drawFaded(QImage& image, const QImage& picture, double opacity);
    // Clears the picture and draws the warning symbol, outlined in dark.
    static void drawWarning(QImage& image, const QColor& color);
};

}  // namespace velto
