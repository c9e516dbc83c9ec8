#pragma once

#include <QAbstractNativeEventFilter>
#include <functional>
#include <memory>

class QMimeData;
class QString;

namespace platform::desktop {

// On X11 a paste target pulls the clipboard when it handles the paste key, and
// Qt asks the QMimeData it holds for the text only then: the mime data handed
// out here notes that call, and a native event filter notes whose request Qt
// is serving and its time. Only the paste target's read made for the paste
// stroke counts. A request from another client (a clipboard history reading
// every new owner) does not, nor one stamped before the stroke (a program
// that reads the clipboard as it changes, idle, stamps that read with the
// change's time). Any other read of the target may be one made for the
// change by a program that was busy: it counts once the focused text field
// shows the text (AT-SPI). Where nothing tells, the text stays until the
// caller's bound: a late restore is harmless, an early one pastes the
// earlier clipboard. Main thread only.
class X11PasteReads : public QAbstractNativeEventFilter {
public:
    // Nothing off X11.
    static std::unique_ptr<X11PasteReads> create();
    ~X11PasteReads() override;

    // The clipboard contents holding the text; Qt's clipboard takes them.
    // Notes the focused text field and where its caret stands, which blocks
    // on that field's program for a moment: call it with the clipboard empty.
    QMimeData* put(const QString& text);
    // Sends the paste stroke for the text put last through `send`, first
    // noting where it goes and a server time that comes after the text
    // became the clipboard's, and before the stroke.
    void sendPasteStroke(const std::function<bool()>& send);
    // Calls `read` on a later turn of the event loop once the text put last
    // was read by its paste target for the stroke (Qt has answered the
    // request by then).
    void whenRead(std::function<void()> read);

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

    struct State;

private:
    class Clock;
    X11PasteReads(std::shared_ptr<State> state, std::unique_ptr<Clock> clock);

    std::shared_ptr<State> state_;
    std::unique_ptr<Clock> clock_;
};

}  // namespace platform::desktop
