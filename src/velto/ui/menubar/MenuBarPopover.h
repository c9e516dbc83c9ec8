#pragma once

#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

#include "velto/core/ScreenGeometry.h"

namespace velto {

class MenuBarPopoverView;
class ScreenProviding;

// The frameless popup window that holds the popover's content, as large as
// the content asks. It opens below the tray icon (or, when the tray does not
// tell where that is, in the top-right corner of the screen under the
// pointer), follows the content's size while open, and closes on a click
// outside it; that click goes nowhere else. Main thread only.
class MenuBarPopover : public QWidget {
    Q_OBJECT

public:
    // `compositing` tells whether translucent windows show as such; without
    // it the rounded corners are cut out of the window.
    MenuBarPopover(std::unique_ptr<MenuBarPopoverView> view, const ScreenProviding& screens, std::function<bool()> compositing);
    ~MenuBarPopover() override;

    MenuBarPopoverView& view() const { return *view_; }

    // Reads the shared objects afresh, places the window and shows it.
    void open(std::optional<Rect> iconFrame);
    void performClose();
    bool isShown() const { return isVisible(); }
    // Bottom-left origin and size, y up.
    const Rect& frame() const { return frame_; }

protected:
    bool event(QEvent* event) override;
    bool focusNextPrevChild(bool next) override;

private:
    void place();

    MenuBarPopoverView* view_;
    const ScreenProviding& screens_;
    std::function<bool()> compositing_;
    std::optional<Rect> iconFrame_;
    Rect frame_;
};

}  // namespace velto
