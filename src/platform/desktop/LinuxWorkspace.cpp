#include "platform/desktop/LinuxWorkspace.h"

// Qt before Xlib: Xlib defines macros (Bool, Status) that break Qt headers.
#include <QDBusConnection>
#include <QDBusMessage>
#include <QUrl>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstring>

#include "platform/desktop/DesktopLog.h"
#include "platform/desktop/X11Display.h"

namespace platform::desktop {

namespace {

// One property of a window as bytes, or nothing; at most 64 KiB of it.
std::optional<std::string> windowProperty(Display* display, Window window, const char* name, Atom type, int format) {
    Atom property = XInternAtom(display, name, True);
    if (property == None) return std::nullopt;
    Atom actualType = None;
    int actualFormat = 0;
    unsigned long count = 0, remaining = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, window, property, 0, 16384, False, type, &actualType, &actualFormat, &count, &remaining, &data) !=
            Success ||
        !data)
        return std::nullopt;
    std::optional<std::string> result;
    if (actualType == type && actualFormat == format && count > 0) {
        // Format-32 items are longs in Xlib's buffer, whatever their wire size.
        std::size_t itemSize = format == 32 ? sizeof(long) : std::size_t(format / 8);
        result = std::string(reinterpret_cast<const char*>(data), count * itemSize);
    }
    XFree(data);
    return result;
}

std::optional<Window> activeWindow(Display* display, Window root) {
    auto bytes = windowProperty(display, root, "_NET_ACTIVE_WINDOW", XA_WINDOW, 32);
    if (!bytes || bytes->size() < sizeof(long)) return std::nullopt;
    long window = 0;
    std::memcpy(&window, bytes->data(), sizeof window);
    return window ? std::optional<Window>(Window(window)) : std::nullopt;
}

std::optional<std::string> nonEmpty(std::optional<std::string> text) {
    if (text) {
        while (!text->empty() && text->back() == '\0') text->pop_back();
        if (text->empty()) text.reset();
    }
    return text;
}

}  // namespace

LinuxWorkspace::LinuxWorkspace() = default;
LinuxWorkspace::~LinuxWorkspace() = default;

std::optional<RunningApplication> LinuxWorkspace::frontmostApplication() {
    if (display_ && display_->isBroken()) display_.reset();
    if (!display_) display_ = X11Display::open();
    if (!display_) return std::nullopt;
    Display* display = display_->get();

    X11Display::ErrorTrap trap(*display_);  // the window may vanish while we read it
    auto window = activeWindow(display, display_->rootWindow());
    if (!window) return std::nullopt;
    // A window manager may still name a window that was hidden (openbox
    // does when nothing else takes the focus): that is no frontmost window.
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(display, *window, &attributes) || attributes.map_state != IsViewable) return std::nullopt;

    RunningApplication application;
    std::optional<std::string> className, instanceName;
    XClassHint hint{};
    if (XGetClassHint(display, *window, &hint)) {
        if (hint.res_class) className = nonEmpty(std::string(hint.res_class));
        if (hint.res_name) instanceName = nonEmpty(std::string(hint.res_name));
        XFree(hint.res_class);
        XFree(hint.res_name);
    }
    Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    auto applicationId = nonEmpty(windowProperty(display, *window, "_GTK_APPLICATION_ID", utf8, 8));
    if (auto pid = windowProperty(display, *window, "_NET_WM_PID", XA_CARDINAL, 32); pid && pid->size() >= sizeof(long)) {
        long value = 0;
        std::memcpy(&value, pid->data(), sizeof value);
        if (value > 0) application.processIdentifier = value;
    }
    if (!trap.sync().empty()) return std::nullopt;

    application.bundleIdentifier = applicationId ? applicationId : className ? className : instanceName;
    application.localizedName = className ? className : instanceName;
    return application;
}

bool LinuxWorkspace::revealInFileManager(const std::filesystem::path& path) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        logDesktop(platform::log::OsLogType::defaultType, "Workspace", "No session bus; cannot show " + path.string() + " in a file manager");
        return false;
    }
    auto call = QDBusMessage::createMethodCall("org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                                               "org.freedesktop.FileManager1", "ShowItems");
    call << QStringList{QUrl::fromLocalFile(QString::fromStdString(path.string())).toString()} << QString();
    QDBusMessage reply = bus.call(call, QDBus::Block, 2000);
    if (reply.type() == QDBusMessage::ErrorMessage) {
        logDesktop(platform::log::OsLogType::defaultType, "Workspace",
                   "No file manager could show " + path.string() + ": " + reply.errorMessage().toStdString());
        return false;
    }
    return true;
}

}  // namespace platform::desktop
