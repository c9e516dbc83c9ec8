#include "velto/ui/kit/WindowDrag.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QStyleHints>
#include <QWidget>
#include <QWindow>

#include "platform/desktop/X11WindowMove.h"

namespace velto::kit {

WindowDrag::WindowDrag(QWidget& window) : QObject(&window), window_(window) {
    window.installEventFilter(this);
}

// A press reaches the window only when no control under the pointer took it;
// its moves and release reach it when that control lets them pass.
bool WindowDrag::eventFilter(QObject* watched, QEvent* event) {
    if (watched != &window_) return false;
    switch (event->type()) {
        case QEvent::MouseButtonPress: {
            const auto& press = static_cast<const QMouseEvent&>(*event);
            pressedAt_ = press.button() == Qt::LeftButton ? std::optional(press.globalPosition()) : std::nullopt;
            moving_ = false;
            return false;
        }
        case QEvent::MouseButtonRelease:
            pressedAt_.reset();
            // Once the window manager has the pointer, the release is its own. One that still reaches
            // the window came before it took the pointer (a drag whose events arrive together), and
            // the move it starts after would never end.
            if (moving_ && window_.windowHandle()) platform::desktop::cancelWindowManagerMove(*window_.windowHandle());
            moving_ = false;
            return false;
        case QEvent::MouseMove: {
            const auto& move = static_cast<const QMouseEvent&>(*event);
            if (!pressedAt_) return false;
            if (!(move.buttons() & Qt::LeftButton)) {
                pressedAt_.reset();
                return false;
            }
            if ((move.globalPosition() - *pressedAt_).manhattanLength() < QGuiApplication::styleHints()->startDragDistance()) return false;
            pressedAt_.reset();
            // The window manager has the pointer from here and ends the move on the release.
            QWindow* handle = window_.windowHandle();
            moving_ = handle && handle->startSystemMove();
            return moving_;
        }
        default:
            return false;
    }
}

}  // namespace velto::kit
