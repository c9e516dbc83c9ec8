#include "velto/ui/settings/benchmark/ResultRow.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include "velto/core/settings/benchmark/BenchmarkPaneLayout.h"
#include "velto/core/settings/benchmark/ResultRowLayout.h"
#include "velto/ui/kit/Label.h"
#include "velto/ui/kit/Paint.h"
#include "velto/ui/kit/Text.h"
#include "velto/ui/settings/benchmark/BenchmarkShapes.h"
#include "velto/ui/settings/engines/EngineStatusIcon.h"

namespace velto {

namespace {

using L = BenchmarkPaneLayout;

template <class Layout>
Layout* tight(Layout* layout, double spacing) {
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(int(spacing));
    return layout;
}

QWidget* timingCell(const ResultRowLayout::TimingCell& cell, QWidget* parent) {
    auto* widget = new QWidget(parent);
    widget->setObjectName(QString::fromStdString("timingCell:" + cell.label));
    kit::plainToolTip(widget, cell.tooltip);
    auto* column = tight(new QVBoxLayout(widget), L::cellSpacing);
    auto* label = new kit::Label(cell.label, L::cellLabelRole, L::cellLabelColor, widget);
    label->setHorizontalAlignment(Qt::AlignRight);
    auto* value = new kit::Label(cell.value, L::cellValueRole, L::cellValueColor, widget);
    value->setObjectName("cellValue");
    value->setHorizontalAlignment(Qt::AlignRight);
    column->addWidget(label, 0, Qt::AlignRight);
    column->addWidget(value, 0, Qt::AlignRight);
    return widget;
}

}  // namespace

ResultRow::ResultRow(BenchmarkPaneModel::Row row, double sampleDuration, const Animator& animator, QWidget* parent)
    : QWidget(parent), row_(std::move(row)), sampleDuration_(sampleDuration) {
    setObjectName(QString::fromStdString("resultRow:" + std::string(rawValue(row_.id))));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* body = tight(new QHBoxLayout(this), L::rowSpacing);
    const int inset = int(L::rowPadding);
    body->setContentsMargins(inset, inset, inset, inset);

    tile_ = new RoundedShape({}, this);
    tile_->setObjectName("iconTile");
    tile_->setFixedSize(int(L::tileSize), int(L::tileSize));
    body->addWidget(tile_, 0, Qt::AlignTop);

    auto* texts = tight(new QVBoxLayout, L::rowTextSpacing);
    auto* name = new kit::Label(ResultRowLayout::engineName(row_.id), L::engineNameRole, L::engineNameColor, this);
    name->setObjectName("engineName");
    texts->addWidget(name);
    auto* statusRow = tight(new QHBoxLayout, L::statusSpacing);
    statusIcon_ = new EngineStatusIcon(animator, this);
    statusRow->addWidget(statusIcon_);
    statusText_ = new kit::Label({}, L::statusTextRole, VeltoStyle::fg2, this);
    statusText_->setObjectName("statusText");
    statusRow->addWidget(statusText_, 1);
    texts->addLayout(statusRow);
    transcript_ = new kit::Label({}, L::transcriptRole, L::transcriptColor, this);
    transcript_->setObjectName("transcript");
    transcript_->setLineLimit(L::transcriptLines);
    texts->addSpacing(int(L::transcriptExtraTop));
    texts->addWidget(transcript_, 0, Qt::AlignTop);
    body->addLayout(texts, 1);

    timing_ = new QWidget(this);
    timing_->setObjectName("timingColumn");
    timingLayout_ = tight(new QHBoxLayout(timing_), L::timingSpacing);
    body->addWidget(timing_, 0, Qt::AlignTop);
    sync();
}

void ResultRow::setRow(BenchmarkPaneModel::Row row, double sampleDuration) {
    row_ = std::move(row);
    sampleDuration_ = sampleDuration;
    sync();
}

void ResultRow::sync() {
    const bool active = ResultRowLayout::isActive(row_);
    tile_->setLook({.cornerRadius = L::tileCornerRadius,
                    .fill = active ? Fill(VeltoStyle::sonic) : Fill(L::tileFill),
                    .border = L::tileBorder,
                    .borderWidth = L::tileBorderWidth,
                    .symbol = L::tileSymbol,
                    .symbolSize = L::tileSymbolSize,
                    .symbolColor = active ? Rgba::white() : VeltoStyle::fg1,
                    .symbolWeight = L::tileSymbolWeight});
    const L::StatusLook look = L::statusLook(row_.status);
    statusIcon_->setIcon(look.symbol ? std::optional<std::string>(look.symbol) : std::nullopt, look.symbolColor);
    statusText_->setText(ResultRowLayout::statusText(row_.status));
    statusText_->setColor(look.textColor);
    const auto line = ResultRowLayout::transcriptLine(row_);
    transcript_->setText(line.value_or(std::string()));
    transcript_->setVisible(line.has_value());

    while (QLayoutItem* item = timingLayout_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (const auto& cell : ResultRowLayout::timingCells(row_, sampleDuration_)) timingLayout_->addWidget(timingCell(cell, timing_));
    update();
}

void ResultRow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds = rect();
    painter.fillPath(kit::roundedRect(bounds, L::rowCornerRadius), kit::color(L::rowFill));
    kit::strokeBorder(painter, bounds, L::rowCornerRadius, L::rowBorderWidth, kit::color(L::rowBorder(row_.status)));
}

}  // namespace velto
