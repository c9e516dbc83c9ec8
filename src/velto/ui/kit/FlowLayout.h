#pragma once

#include <QLayout>
#include <QList>
#include <vector>

#include "velto/core/kit/FlowPlacement.h"

namespace velto {

// Places its items left to right at their ideal sizes and starts a new row
// before an item that would run past the width (see FlowPlacement); rows are
// top-aligned. Its height follows the width (heightForWidth); its size hint
// is everything on one row. Hidden widgets take no place. Adding or taking an
// item lays it out again. No margins unless set.
class FlowLayout : public QLayout {
    Q_OBJECT

public:
    explicit FlowLayout(double spacing, QWidget* parent = nullptr);
    ~FlowLayout() override;

    double flowSpacing() const { return spacing_; }

    void addItem(QLayoutItem* item) override;
    int count() const override { return int(items_.size()); }
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    void setGeometry(const QRect& rect) override;

private:
    // The shown items with their ideal sizes, each asked once: a pass measures once and
    // places with what it measured.
    struct Measured {
        std::vector<QLayoutItem*> items;
        std::vector<Size> ideal;
    };
    Measured measure() const;

    double spacing_;
    QList<QLayoutItem*> items_;
};

}  // namespace velto
