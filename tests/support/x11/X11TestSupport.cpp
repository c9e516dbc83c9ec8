#include "support/x11/X11TestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QWidget>

// Xlib's macros (Bool, Status) break Qt headers included after it.
#include <X11/Xlib.h>

namespace testsupport {

bool eventually(const std::function<bool()>& condition, int milliseconds) {
    QElapsedTimer timer;
    timer.start();
    while (!condition() && timer.elapsed() < milliseconds) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return condition();
}

void settle(int milliseconds) {
    eventually([] { return false; }, milliseconds);
}

std::string run(const QString& program, const QStringList& arguments, const QByteArray& input) {
    QProcess process;
    process.start(program, arguments);
    if (!input.isNull()) {
        process.write(input);
        process.closeWriteChannel();
    }
    EXPECT_TRUE(eventually([&] { return process.state() == QProcess::NotRunning; })) << program.toStdString();
    return process.readAllStandardOutput().toStdString();
}

void xdotool(const QStringList& arguments) {
    run("xdotool", arguments);
}

void focus(QWidget& window) {
    window.resize(300, 80);
    window.show();
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    Window id = window.winId();
    ASSERT_TRUE(eventually([&] {
        XWindowAttributes attributes{};
        return XGetWindowAttributes(display, id, &attributes) && attributes.map_state == IsViewable;
    }));
    XSetInputFocus(display, id, RevertToParent, CurrentTime);
    XSync(display, False);
    XCloseDisplay(display);
    ASSERT_TRUE(eventually([&] { return QApplication::focusWidget() != nullptr || window.isActiveWindow(); }));
}

}  // namespace testsupport
