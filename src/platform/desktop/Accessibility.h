#pragma once

#include <memory>
#include <optional>
#include <string>

namespace platform::desktop {

// Global screen coordinates: origin at the top-left of the primary screen, y down.
struct ScreenPoint {
    double x = 0, y = 0;
    bool operator==(const ScreenPoint&) const = default;
};
struct ScreenSize {
    double width = 0, height = 0;
    bool operator==(const ScreenSize&) const = default;
};
struct ScreenRect {
    double x = 0, y = 0, width = 0, height = 0;
    bool operator==(const ScreenRect&) const = default;
};

struct TextRange {
    long location = 0;
    long length = 0;
    bool operator==(const TextRange&) const = default;
};

// One element of another application's accessibility tree. Every query is a
// cross-process call that may fail: failure reads as nothing.
class AccessibleElement {
public:
    virtual ~AccessibleElement() = default;
    // The role in the application's role names ("AXTextField", "AXTextArea",
    // "AXComboBox", "AXSearchField", "AXSecureTextField" for text inputs).
    virtual std::optional<std::string> role() = 0;
    virtual std::optional<TextRange> selectedTextRange() = 0;
    virtual std::optional<ScreenRect> boundsForRange(TextRange range) = 0;
    virtual std::optional<ScreenPoint> position() = 0;
    virtual std::optional<ScreenSize> size() = 0;
};

class Accessibility {
public:
    virtual ~Accessibility() = default;
    // Whether this process may read other applications' elements and post keys.
    virtual bool isProcessTrusted() = 0;
    // The element with the keyboard focus in the frontmost application.
    virtual std::unique_ptr<AccessibleElement> focusedElement() = 0;
};

}  // namespace platform::desktop
