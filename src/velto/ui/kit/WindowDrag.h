#pragma once

#include <QObject>
#include <QPointF>
#include <optional>

class QWidget;

namespace velto::kit {

// Lets the window manager move a top-level window by any part of it that no
// control takes. The move starts only once the pointer, pressed there, has
// travelled the platform's drag distance with the left button held: a click,
// however short, never moves the window. (A release that arrives with its
// press, as from a remote desktop or a dwell-click tool, is over before the
// window manager takes the pointer, and a move started on the press would
// never end; and a drag whose release reaches the window before the window
// manager took the pointer cancels the move.) A control that acts on a
// release must take its press as well.
class WindowDrag : public QObject {
public:
    // Watches the mouse events that reach the window; the window owns it.
    explicit WindowDrag(QWidget& window);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget& window_;
    std::optional<QPointF> pressedAt_;  // on the screen, while a left press no control took is held
    bool moving_ = false;               // the window manager was asked to move the window
};

}  // namespace velto::kit
