#include "platform/desktop/QtPasteboard.h"

#include <QAbstractEventDispatcher>
#include <QAbstractNativeEventFilter>
#include <QClipboard>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QMimeData>
#include <QWindow>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <xcb/xproto.h>

#include "platform/desktop/DesktopLog.h"
#include "platform/desktop/X11Display.h"
#include "platform/desktop/X11PasteReads.h"

namespace platform::desktop {

// X11 gives the clipboard to whoever claims it with the newest timestamp, and
// Qt claims it with the time of the last event it saw. An application that
// lives in the background sees few events, so that time can be older than
// another owner's claim and the write is refused. Before every write a
// property change on a hidden window of ours brings Qt the server's current time.
class QtPasteboard::ServerTime : public QAbstractNativeEventFilter {
public:
    ServerTime() : display_(X11Display::open()) {
        if (!display_) return;
        window_.create();
        atom_ = XInternAtom(display_->get(), "_VELTO_CLIPBOARD_TIME", False);
        QCoreApplication::instance()->installNativeEventFilter(this);
    }
    ~ServerTime() override {
        if (display_) QCoreApplication::instance()->removeNativeEventFilter(this);
    }

    void refresh() {
        if (!display_ || display_->isBroken()) return;
        seen_ = false;
        XChangeProperty(display_->get(), Window(window_.winId()), atom_, XA_STRING, 8, PropModeAppend, nullptr, 0);
        XSync(display_->get(), False);
        QElapsedTimer timer;
        timer.start();
        while (!seen_ && timer.elapsed() < 500) QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 5);
        if (!seen_) logDesktop(platform::log::OsLogType::error, "Pasteboard", "The X server's time did not arrive; the clipboard may refuse the write");
    }

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
        if (type != "xcb_generic_event_t") return false;
        auto* event = static_cast<xcb_generic_event_t*>(message);
        if ((event->response_type & 0x7f) != XCB_PROPERTY_NOTIFY) return false;
        auto* notify = static_cast<xcb_property_notify_event_t*>(message);
        // Qt handles it right after this filter, taking its time.
        if (notify->window == window_.winId() && notify->atom == atom_) seen_ = true;
        return false;
    }

private:
    std::unique_ptr<X11Display> display_;
    QWindow window_;
    Atom atom_ = None;
    bool seen_ = false;
};

QtPasteboard::QtPasteboard(QObject* parent) : QObject(parent) {
    if (QGuiApplication::platformName() == "xcb") {
        serverTime_ = std::make_unique<ServerTime>();
        reads_ = X11PasteReads::create();
    }
    // Emitted for our own writes (at once) and for other owners (from the
    // event loop), which is what the change count has to see.
    connect(QGuiApplication::clipboard(), &QClipboard::changed, this, [this](QClipboard::Mode mode) {
        if (mode == QClipboard::Clipboard) ++changeCount_;
    });
}

QtPasteboard::~QtPasteboard() = default;

std::optional<std::vector<std::vector<std::string>>> QtPasteboard::itemTypes() {
    const QMimeData* mime = QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard);
    if (!mime) return std::nullopt;
    std::vector<std::string> types;
    for (const QString& format : mime->formats()) types.push_back(format.toStdString());
    if (types.empty()) return std::vector<std::vector<std::string>>{};
    return std::vector<std::vector<std::string>>{std::move(types)};
}

std::optional<std::string> QtPasteboard::data(std::size_t item, const std::string& type) {
    const QMimeData* mime = QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard);
    if (!mime || item != 0) return std::nullopt;
    QByteArray bytes = mime->data(QString::fromStdString(type));
    // The clipboard cannot tell "no data" from "empty data"; neither is worth keeping.
    if (bytes.isEmpty()) return std::nullopt;
    return bytes.toStdString();
}

void QtPasteboard::clearContents() {
    if (serverTime_) serverTime_->refresh();
    QGuiApplication::clipboard()->clear(QClipboard::Clipboard);
}

void QtPasteboard::setString(const std::string& text) {
    if (serverTime_) serverTime_->refresh();
    if (reads_)
        QGuiApplication::clipboard()->setMimeData(reads_->put(QString::fromStdString(text)), QClipboard::Clipboard);
    else
        QGuiApplication::clipboard()->setText(QString::fromStdString(text), QClipboard::Clipboard);
}

void QtPasteboard::sendPasteStroke(const std::function<bool()>& send) {
    if (reads_)
        reads_->sendPasteStroke(send);
    else
        send();
}

void QtPasteboard::whenRead(std::function<void()> read) {
    if (reads_) reads_->whenRead(std::move(read));
}

void QtPasteboard::writeItems(const std::vector<PasteboardItem>& items) {
    // The clipboard holds a single item: later items add only types not seen yet.
    auto* mime = new QMimeData;
    for (const auto& item : items)
        for (const auto& [type, bytes] : item.typedData) {
            QString format = QString::fromStdString(type);
            if (!mime->hasFormat(format)) mime->setData(format, QByteArray::fromStdString(bytes));
        }
    if (serverTime_) serverTime_->refresh();
    QGuiApplication::clipboard()->setMimeData(mime, QClipboard::Clipboard);
}

}  // namespace platform::desktop
