#pragma once

// Walking a window's Tab stops as a keyboard user does, drawing each stop
// with its focus and without it.

#include <cstddef>
#include <string>
#include <vector>

class QWidget;

namespace testsupport {

struct TabStop {
    QWidget* widget;
    std::string name;  // its object name
    // Whether the widget drawn with the focus (render(), ratio 2) differs from it drawn without.
    bool showsFocus;
};

struct TabWalk {
    std::vector<TabStop> stops;
    // Tab came back to the first stop (else it stayed in a widget, or the limit was reached).
    bool closed = false;
};

// Whether the widget holding the focus draws otherwise once it loses it
// (render(), ratio 2); it holds the focus again after.
bool drawsItsFocus(QWidget& focused);

// Activates the window of `first`, gives `first` the focus as Tab would and
// presses Tab until the focus is back at the first stop, stays where it was
// (the widget took the Tab as text) or `limit` stops were made. The first
// stop is where the focus went (a list hands it on to a row's control).
TabWalk walkTab(QWidget& first, std::size_t limit = 400);

}  // namespace testsupport
