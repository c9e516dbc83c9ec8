#include "velto/core/settings/actions/ActionsPaneLayout.h"

#include <algorithm>

namespace velto {

ActionsPaneLayout::PhraseLine ActionsPaneLayout::phraseLine(double room, std::span<const double> chipWidths,
                                                            std::optional<double> countWidth) {
    PhraseLine line;
    double used = 0;
    auto fits = [&](double width) {
        const double needed = used + (used > 0 ? chipSpacing : 0) + width;
        if (needed > room) return false;
        used = needed;
        return true;
    };
    while (line.chips < std::min(chipWidths.size(), chipsShown) && fits(chipWidths[line.chips])) ++line.chips;
    line.count = countWidth && line.chips == chipsShown && fits(*countWidth);
    return line;
}

double ActionsPaneLayout::textRoom(double rowWidth, double badgeWidth) {
    return std::max(0.0, rowWidth - 2 * rowInsetHorizontal - rowIconTile - 2 * rowSpacing - badgeWidth);
}

double ActionsPaneLayout::rowHeight(double nameHeight, double chipHeight) {
    return 2 * rowInsetVertical + std::max(rowIconTile, nameHeight + rowTextSpacing + chipHeight);
}

}  // namespace velto
