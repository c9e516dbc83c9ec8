#pragma once

#include <QByteArray>
#include <QPoint>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <functional>
#include <string>

class QWidget;

namespace testsupport {

// Runs the event loop until the condition holds; false when it still does not
// after the time given.
bool eventually(const std::function<bool()>& condition, int milliseconds = 5000);
// Runs the event loop for a while.
void settle(int milliseconds);

// Runs a command while the event loop keeps going (this process may have to
// answer the command, as the clipboard owner does); its standard output.
std::string run(const QString& program, const QStringList& arguments, const QByteArray& input = {});
void xdotool(const QStringList& arguments);

// Shows the window and gives it the keyboard focus; there is no window manager.
void focus(QWidget& window);

// Openbox on the test's display while it lives, as a desktop has a window
// manager: it frames, places and moves windows.
class WindowManager {
public:
    WindowManager();
    ~WindowManager();
    WindowManager(const WindowManager&) = delete;
    WindowManager& operator=(const WindowManager&) = delete;

    // Waits until it has taken the display and frames new windows.
    bool running();

private:
    QProcess process_;
};

// Whether the window manager has put a frame around the window.
bool framed(QWidget& window);
// Where the window's top-left corner is on the screen, as the X server has it
// (not Qt's idea of it).
QPoint screenPosition(QWidget& window);

}  // namespace testsupport
