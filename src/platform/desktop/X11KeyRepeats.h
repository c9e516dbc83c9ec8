#pragma once

#include <QAbstractNativeEventFilter>
#include <array>
#include <cstdint>
#include <vector>

class QKeyEvent;

namespace platform::desktop {

// X repeats a held key as a release and a press that carry one timestamp. Qt
// marks such a press as a repeat only when it was already queued behind the
// release, and the copies of key events that the accessibility bridge sends
// on, once the assistive technologies have seen them, carry no timestamp at
// all. Reading the server's key events before Qt does, this marks each such
// press in a bit of its state that X leaves unused; Qt keeps the state, as
// nativeModifiers(), in every key event it makes of the press, and every copy
// keeps it. It also keeps the keys freshly pressed in the application's
// windows. Install it on the application (installNativeEventFilter).
class X11KeyRepeats : public QAbstractNativeEventFilter {
public:
    // Bit 15 of a key event's state: X's modifiers, buttons and keyboard group end at bit 14.
    static constexpr std::uint32_t repeatMark = 0x8000;

    // Whether the key event (a press or its shortcut check) only repeats a
    // key held down: marked so by Qt or by this filter.
    static bool repeats(const QKeyEvent& key);

    // The X key codes of the presses the server delivered to the
    // application's windows, repeats aside, each once, most recent last: what
    // a window of ours that leaves may have to keep from the next
    // application. Read before anything in the application sees the keys, so
    // who takes them then, or how late, does not matter.
    const std::vector<unsigned>& pressedKeys() const { return pressed_; }
    // For when what the keys did is over: the mouse acted, or the keyboard
    // went to another application.
    void forgetPressedKeys() { pressed_.clear(); }

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

private:
    std::array<std::uint32_t, 256> lastRelease_{};  // by X key code, the server's time
    std::vector<unsigned> pressed_;
};

}  // namespace platform::desktop
