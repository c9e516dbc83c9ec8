#pragma once

#include <chrono>
#include <functional>
#include <optional>

#include "platform/desktop/Accessibility.h"
#include "velto/core/ScreenGeometry.h"

namespace velto {

// Where the user is typing: the bottom-left corner of the caret, else of the
// selection, else of the focused element, in the application's screen
// coordinates (bottom-left origin). Main thread only.
class AXCaretLocator {
public:
    AXCaretLocator() = delete;

    // The primary screen's height comes from the system unless given.
    static std::optional<Point> caretAnchor(platform::desktop::Accessibility& accessibility);
    static std::optional<Point> caretAnchor(platform::desktop::Accessibility& accessibility, std::optional<double> primaryScreenHeight);
    // caretAnchor over AT-SPI where each query gives up after `limit` in all:
    // an application that does not answer in time has no caret.
    static std::function<std::optional<Point>()> boundedQuery(std::chrono::milliseconds limit);

private:
    static std::optional<Rect> boundsForSelectedRange(platform::desktop::AccessibleElement& element);
    static std::optional<Rect> frameOfElement(platform::desktop::AccessibleElement& element);
    static Point flipToCocoa(const Rect& rect, std::optional<double> primaryScreenHeight);
};

}  // namespace velto
