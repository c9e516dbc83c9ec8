#include "velto/ui/kit/PaneHeader.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include "velto/core/kit/PaneHeaderLayout.h"
#include "velto/ui/kit/Label.h"
#include "velto/ui/kit/Paint.h"

namespace velto {

PaneHeader::PaneHeader(std::optional<std::string> eyebrow, std::string title, std::optional<std::string> subtitle, QWidget* trailing,
                       QWidget* parent)
    : QWidget(parent) {
    using L = PaneHeaderLayout;
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(int(L::insetLeading), int(L::insetTop), int(L::insetTrailing), int(L::insetBottom));
    row->setSpacing(int(L::rowSpacing));

    auto* column = new QWidget(this);
    auto* lines = new QVBoxLayout(column);
    lines->setContentsMargins(0, 0, 0, 0);
    lines->setSpacing(int(L::columnSpacing));
    auto add = [&](const char* name, std::string text, const TextRole& role, Rgba color) {
        auto* label = new kit::Label(std::move(text), role, color, column);
        label->setObjectName(name);
        lines->addWidget(label);
        return label;
    };
    if (eyebrow) add("eyebrow", L::eyebrowText(*eyebrow), L::eyebrowRole, L::eyebrowColor);
    add("title", std::move(title), L::titleRole, L::titleColor);
    if (subtitle) {
        auto* label = add("subtitle", std::move(*subtitle), L::subtitleRole, L::subtitleColor);
        label->setLineLimit(0);
        label->setMaximumTextWidth(L::subtitleMaxWidth);
    }
    row->addWidget(column, 0, Qt::AlignBottom | Qt::AlignLeft);
    row->addStretch(1);
    if (trailing) row->addWidget(trailing, 0, Qt::AlignBottom);

    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    policy.setHeightForWidth(row->hasHeightForWidth());
    setSizePolicy(policy);
}

void PaneHeader::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const double line = PaneHeaderLayout::hairlineHeight;
    painter.fillRect(QRectF(0, height() - line, width(), line), kit::color(PaneHeaderLayout::hairlineColor));
}

}  // namespace velto
