#pragma once

// Walking a window's Tab stops as a keyboard user does, drawing each stop
// with its focus and without it.

#include <QImage>
#include <Qt>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

class QWidget;

namespace testsupport {

struct TabStop {
    QWidget* widget;
    std::string name;  // its object name
    // Whether the window drawn around the widget (render(), ratio 2) differs
    // with the focus on it from without: what a user sees, cut where the window cuts it.
    bool showsFocus;
    // Whether it shows whole in its window, or fills the view that scrolls it.
    bool inView;
};

struct TabWalk {
    std::vector<TabStop> stops;
    // Tab came back to the first stop (else it stayed in a widget, or the limit was reached).
    bool closed = false;
};

// The window drawn around the widget (render(), ratio 2), `margin` points on
// every side as far as the window reaches: what a user sees of it.
QImage renderAround(QWidget& widget, int margin);

// Whether the window drawn around the widget holding the focus shows otherwise
// once it loses it; it holds the focus again after.
bool drawsItsFocus(QWidget& focused);
// Whether the widget shows whole inside its window and every view around it,
// or, taller than a view that scrolls it, fills that view.
bool liesInView(const QWidget& widget);

// Activates the window and presses Tab (or Shift+Tab) with nothing focused:
// where the focus goes first.
QWidget* firstStop(QWidget& window, bool forward = true);

// Activates the window of `first`, gives `first` the focus as Tab would and
// presses Tab (Shift+Tab backwards) until the focus is back at the first stop,
// stays where it was (the widget took the Tab as text) or `limit` stops were
// made. The first stop is where the focus went (a list hands it on to a row's control).
TabWalk walkTab(QWidget& first, bool forward = true, std::size_t limit = 400);

// Holds the key down through `repeats` of X's key repeat, as X delivers it:
// a press, then per repeat a release and a press with one timestamp (every
// other pair marked as a repeat, the others not, as Qt marks them only when
// the press was queued in time), then the release. Each event passes the
// application's filters of X's events first, as Qt reads it, and carries the
// state they leave it; each press passes the shortcut check first, as Qt's
// do. Each event goes where the
// keyboard is then (a modal window's focus, once one shows), each from the
// event loop running then, so an alert the key opened sees the rest.
// `released` runs once the key is up, in that loop (to answer the alert).
// Through an accessibility bridge, as one hands the events on while an
// assistive technology listens, each press's shortcut check is the server's,
// and then the press and the release reach the window as copies that keep the
// state and lose the server's time.
enum class KeyPath { direct, throughBridge };
void holdKey(Qt::Key key, int repeats, KeyPath path = KeyPath::direct, const std::function<void()>& released = {});

// The window's visible, enabled controls that a click acts on: buttons,
// switches, tiles and text fields.
std::vector<QWidget*> clickableControls(QWidget& window);

}  // namespace testsupport
