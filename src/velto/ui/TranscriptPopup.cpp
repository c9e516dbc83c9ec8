#include "velto/ui/TranscriptPopup.h"

#include <QApplication>
#include <QEasingCurve>
#include <QKeyEvent>
#include <QPropertyAnimation>
#include <QScreen>
#include <QShortcut>
#include <QVBoxLayout>
#include <QWidget>

#include "platform/desktop/Pasteboard.h"
#include "velto/core/TranscriptPopupLayout.h"
#include "velto/ui/TranscriptView.h"

namespace velto {

namespace {

// Takes Escape from every window of the application while the popup shows.
class EscapeMonitor : public QObject {
public:
    explicit EscapeMonitor(std::function<void()> onEscape) : onEscape_(std::move(onEscape)) { qApp->installEventFilter(this); }
    ~EscapeMonitor() override { qApp->removeEventFilter(this); }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() != QEvent::KeyPress || static_cast<QKeyEvent*>(event)->key() != Qt::Key_Escape) return false;
        onEscape_();
        return true;
    }

private:
    std::function<void()> onEscape_;
};

}  // namespace

TranscriptPopup::TranscriptPopup(platform::desktop::Pasteboard& pasteboard, QObject* parent) : QObject(parent), pasteboard_(pasteboard) {}

TranscriptPopup::~TranscriptPopup() { removeEscapeMonitor(); }

void TranscriptPopup::show(const std::string& text) {
    QPointer<TranscriptPopup> self(this);
    auto onCopy = [self, text] {
        if (!self) return;
        self->pasteboard_.clearContents();
        self->pasteboard_.setString(text);
        self->hide();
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
        for (auto key : {Qt::Key_Return, Qt::Key_Enter}) {
            auto* shortcut = new QShortcut(QKeySequence(key), panel_.get());
            connect(shortcut, &QShortcut::activated, hostingView_, &TranscriptView::copy);
        }
    }
    hostingView_->setContent(text, onCopy, onDismiss);

    QSize fitting = hostingView_->sizeHint();
    if (fitting.width() > 0 && fitting.height() > 0) panel_->resize(fitting);
    position(panel_.get());

    if (fade_) fade_->stop();
    panel_->setWindowOpacity(0);
    panel_->show();
    panel_->raise();
    panel_->activateWindow();
    animateOpacity(1, 180, true, false);
    installEscapeMonitor();
}

void TranscriptPopup::hide() {
    removeEscapeMonitor();
    if (!panel_) return;
    animateOpacity(0, 120, false, true);
}

void TranscriptPopup::installEscapeMonitor() {
    removeEscapeMonitor();
    QPointer<TranscriptPopup> self(this);
    escapeMonitor_ = std::make_unique<EscapeMonitor>([self] {
        if (self) self->hide();
    });
}

void TranscriptPopup::removeEscapeMonitor() { escapeMonitor_.reset(); }

void TranscriptPopup::position(QWidget* panel) {
    QScreen* screen = QGuiApplication::primaryScreen();
    QSize size = panel->size();
    std::optional<Point> topLeft;
    if (screen) {
        QRect visible = screen->availableGeometry();
        topLeft = TranscriptPopupLayout::panelTopLeft(Rect{double(visible.x()), double(visible.y()), double(visible.width()), double(visible.height())},
                                                      primaryScreenHeight().value_or(screen->geometry().height()),
                                                      Size{double(size.width()), double(size.height())});
    }
    if (!topLeft) {
        // No screen known: centre on whatever the window system offers.
        QRect area = screen ? screen->geometry() : QRect(0, 0, size.width(), size.height());
        panel->move(area.center() - QPoint(size.width() / 2, size.height() / 2));
        return;
    }
    panel->move(qRound(topLeft->x), qRound(topLeft->y));
}

void TranscriptPopup::animateOpacity(double to, int milliseconds, bool easeOut, bool hideWhenDone) {
    if (fade_) fade_->stop();
    auto* animation = new QPropertyAnimation(panel_.get(), "windowOpacity", this);
    animation->setDuration(milliseconds);
    animation->setEndValue(to);
    if (easeOut) {
        QEasingCurve curve(QEasingCurve::BezierSpline);
        curve.addCubicBezierSegment(QPointF(0, 0), QPointF(0.58, 1), QPointF(1, 1));
        animation->setEasingCurve(curve);
    }
    QPointer<QWidget> panel(panel_.get());
    if (hideWhenDone)
        connect(animation, &QAbstractAnimation::finished, this, [panel] {
            if (panel) panel->hide();
        });
    fade_ = animation;
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

}  // namespace velto
