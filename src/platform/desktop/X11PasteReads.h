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
// is serving. Only the client whose window had the keyboard focus as the text
// was put counts as its reader, so a clipboard manager reading every new owner
// at once is not taken for the paste target. Main thread only.
class X11PasteReads : public QAbstractNativeEventFilter {
public:
    // Nothing off X11.
    static std::unique_ptr<X11PasteReads> create();
    ~X11PasteReads() override;

    // The clipboard contents holding the text; Qt's clipboard takes them.
    QMimeData* put(const QString& text);
    // Calls `read` on a later turn of the event loop once the text put last
    // was read by its paste target (Qt has answered the request by then).
    void whenRead(std::function<void()> read);

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

    struct State;

private:
    explicit X11PasteReads(std::shared_ptr<State> state);

    std::shared_ptr<State> state_;
};

}  // namespace platform::desktop
