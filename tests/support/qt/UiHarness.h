#pragma once

// The offscreen harness of the interface tests. Programs linked with
// test_main_ui get, before their first test:
//   - the offscreen platform with two screens at device pixel ratio 2:
//     "main" 1440 x 900 at (0, 0) (primary) and "side" 1920 x 1080 at (1440, 0),
//     in Qt's coordinates (top-left origin);
//   - the dark Fusion style and the keyboard of the application
//     (kit::applyApplicationStyle, kit::installKeyboard),
//     no platform theme, the pinned fonts (Inter, JetBrains Mono);
//   - time zone UTC and locale en_US.
//
// Rendering and probing (see README.md):
//   QImage image = testsupport::render(widget);          // at ratio 2 over bg0
//   EXPECT_TRUE(testsupport::looksLike(image, {10, 4}, velto::over(fill, velto::VeltoStyle::bg0)));
// Points are logical points in the widget (top-left origin, y down), as the
// interface's layouts give them; probe flat areas, never an edge.

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QObject>
#include <QPointF>
#include <string>

#include "velto/core/kit/Rgba.h"
#include "velto/core/kit/VeltoStyle.h"

class QWidget;

namespace testsupport {

inline constexpr double renderRatio = 2;

// Sets the environment for the harness; call before the QApplication exists.
void prepareUiEnvironment();
// Styles the application; call once the QApplication exists.
void finishUiEnvironment();

// Lays out the widget and every widget inside it, parents first, as showing
// it would (no show needed): geometry can be checked after this.
void layOut(QWidget& widget);

// The widget and its children drawn into an image of twice its size (device
// pixel ratio 2) filled with `background` first. Lays the widget out first;
// it needs no showing.
QImage render(QWidget& widget, velto::Rgba background = velto::VeltoStyle::bg0);

// The colour of the image at a logical point.
QColor probe(const QImage& image, QPointF at);

// Whether the colour at the point is the expected one, each 8-bit channel
// within `tolerance`. An expected colour with opacity below 1 is taken as
// painted over the render background bg0.
::testing::AssertionResult looksLike(const QImage& image, QPointF at, velto::Rgba expected, int tolerance = 2);

// The child with that object name (the control's name in its component),
// or a failure of the current test.
template <class T = QWidget>
T* control(const QObject& root, const char* objectName) {
    T* found = root.findChild<T*>(QString::fromUtf8(objectName));
    if (!found) ADD_FAILURE() << "no control named " << objectName;
    return found;
}

}  // namespace testsupport
