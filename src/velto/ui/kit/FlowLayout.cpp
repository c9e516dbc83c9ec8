#include "velto/ui/kit/FlowLayout.h"

#include <QWidget>
#include <cmath>
#include <limits>

namespace velto {

FlowLayout::FlowLayout(double spacing, QWidget* parent) : QLayout(parent), spacing_(spacing) {
    setContentsMargins(0, 0, 0, 0);
}

FlowLayout::~FlowLayout() {
    while (QLayoutItem* item = takeAt(0)) delete item;
}

void FlowLayout::addItem(QLayoutItem* item) {
    items_.append(item);
}

QLayoutItem* FlowLayout::itemAt(int index) const {
    return index >= 0 && index < items_.size() ? items_.at(index) : nullptr;
}

QLayoutItem* FlowLayout::takeAt(int index) {
    return index >= 0 && index < items_.size() ? items_.takeAt(index) : nullptr;
}

FlowPlacement FlowLayout::place(double width, std::vector<QLayoutItem*>* placed) const {
    std::vector<Size> sizes;
    for (QLayoutItem* item : items_) {
        if (item->isEmpty()) continue;
        const QSize ideal = item->sizeHint();
        sizes.push_back({double(ideal.width()), double(ideal.height())});
        if (placed) placed->push_back(item);
    }
    return FlowPlacement::place(sizes, width, spacing_);
}

int FlowLayout::heightForWidth(int width) const {
    const QMargins margins = contentsMargins();
    return int(std::ceil(place(width - margins.left() - margins.right()).height)) + margins.top() + margins.bottom();
}

QSize FlowLayout::sizeHint() const {
    // Unbounded width: everything on one row.
    const FlowPlacement row = place(std::numeric_limits<double>::infinity());
    double width = 0;
    int index = 0;
    for (QLayoutItem* item : items_) {
        if (item->isEmpty()) continue;
        width = row.positions[std::size_t(index++)].x + item->sizeHint().width();
    }
    const QMargins margins = contentsMargins();
    return QSize(int(std::ceil(width)), int(std::ceil(row.height))).grownBy(margins);
}

QSize FlowLayout::minimumSize() const {
    // Any width will do: an item wider than the layout sticks out.
    const QMargins margins = contentsMargins();
    return {margins.left() + margins.right(), margins.top() + margins.bottom()};
}

void FlowLayout::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    const QRect area = rect.marginsRemoved(contentsMargins());
    std::vector<QLayoutItem*> placed;
    const FlowPlacement placement = place(area.width(), &placed);
    for (std::size_t i = 0; i < placed.size(); ++i) {
        const QPoint topLeft(area.x() + int(std::lround(placement.positions[i].x)), area.y() + int(std::lround(placement.positions[i].y)));
        placed[i]->setGeometry(QRect(topLeft, placed[i]->sizeHint()));
    }
}

}  // namespace velto
