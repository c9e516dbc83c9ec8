// Another application's text field, for pasting into: a line edit alone in a
// window of its own that takes the keyboard focus once it shows and then says
// "ready <window id>". It prints "text <its text>" whenever the text changes,
// and clears the field when it reads "clear" from its standard input. With
// "--reads-changes" it also reads the clipboard one turn of its event loop
// after every change, as a program keeping its Paste action up to date does,
// and prints "read <what it got>".
#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QSocketNotifier>
#include <QTimer>
#include <cstdio>
#include <string>
#include <unistd.h>

// Xlib last: its macros break Qt headers.
#include <X11/Xlib.h>

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    QLineEdit field;
    field.setWindowTitle(QStringLiteral("paste target"));
    if (arguments.contains(QStringLiteral("--reads-changes")))
        QObject::connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, [] {
            QTimer::singleShot(0, [] {
                std::printf("read %s\n", QGuiApplication::clipboard()->text().toUtf8().constData());
                std::fflush(stdout);
            });
        });
    field.resize(300, 40);
    field.show();
    QObject::connect(&field, &QLineEdit::textChanged, [](const QString& text) {
        std::printf("text %s\n", text.toUtf8().constData());
        std::fflush(stdout);
    });

    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char line[64] = {};
        const auto got = ::read(STDIN_FILENO, line, sizeof line - 1);
        if (got <= 0) return QCoreApplication::quit();
        if (std::string(line).starts_with("clear")) field.clear();
    });

    // There is no window manager to give it the keyboard.
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    Display* display = x11 ? x11->display() : nullptr;
    QTimer viewable;
    QObject::connect(&viewable, &QTimer::timeout, [&] {
        XWindowAttributes attributes{};
        if (!display || !XGetWindowAttributes(display, Window(field.winId()), &attributes) || attributes.map_state != IsViewable) return;
        viewable.stop();
        XSetInputFocus(display, Window(field.winId()), RevertToParent, CurrentTime);
        XSync(display, False);
        std::printf("ready %lu\n", static_cast<unsigned long>(field.winId()));
        std::fflush(stdout);
    });
    viewable.start(10);
    return application.exec();
}
