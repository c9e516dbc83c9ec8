#include "velto/ui/kit/FlowLayout.h"

#include <QWidget>
#include <cmath>
#include <limits>

namespace velto {

FlowLayout::FlowLayout(double spacing, QWidget* parent) : QLayout(parent), spacing_(spacing) {
    setContentsMargins(0, 0, 0, 0);
}

FlowLayout::~FlowLayout() {
    qDeleteAll(items_);
}

// Invalidates, as Qt's own layouts do: a widget already shown that is added
// again asks for no layout itself, and would keep its old place.
void FlowLayout::addItem(QLayoutItem* item) {
    items_.append(item);
    invalidate();
}

QLayoutItem* FlowLayout::itemAt(int index) const {
    return index >= 0 && index < items_.size() ? items_.at(index) : nullptr;
}

QLayoutItem* FlowLayout::takeAt(int index) {
    if (index < 0 || index >= items_.size()) return nullptr;
    QLayoutItem* item = items_.takeAt(index);
    invalidate();
    return item;
}

FlowLayout::Measured FlowLayout::measure() const {
    Measured measured;
    for (QLayoutItem* item : items_) {
        if (item->isEmpty()) continue;
        const QSize ideal = item->sizeHint();
        measured.items.push_back(item);
        measured.ideal.push_back({double(ideal.width()), double(ideal.height())});
    }
    return measured;
}

int FlowLayout::heightForWidth(int width) const {
    const QMargins margins = contentsMargins();
    const double inner = width - margins.left() - margins.right();
    return int(std::ceil(FlowPlacement::place(measure().ideal, inner, spacing_).height)) + margins.top() + margins.bottom();
}

QSize FlowLayout::sizeHint() const {
    // Unbounded width: everything on one row, which ends at the last item's right edge.
    const Measured measured = measure();
    const FlowPlacement row = FlowPlacement::place(measured.ideal, std::numeric_limits<double>::infinity(), spacing_);
    const double width = measured.ideal.empty() ? 0 : row.positions.back().x + measured.ideal.back().width;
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
    const Measured measured = measure();
    const FlowPlacement placement = FlowPlacement::place(measured.ideal, area.width(), spacing_);
    for (std::size_t i = 0; i < measured.items.size(); ++i) {
        const QPoint topLeft(area.x() + int(std::lround(placement.positions[i].x)), area.y() + int(std::lround(placement.positions[i].y)));
        const Size& ideal = measured.ideal[i];
        measured.items[i]->setGeometry(QRect(topLeft, QSize(int(ideal.width), int(ideal.height))));
    }
}

}  // namespace velto
