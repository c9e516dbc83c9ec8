#include "platform/desktop/X11PasteReads.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QMetaObject>
#include <QMimeData>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <utility>

#include <xcb/xcb.h>
#include <xcb/xproto.h>

namespace platform::desktop {

struct X11PasteReads::State {
    xcb_connection_t* connection = nullptr;
    // The bits of a resource id that vary within one client: the rest name the client.
    std::uint32_t idMask = 0;
    std::uint32_t ownClient = 0;
    // The requestor of the selection request Qt serves now; none between requests.
    std::uint32_t requestor = XCB_NONE;
    std::uint64_t put = 0;
    // The client of the text put last that counts as its reader; nothing: any.
    std::optional<std::uint32_t> target;
    bool read = false;
    std::function<void()> whenRead;

    void noteRead(std::uint64_t text) {
        if (text != put || read) return;
        // No selection request: a widget of ours is pasting.
        const std::uint32_t reader = requestor != XCB_NONE ? requestor & ~idMask : ownClient;
        if (target && reader != *target) return;
        read = true;
        if (whenRead) tell(std::exchange(whenRead, nullptr));
    }

    // Qt answers the request after the mime data returns: the news waits for that.
    static void tell(std::function<void()> read) {
        QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(read), Qt::QueuedConnection);
    }
};

namespace {

class PasteText : public QMimeData {
public:
    PasteText(std::shared_ptr<X11PasteReads::State> state, std::uint64_t put, const QString& text)
        : state_(std::move(state)), put_(put) {
        setText(text);
    }

protected:
    QVariant retrieveData(const QString& format, QMetaType type) const override {
        QVariant data = QMimeData::retrieveData(format, type);
        // A format we lack is no read: the reader may ask for another.
        if (data.isValid()) state_->noteRead(put_);
        return data;
    }

private:
    std::shared_ptr<X11PasteReads::State> state_;
    std::uint64_t put_;
};

}  // namespace

std::unique_ptr<X11PasteReads> X11PasteReads::create() {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !x11->connection()) return nullptr;
    auto state = std::make_shared<State>();
    state->connection = x11->connection();
    const xcb_setup_t* setup = xcb_get_setup(state->connection);
    state->idMask = setup->resource_id_mask;
    state->ownClient = setup->resource_id_base & ~setup->resource_id_mask;
    return std::unique_ptr<X11PasteReads>(new X11PasteReads(std::move(state)));
}

X11PasteReads::X11PasteReads(std::shared_ptr<State> state) : state_(std::move(state)) {
    QCoreApplication::instance()->installNativeEventFilter(this);
}

X11PasteReads::~X11PasteReads() {
    QCoreApplication::instance()->removeNativeEventFilter(this);
}

QMimeData* X11PasteReads::put(const QString& text) {
    State& state = *state_;
    ++state.put;
    state.read = false;
    state.whenRead = nullptr;
    state.target.reset();
    // The paste key goes to the focused window; with no focus or the focus
    // following the pointer, whoever reads is taken for the target.
    if (auto* reply = xcb_get_input_focus_reply(state.connection, xcb_get_input_focus(state.connection), nullptr)) {
        if (reply->focus != XCB_NONE && reply->focus != XCB_INPUT_FOCUS_POINTER_ROOT) state.target = reply->focus & ~state.idMask;
        free(reply);
    }
    return new PasteText(state_, state.put, text);
}

void X11PasteReads::whenRead(std::function<void()> read) {
    if (state_->read)
        State::tell(std::move(read));
    else
        state_->whenRead = std::move(read);
}

bool X11PasteReads::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
    if (eventType != "xcb_generic_event_t") return false;
    auto* event = static_cast<xcb_generic_event_t*>(message);
    // Qt handles the event right after this filter.
    const bool request = (event->response_type & 0x7f) == XCB_SELECTION_REQUEST;
    state_->requestor = request ? reinterpret_cast<xcb_selection_request_event_t*>(event)->requestor : xcb_window_t(XCB_NONE);
    return false;
}

}  // namespace platform::desktop
