#include "velto/ui/TranscriptPopup.h"

#include <QApplication>
#include <QKeyEvent>
#include <QRegion>
#include <QScreen>
#include <QVBoxLayout>
#include <QWidget>

#include "platform/desktop/Pasteboard.h"
#include "platform/desktop/X11KeyRepeats.h"
#include "velto/core/TranscriptPopupLayout.h"
#include "velto/core/kit/ScreenProviding.h"
#include "velto/ui/TranscriptView.h"
#include "velto/ui/kit/TextView.h"
#include "velto/ui/kit/KeyboardFocus.h"
#include "velto/ui/kit/WindowFade.h"

namespace velto {

namespace {

// Escape from every window of the application closes the popup, and Return
// or Enter in the popup copies, while it shows. Taken where a key reaches a
// widget, after the window that got it first: an accessibility bridge takes
// every key there before anything else sees it, so the assistive
// technologies hear the key first, and one they consume never acts.
class KeyMonitor : public QObject {
public:
    KeyMonitor(QWidget& panel, std::function<void()> onEscape, std::function<void()> onReturn)
        : panel_(&panel), onEscape_(std::move(onEscape)), onReturn_(std::move(onReturn)) {
        qApp->installEventFilter(this);
    }
    ~KeyMonitor() override { qApp->removeEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress || !watched->isWidgetType()) return false;
        auto& key = static_cast<QKeyEvent&>(*event);
        const bool returnKey = (key.key() == Qt::Key_Return || key.key() == Qt::Key_Enter) &&
                               !(key.modifiers() & ~Qt::KeypadModifier) && panel_ &&
                               static_cast<QWidget*>(watched)->window() == panel_;
        if (key.key() != Qt::Key_Escape && !returnKey) return false;
        // The rest of a held key acts on nothing.
        if (!platform::desktop::X11KeyRepeats::repeats(key)) (returnKey ? onReturn_ : onEscape_)();
        return true;
    }

private:
    QPointer<QWidget> panel_;
    std::function<void()> onEscape_;
    std::function<void()> onReturn_;
};

}  // namespace

TranscriptPopup::TranscriptPopup(platform::desktop::Pasteboard& pasteboard, const Animator& animator, const ScreenProviding& screens,
                                 std::function<bool()> compositing, QObject* parent)
    : QObject(parent), pasteboard_(pasteboard), animator_(animator), screens_(screens), compositing_(std::move(compositing)) {}

TranscriptPopup::~TranscriptPopup() {
    removeEscapeMonitor();
}

void TranscriptPopup::show(const std::string& text) {
    QPointer<TranscriptPopup> self(this);
    auto onCopy = [self, text] {
        if (!self) return;
        // Closing first: the keyboard goes back at once, while writing the
        // clipboard may wait on the X server.
        self->hide();
        self->pasteboard_.clearContents();
        self->pasteboard_.setString(text);
    };
    auto onDismiss = [self] {
        if (self) self->hide();
    };

    if (!panel_) {
        panel_ = std::make_unique<QWidget>(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
        panel_->setAttribute(Qt::WA_TranslucentBackground);
        panel_->resize(int(TranscriptPopupLayout::initialContentWidth), int(TranscriptPopupLayout::initialContentHeight));
        auto* layout = new QVBoxLayout(panel_.get());
        layout->setContentsMargins(0, 0, 0, 0);
        hostingView_ = new TranscriptView(panel_.get());
        layout->addWidget(hostingView_);
    }
    hostingView_->setContent(text, onCopy, onDismiss);
    // Each showing starts where a new one would, on the transcript.
    hostingView_->transcript().setFocus(Qt::OtherFocusReason);

    QSize fitting = hostingView_->fittingSize(maximumPanelHeight());
    if (fitting.width() > 0 && fitting.height() > 0) panel_->resize(fitting);
    position(panel_.get());
    applyShape();  // the compositor may have come or gone since the last show

    fade_.reset();
    kit::setWindowOpacity(*panel_, 0);
    kit::showActivated(*panel_);
    fade(1, TranscriptPopupLayout::fadeIn, false);
    installEscapeMonitor();
}

void TranscriptPopup::hide() {
    removeEscapeMonitor();
    if (!panel_) return;
    // What is typed next is meant for the application under it, not for a card fading out.
    if (panel_->isVisible()) kit::handKeyboardBack(*panel_);
    fade(0, TranscriptPopupLayout::fadeOut, true);
}

void TranscriptPopup::installEscapeMonitor() {
    removeEscapeMonitor();
    QPointer<TranscriptPopup> self(this);
    escapeMonitor_ = std::make_unique<KeyMonitor>(
        *panel_,
        [self] {
            if (self) self->hide();
        },
        [self] {
            if (self && self->hostingView_) self->hostingView_->copy();
        });
}

void TranscriptPopup::removeEscapeMonitor() {
    escapeMonitor_.reset();
}

int TranscriptPopup::maximumPanelHeight() const {
    if (const auto main = screens_.mainScreen()) return int(TranscriptPopupLayout::maximumPanelHeight(main->visibleFrame));
    // Centred on whatever the window system offers (see position).
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry().height() : int(TranscriptPopupLayout::fallbackMaximumPanelHeight);
}

void TranscriptPopup::position(QWidget* panel) {
    const QSize size = panel->size();
    const auto main = screens_.mainScreen();
    const auto origin = TranscriptPopupLayout::panelOrigin(main ? std::optional<Rect>(main->visibleFrame) : std::nullopt,
                                                           Size{double(size.width()), double(size.height())});
    if (!origin) {
        // No screen known: centre on whatever the window system offers.
        QScreen* screen = QGuiApplication::primaryScreen();
        QRect area = screen ? screen->geometry() : QRect(0, 0, size.width(), size.height());
        panel->move(area.center() - QPoint(size.width() / 2, size.height() / 2));
        return;
    }
    const Rect frame = screens_.windowSystemRect(Rect{origin->x, origin->y, double(size.width()), double(size.height())});
    panel->move(qRound(frame.x), qRound(frame.y));
}

void TranscriptPopup::applyShape() {
    if (compositing_ && compositing_()) {
        if (!panel_->mask().isEmpty()) panel_->clearMask();
        return;
    }
    // The view fills the panel: its outline is in the panel's coordinates.
    hostingView_->resize(panel_->size());
    const QRegion shape(hostingView_->outline().toFillPolygon().toPolygon());
    if (shape != panel_->mask()) panel_->setMask(shape);
}

void TranscriptPopup::fade(double to, const AnimationTiming& timing, bool hideWhenDone) {
    QPointer<QWidget> panel(panel_.get());
    QPointer<TranscriptPopup> self(this);
    fade_ = kit::fadeWindow(animator_, *panel_, to, timing, [self, panel, hideWhenDone] {
        if (hideWhenDone && panel) panel->hide();
        if (self) self->fade_.reset();
    });
}

}  // namespace velto
