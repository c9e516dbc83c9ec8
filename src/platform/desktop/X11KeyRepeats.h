#pragma once

#include <QAbstractNativeEventFilter>
#include <array>
#include <cstdint>

class QKeyEvent;

namespace platform::desktop {

// X repeats a held key as a release and a press that carry one timestamp. Qt
// marks such a press as a repeat only when it was already queued behind the
// release, and the copies of key events that the accessibility bridge sends
// on, once the assistive technologies have seen them, carry no timestamp at
// all. Reading the server's key events before Qt does, this marks each such
// press in a bit of its state that X leaves unused; Qt keeps the state, as
// nativeModifiers(), in every key event it makes of the press, and every copy
// keeps it. Install it on the application (installNativeEventFilter).
class X11KeyRepeats : public QAbstractNativeEventFilter {
public:
    // Bit 15 of a key event's state: X's modifiers, buttons and keyboard group end at bit 14.
    static constexpr std::uint32_t repeatMark = 0x8000;

    // Whether the key event (a press or its shortcut check) only repeats a
    // key held down: marked so by Qt or by this filter.
    static bool repeats(const QKeyEvent& key);

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

private:
    std::array<std::uint32_t, 256> lastRelease_{};  // by X key code, the server's time
};

}  // namespace platform::desktop
