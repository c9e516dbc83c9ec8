#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/desktop/Accessibility.h"

namespace testsupport {

// Answers from a described element; an absent field is a failed query.
class FakeAccessibility : public platform::desktop::Accessibility {
public:
    struct Element {
        std::optional<std::string> role;
        std::optional<platform::desktop::TextRange> selectedTextRange;
        std::optional<platform::desktop::ScreenRect> boundsForRange;
        std::optional<platform::desktop::ScreenPoint> position;
        std::optional<platform::desktop::ScreenSize> size;
    };

    bool trusted = true;
    // Nothing: no element has the focus.
    std::optional<Element> focused;
    // The ranges the element was asked to measure.
    std::shared_ptr<std::vector<platform::desktop::TextRange>> measuredRanges = std::make_shared<std::vector<platform::desktop::TextRange>>();

    bool isProcessTrusted() override { return trusted; }
    std::unique_ptr<platform::desktop::AccessibleElement> focusedElement() override;
};

}  // namespace testsupport
