#include "velto/core/settings/general/IndicatorPreviewLayout.h"

namespace velto {

std::vector<Rect> IndicatorPreviewLayout::row(Point centre, const std::vector<Size>& items, double spacing) {
    double width = 0;
    for (const Size& item : items) width += item.width;
    if (!items.empty()) width += spacing * double(items.size() - 1);
    std::vector<Rect> rects;
    double x = centre.x - width / 2;
    for (const Size& item : items) {
        rects.push_back({x, centre.y - item.height / 2, item.width, item.height});
        x += item.width + spacing;
    }
    return rects;
}

}  // namespace velto
