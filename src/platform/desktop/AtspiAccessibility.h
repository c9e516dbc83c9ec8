#pragma once

#include <memory>

#include "platform/desktop/Accessibility.h"

namespace platform::desktop {

// Other applications' elements through AT-SPI 2. Trust means the desktop's
// accessibility bus is enabled and the X server can take synthetic keys;
// without it every query answers nothing.
class AtspiAccessibility : public Accessibility {
public:
    bool isProcessTrusted() override;
    std::unique_ptr<AccessibleElement> focusedElement() override;

    // org.a11y.Status.IsEnabled on the session bus; false without a session bus.
    static bool accessibilityBusEnabled();
    static bool xtestAvailable();
};

}  // namespace platform::desktop
