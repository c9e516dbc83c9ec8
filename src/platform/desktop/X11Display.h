#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "platform/desktop/X11KeyTable.h"

struct _XDisplay;
union _XEvent;

namespace platform::desktop {

// One private Xlib connection to $DISPLAY. Protocol errors on it are recorded
// instead of ending the process, and a lost server marks it broken instead of
// exiting. Use it from one thread.
class X11Display {
public:
    // Nothing when no X server can be reached.
    static std::unique_ptr<X11Display> open();

    // What the server offers that synthetic keys and key listening need.
    struct Extensions {
        bool xtest = false;
        bool xinput2 = false;
    };
    // The extensions of the server $DISPLAY names. A server's extensions stay
    // as they are while it runs, so they are asked for on one short-lived
    // connection and kept for the process; a new $DISPLAY is asked again.
    // Nothing when no server can be reached: the next call tries again, as
    // the server may not have started yet. Safe from any thread.
    static std::optional<Extensions> serverExtensions();

    ~X11Display();
    X11Display(const X11Display&) = delete;
    X11Display& operator=(const X11Display&) = delete;

    _XDisplay* get() const { return display_; }
    unsigned long rootWindow() const;
    int connectionNumber() const;
    bool isBroken() const;

    // The XInput major opcode when XInput 2 is there.
    std::optional<int> xinput2Opcode();
    bool hasXTest();

    // Counts the protocol errors of the requests made while it lives; the
    // count is exact after sync().
    class ErrorTrap {
    public:
        explicit ErrorTrap(X11Display& display);
        ~ErrorTrap();
        // Waits for the server to handle every request so far; the codes of
        // the errors they raised.
        std::vector<int> sync();

    private:
        X11Display& display_;
    };

    x11keys::ModifierMasks modifierMasks() const { return masks_; }
    std::optional<std::int64_t> virtualKeyForKeycode(unsigned keycode) const;
    // What the key types unmodified (NoSymbol, 0, for a key code without symbols).
    x11keys::KeySym unmodifiedKeysym(unsigned keycode) const {
        return keycode < unmodifiedKeysyms_.size() ? unmodifiedKeysyms_[keycode] : 0;
    }
    // The first X key code that gives the virtual key's symbol; nothing when
    // the keyboard has none.
    std::optional<unsigned> keycodeForVirtualKey(std::int64_t keycode) const;
    std::optional<unsigned> keycodeForKeysym(x11keys::KeySym keysym) const;
    // The first X key code whose unmodified symbol is the keysym: pressed
    // alone it types exactly that symbol. Nothing when only a shifted level
    // gives it, or no key does.
    std::optional<unsigned> keycodeTyping(x11keys::KeySym keysym) const;
    // Re-reads the keyboard and modifier mapping (after a MappingNotify).
    void refreshKeyboardMapping();
    // The keys held now, by X key code.
    std::array<bool, 256> keysDown();
    // Whether the connection receives XInput 2's raw key presses and releases
    // of every keyboard, whatever grabs or focus; false when the server refused.
    bool selectRawKeyEvents(bool on);
    // One raw key event of XInput 2, as selectRawKeyEvents() brings them.
    struct RawKey {
        int source = 0;  // the device that made it
        unsigned keycode = 0;
        bool press = false;
        bool repeat = false;
        std::uint32_t time = 0;
    };
    // The raw key event the event carries, read off the connection's data
    // and freed; nothing for any other event. `opcode`: xinput2Opcode().
    std::optional<RawKey> rawKeyEvent(_XEvent& event, int opcode);
    // The XInput device ids of the keyboards XTest types through, as their
    // "XTEST Device" property marks them; nothing when no device says so.
    // Needs XInput 2 (xinput2Opcode()). Safe from any thread.
    std::optional<std::vector<int>> xtestKeyboards();
    // The server's time once it has handled every request made so far on the
    // connection (0: unknown); every event those requests made carries that
    // time or an earlier one.
    unsigned long serverTime();

    struct State;

private:
    explicit X11Display(_XDisplay* display);

    _XDisplay* display_;
    std::shared_ptr<State> state_;
    x11keys::ModifierMasks masks_;
    std::array<x11keys::KeySym, 256> unmodifiedKeysyms_{};
    std::array<std::optional<std::int64_t>, 256> virtualKeys_{};
    // A window of the connection's own whose property it changes to read the server's time.
    unsigned long clockWindow_ = 0;
    unsigned long clockProperty_ = 0;
};

}  // namespace platform::desktop
