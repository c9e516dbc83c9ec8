#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "platform/desktop/Accessibility.h"

namespace platform::desktop {

// Other applications' elements through AT-SPI 2 (this process's own are
// passed over). Trust means the desktop's accessibility bus is enabled and
// the X server can take synthetic keys; without it every query answers
// nothing.
class AtspiAccessibility : public Accessibility {
public:
    // Every call to another application may take up to 800 ms.
    AtspiAccessibility() = default;
    // A focusedElement() query, with everything then asked of the element it
    // returns, gives up once `limit` has passed in all: what is not answered
    // by then reads as nothing. For callers that ask often on the main thread
    // and must not wait on a hung application.
    explicit AtspiAccessibility(std::chrono::milliseconds limit) : limit_(limit) {}

    bool isProcessTrusted() override;
    std::unique_ptr<AccessibleElement> focusedElement() override;

    // The focused element as the accessibility bus names it, when it has
    // text, and where its caret (or the start of its selection) is.
    struct FocusedText {
        std::string busName;
        std::string path;
        long start = 0;
    };
    std::optional<FocusedText> focusedText();

    // org.a11y.Status.IsEnabled on the session bus; false without a session bus.
    static bool accessibilityBusEnabled();
    // Turns the assistive technologies on as the desktop's own switch does:
    // IsEnabled on the accessibility bus for this session and, where the GNOME
    // interface schema is installed, toolkit-accessibility for later ones.
    // Applications started before keep their fields hidden until restarted.
    // False when the bus did not take it.
    static bool enableAccessibilityBus();
    static bool xtestAvailable();

private:
    std::optional<std::chrono::milliseconds> limit_;
};

}  // namespace platform::desktop
