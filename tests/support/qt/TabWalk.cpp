#include "support/qt/TabWalk.h"

#include <QAbstractButton>
#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QDialog>
#include <QEventLoop>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTest>
#include <QtTest/qtestspontaneevent.h>
#include <QTextEdit>
#include <QWidget>
#include <QWindow>
#include <cmath>
#include <xcb/xproto.h>

#include "support/qt/UiHarness.h"
#include "velto/core/kit/FocusRingLayout.h"
#include "velto/ui/kit/KeyboardFocus.h"
#include "velto/ui/kit/Paint.h"

namespace testsupport {

namespace {

// Around the widget, room for a ring drawn outside it (a link's).
constexpr int ringRoom = 8;

// Whether the focus shows as the ring: pixels that differ are the ring's
// colour over what was there, not merely another look of the control.
bool ringShows(const QImage& with, const QImage& without) {
    constexpr double tolerance = 3.5 / 255;
    constexpr int enough = 8;  // a few whole pixels of a ring two points wide
    int ringed = 0;
    for (int y = 0; y < with.height() && ringed < enough; ++y)
        for (int x = 0; x < with.width(); ++x) {
            const QColor before = without.pixelColor(x, y), after = with.pixelColor(x, y);
            if (before == after) continue;
            const velto::Rgba expected = velto::over(velto::FocusRingLayout::color, {before.redF(), before.greenF(), before.blueF(), 1});
            if (std::abs(after.redF() - expected.red) <= tolerance && std::abs(after.greenF() - expected.green) <= tolerance &&
                std::abs(after.blueF() - expected.blue) <= tolerance)
                ++ringed;
        }
    return ringed >= enough;
}

}  // namespace

QImage renderAround(QWidget& widget, int margin) {
    QWidget& window = *widget.window();
    const QRect area = QRect(widget.mapTo(&window, QPoint(0, 0)), widget.size()).adjusted(-margin, -margin, margin, margin) & window.rect();
    layOut(window);
    QImage image((QSizeF(area.size()) * renderRatio).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(renderRatio);
    image.fill(velto::kit::color(velto::VeltoStyle::bg0));
    window.render(&image, QPoint(), QRegion(area), QWidget::DrawChildren);
    return image;
}

bool drawsItsFocus(QWidget& focused) {
    const QImage with = renderAround(focused, ringRoom);
    focused.clearFocus();
    const QImage without = renderAround(focused, ringRoom);
    focused.setFocus(Qt::OtherFocusReason);
    // A field shows its caret instead.
    return velto::kit::showsCaret(focused) ? with != without : ringShows(with, without);
}

bool liesInView(const QWidget& widget) {
    return velto::kit::isInView(widget);
}

QWidget* firstStop(QWidget& window, bool forward) {
    QApplication::setActiveWindow(&window);
    if (QWidget* focused = QApplication::focusWidget()) focused->clearFocus();  // activation gives it
    QTest::keyClick(&window, forward ? Qt::Key_Tab : Qt::Key_Backtab);
    return QApplication::focusWidget();
}

TabWalk walkTab(QWidget& first, bool forward, std::size_t limit) {
    QApplication::setActiveWindow(first.window());
    if (QWidget* focused = QApplication::focusWidget()) focused->clearFocus();  // activation may have given it
    first.setFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    TabWalk walk;
    QWidget* start = QApplication::focusWidget();
    for (QWidget* at = start; at && walk.stops.size() < limit;) {
        walk.stops.push_back({at, at->objectName().toStdString(), drawsItsFocus(*at), liesInView(*at)});
        QTest::keyClick(at, forward ? Qt::Key_Tab : Qt::Key_Backtab);
        QWidget* next = QApplication::focusWidget();
        walk.closed = next == start;
        if (next == at || walk.closed) break;
        at = next;
    }
    return walk;
}

std::vector<QWidget*> clickableControls(QWidget& window) {
    std::vector<QWidget*> controls;
    for (QWidget* widget : window.findChildren<QWidget*>()) {
        if (!widget->isVisible() || !widget->isEnabled()) continue;
        const auto* plain = qobject_cast<const QPlainTextEdit*>(widget);
        const auto* rich = qobject_cast<const QTextEdit*>(widget);
        if (qobject_cast<QAbstractButton*>(widget) || qobject_cast<QLineEdit*>(widget) ||
            (plain && plain->textInteractionFlags() != Qt::NoTextInteraction) ||
            (rich && rich->textInteractionFlags() != Qt::NoTextInteraction))
            controls.push_back(widget);
    }
    return controls;
}

namespace {

// The X key code of each key the tables hold, as on a US keyboard.
quint32 xKeyCode(Qt::Key key) {
    switch (key) {
        case Qt::Key_Space:
            return 65;
        case Qt::Key_Return:
            return 36;
        case Qt::Key_Enter:
            return 104;
        case Qt::Key_Down:
            return 116;
        case Qt::Key_Q:
            return 24;
        default:
            ADD_FAILURE() << "no X key code for " << QKeySequence(key).toString().toStdString();
            return 0;
    }
}

}  // namespace

void holdKey(Qt::Key key, int repeats, KeyPath path, const std::function<void()>& released) {
    // X's milliseconds, running on from one hold to the next.
    static quint64 time = 1'000'000;
    struct Step {
        QEvent::Type type;
        bool repeat;
        quint64 time;
    };
    std::vector<Step> steps{{QEvent::KeyPress, false, time}};
    for (int i = 0; i < repeats; ++i) {
        time += i == 0 ? 500 : 40;
        steps.push_back({QEvent::KeyRelease, i % 2 == 0, time});
        steps.push_back({QEvent::KeyPress, i % 2 == 0, time});
    }
    time += 30;
    steps.push_back({QEvent::KeyRelease, false, time});
    time += 1000;

    const QString text = key == Qt::Key_Space ? QString(" ") : key == Qt::Key_Return || key == Qt::Key_Enter ? QString("\r")
                         : key >= Qt::Key_A && key <= Qt::Key_Z                           ? QString(QChar(char16_t(key))).toLower()
                                                                                           : QString();
    const quint32 keycode = xKeyCode(key);
    QEventLoop loop;
    const QPointer<QWidget> modalBefore = QApplication::activeModalWidget();
    std::size_t next = 0;
    const std::function<void()> finish = [&] {
        if (released) released();
        // A dialog the key opened and nothing answered would hold the test for ever.
        if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget()); dialog && dialog != modalBefore) dialog->reject();
        loop.quit();
    };
    std::function<void()> deliver = [&] {
        const Step step = steps[next++];
        // Queued first: the event may open a modal window, whose loop takes the next.
        QMetaObject::invokeMethod(qApp, next < steps.size() ? deliver : finish, Qt::QueuedConnection);
        // Qt sends a key event to the window with the keyboard, which hands it to its focus.
        QWidget* modal = QApplication::activeModalWidget();
        QWidget* focus = modal ? (modal->focusWidget() ? modal->focusWidget() : modal) : QApplication::focusWidget();
        if (!focus) focus = QApplication::activeWindow();
        QWindow* window = focus ? focus->window()->windowHandle() : nullptr;
        if (!window) return;
        // As Qt reads the server's event: the application's filters of X's
        // events first (the one that marks a repeat in the event's state).
        xcb_key_press_event_t native{};
        native.response_type = step.type == QEvent::KeyPress ? XCB_KEY_PRESS : XCB_KEY_RELEASE;
        native.detail = xcb_keycode_t(keycode);
        native.time = xcb_timestamp_t(step.time);
        qintptr result = 0;
        QAbstractEventDispatcher::instance()->filterNativeEvent("xcb_generic_event_t", &native, &result);
        // From the server, as Qt sends them (sendEvent would make them the
        // application's own, which Qt checks for shortcuts again); a bridge's
        // copy is the application's own and has no time.
        auto send = [&](QEvent::Type type, bool copy) {
            QKeyEvent event(type, key, Qt::NoModifier, keycode, 0, native.state, text, step.repeat);
            if (copy) return QApplication::sendEvent(window, &event) && event.isAccepted();
            event.setTimestamp(step.time);
            QSpontaneKeyEvent::setSpontaneous(&event);
            return qApp->notify(window, &event) && event.isAccepted();
        };
        // As Qt delivers a press: the shortcut check first, carrying the
        // event's state; the shortcut map when nothing took the check; the
        // press unless a shortcut took it.
        if (step.type == QEvent::KeyPress && !send(QEvent::ShortcutOverride, false) &&
            qt_sendShortcutOverrideEvent(focus, step.time, key, Qt::NoModifier, text, step.repeat))
            return;
        send(step.type, path == KeyPath::throughBridge);
    };
    QMetaObject::invokeMethod(qApp, deliver, Qt::QueuedConnection);
    loop.exec();
}

}  // namespace testsupport
