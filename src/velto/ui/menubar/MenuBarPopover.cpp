#include "velto/ui/menubar/MenuBarPopover.h"

#include <QEvent>
#include <QRegion>
#include <cmath>

#include "velto/core/kit/ScreenProviding.h"
#include "velto/core/menubar/MenuBarPopoverLayout.h"
#include "velto/ui/kit/KeyboardFocus.h"
#include "velto/ui/kit/Paint.h"
#include "velto/ui/menubar/MenuBarPopoverView.h"

namespace velto {

MenuBarPopover::MenuBarPopover(std::unique_ptr<MenuBarPopoverView> view, const ScreenProviding& screens, std::function<bool()> compositing)
    : QWidget(nullptr, Qt::Popup | Qt::FramelessWindowHint),
      view_(view.release()),
      screens_(screens),
      compositing_(std::move(compositing)) {
    setObjectName("menuBarPopoverWindow");
    setAttribute(Qt::WA_TranslucentBackground);
    // The click that closes the popover is not handed on: on the tray icon it
    // would open it again at once.
    setAttribute(Qt::WA_NoMouseReplay);
    view_->setParent(this);
}

MenuBarPopover::~MenuBarPopover() = default;

void MenuBarPopover::open(std::optional<Rect> iconFrame) {
    iconFrame_ = iconFrame;
    view_->sync();
    place();
    show();
    raise();
    activateWindow();
}

void MenuBarPopover::performClose() {
    // Its keyboard grab goes as it hides: a key that closed it stops here first.
    kit::handKeyboardBack(*this);
    hide();
}

void MenuBarPopover::place() {
    const QSize ideal = view_->sizeHint();
    const Size size{double(ideal.width()), double(ideal.height())};
    const Point origin = MenuBarPopoverLayout::origin(size, iconFrame_, screens_);
    frame_ = {origin.x, origin.y, size.width, size.height};
    const Rect window = screens_.windowSystemRect(frame_);
    setGeometry(int(std::lround(window.x)), int(std::lround(window.y)), ideal.width(), ideal.height());
    view_->setGeometry(0, 0, ideal.width(), ideal.height());
    if (compositing_ && compositing_())
        clearMask();
    else
        setMask(QRegion(kit::roundedRect(QRectF(rect()), MenuBarPopoverLayout::cornerRadius).toFillPolygon().toPolygon()));
}

bool MenuBarPopover::focusNextPrevChild(bool next) {
    return kit::passFocusOn(*this, next);
}

bool MenuBarPopover::event(QEvent* event) {
    // The content asked for another size (a grant came, a transcript went).
    if (event->type() == QEvent::LayoutRequest && isVisible() && view_->sizeHint() != view_->size()) place();
    return QWidget::event(event);
}

}  // namespace velto
