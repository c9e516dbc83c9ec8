#pragma once

namespace velto {

// Measures the settings panes share, named once so that the panes line up
// with their headers and with each other.
struct PaneMetrics {
    // Pane edge to content: the header's insets and every pane's margins.
    static constexpr double gutter = 28;
    // Between the sections of a pane.
    static constexpr double sectionSpacing = 24;
    // Rules, dividers and outlines.
    static constexpr double hairline = 1;
};

}  // namespace velto
