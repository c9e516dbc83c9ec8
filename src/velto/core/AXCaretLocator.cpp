#include "velto/core/AXCaretLocator.h"

#include <cmath>
#include <memory>

#include "platform/desktop/AtspiAccessibility.h"

namespace velto {

std::optional<Point> AXCaretLocator::caretAnchor(platform::desktop::Accessibility& accessibility) {
    return caretAnchor(accessibility, primaryScreenHeight());
}

std::optional<Point> AXCaretLocator::caretAnchor(platform::desktop::Accessibility& accessibility, std::optional<double> screenHeight) {
    auto element = accessibility.focusedElement();
    if (!element) return std::nullopt;
    if (auto rect = boundsForSelectedRange(*element)) return flipToCocoa(*rect, screenHeight);
    if (auto rect = frameOfElement(*element)) return flipToCocoa(*rect, screenHeight);
    return std::nullopt;
}

std::function<std::optional<Point>()> AXCaretLocator::boundedQuery(std::chrono::milliseconds limit) {
    auto accessibility = std::make_shared<platform::desktop::AtspiAccessibility>(limit);
    return [accessibility] { return caretAnchor(*accessibility); };
}

std::optional<Rect> AXCaretLocator::boundsForSelectedRange(platform::desktop::AccessibleElement& element) {
    auto range = element.selectedTextRange();
    if (!range) return std::nullopt;
    auto bounds = element.boundsForRange(*range);
    if (!bounds) return std::nullopt;
    // An insertion caret has no width but a height; nothing at all is no answer.
    if (!std::isfinite(bounds->width) || !std::isfinite(bounds->height)) return std::nullopt;
    if (bounds->width == 0 && bounds->height == 0) return std::nullopt;
    return Rect{bounds->x, bounds->y, bounds->width, bounds->height};
}

std::optional<Rect> AXCaretLocator::frameOfElement(platform::desktop::AccessibleElement& element) {
    auto position = element.position();
    auto size = element.size();
    if (!position || !size) return std::nullopt;
    if (!(size->width > 0 && size->height > 0)) return std::nullopt;
    return Rect{position->x, position->y, size->width, size->height};
}

Point AXCaretLocator::flipToCocoa(const Rect& rect, std::optional<double> screenHeight) {
    if (!screenHeight) return {rect.x, rect.maxY()};
    return {rect.x, *screenHeight - (rect.y + rect.height)};
}

}  // namespace velto
