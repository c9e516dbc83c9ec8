#include "velto/core/kit/FlowPlacement.h"

#include <algorithm>

namespace velto {

FlowPlacement FlowPlacement::place(const std::vector<Size>& items, double width, double spacing) {
    FlowPlacement result;
    result.positions.reserve(items.size());
    double x = 0, y = 0, rowHeight = 0;
    for (const Size& item : items) {
        if (x + item.width > width) {
            y += rowHeight + spacing;
            x = 0;
            rowHeight = 0;
        }
        result.positions.push_back({x, y});
        rowHeight = std::max(rowHeight, item.height);
        x += item.width + spacing;
    }
    result.height = y + rowHeight;
    return result;
}

}  // namespace velto
