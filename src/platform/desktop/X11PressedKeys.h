#pragma once

#include <QAbstractNativeEventFilter>
#include <array>
#include <cstdint>
#include <vector>

namespace platform::desktop {

// The keys pressed in this application's windows, as the X server delivered
// the presses, most recent last: what a window of ours that leaves may have
// to keep from the next application. Read before Qt or anything in the
// application sees the keys, so it does not matter who takes them then or
// when (an accessibility bridge hands on its copies later). An auto-repeat (a
// release and a press sharing one time) is not a press. Install it on the
// application (installNativeEventFilter).
class X11PressedKeys : public QAbstractNativeEventFilter {
public:
    // X key codes, each once.
    const std::vector<unsigned>& keys() const { return pressed_; }
    // For when what the keys did is over: the mouse acted, or the keyboard
    // went to another application.
    void forget() { pressed_.clear(); }

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

private:
    std::vector<unsigned> pressed_;
    std::array<std::uint32_t, 256> lastRelease_{};  // by X key code, the server's time
};

}  // namespace platform::desktop
