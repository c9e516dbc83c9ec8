#include "velto/ui/indicators/OverlayPanel.h"

#include <QEvent>
#include <QPointer>
#include <QRegion>
#include <cmath>

#include "velto/core/indicators/OverlayChrome.h"
#include "velto/core/kit/ScreenProviding.h"
#include "velto/ui/indicators/IndicatorPainting.h"
#include "velto/ui/kit/WindowFade.h"

namespace velto {

OverlayPanel::OverlayPanel(const IndicatorContext& context, std::unique_ptr<QWidget> view, Size creationSize, bool followsView)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus | Qt::WindowStaysOnTopHint |
                           Qt::WindowTransparentForInput | Qt::X11BypassWindowManagerHint),
      context_(context),
      view_(view.release()),
      frame_{0, 0, creationSize.width, creationSize.height},
      followsView_(followsView) {
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_X11DoNotAcceptFocus);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    view_->setParent(this);
    view_->setAttribute(Qt::WA_TransparentForMouseEvents);
    if (followsView_) fitToView();
    applyGeometry();
}

OverlayPanel::~OverlayPanel() = default;

void OverlayPanel::setOrigin(Point origin) {
    setFrame({origin.x, origin.y, frame_.width, frame_.height});
}

void OverlayPanel::setFrame(const Rect& frame) {
    frame_ = frame;
    applyGeometry();
}

void OverlayPanel::fitToView() {
    const QSize ideal = view_->sizeHint();
    if (!ideal.isValid() || (ideal.width() == frame_.width && ideal.height() == frame_.height)) return;
    // y up: keeping the top edge where it was moves the origin.
    setFrame({frame_.x, frame_.maxY() - ideal.height(), double(ideal.width()), double(ideal.height())});
}

void OverlayPanel::applyGeometry() {
    const Rect window = context_.screens.windowSystemRect(frame_);
    const QRect geometry(int(std::lround(window.x)), int(std::lround(window.y)), int(std::lround(window.width)),
                         int(std::lround(window.height)));
    if (geometry != QWidget::geometry()) setGeometry(geometry);
    view_->setGeometry(0, 0, geometry.width(), geometry.height());
    applyShape();
}

void OverlayPanel::applyShape() {
    const auto* outlined = dynamic_cast<const indicators::OutlinedView*>(view_);
    if (!outlined || (context_.compositing && context_.compositing())) {
        if (!mask().isEmpty()) clearMask();
        return;
    }
    const QRegion shape(outlined->outline().toFillPolygon().toPolygon());
    if (shape != mask()) setMask(shape);
}

bool OverlayPanel::event(QEvent* event) {
    if (event->type() == QEvent::LayoutRequest && followsView_) {
        const Size before = size();
        fitToView();
        if (size() != before && onResize) onResize();
    }
    return QWidget::event(event);
}

void OverlayPanel::fadeIn() {
    ++showGeneration_;
    fade_.reset();
    kit::setWindowOpacity(*this, 0);
    applyShape();  // the compositor may have come or gone since the last show
    show();
    raise();
    fade(1, OverlayChrome::fadeIn, {});
}

void OverlayPanel::fadeOut() {
    QPointer<OverlayPanel> self(this);
    const std::uint64_t generation = showGeneration_;
    fade(0, OverlayChrome::fadeOut, [self, generation] {
        if (self && self->showGeneration_ == generation) self->hide();
    });
}

void OverlayPanel::fade(double to, const AnimationTiming& timing, std::function<void()> completion) {
    QPointer<OverlayPanel> self(this);
    // Without a compositor the window shows at full opacity whatever is set.
    const bool animates = context_.compositing && context_.compositing();
    fade_ =
        kit::fadeWindow(context_.animator, *this, to, animates ? timing : AnimationTiming{}, [self, completion = std::move(completion)] {
            if (!self) return;
            self->fade_.reset();
            if (completion) completion();
        });
}

}  // namespace velto
