#include "velto/ui/settings/history/HistoryRows.h"

#include "velto/core/settings/history/HistoryPaneLayout.h"
#include "velto/core/settings/history/HistoryPaneModel.h"
#include "velto/ui/kit/Text.h"
#include "velto/ui/settings/history/HistoryPane.h"

namespace velto {

HistoryRows::HistoryRows(const HistoryPaneModel& model, Select select)
    : model_(model), select_(std::move(select)), lines_(kit::textMeasure(HistoryPaneLayout::rowTextRole)) {
    // Each shows one entry for good: a layout laid out by no event holds the heights it measured.
    for (std::size_t lines = 1; lines <= samples_.size(); ++lines) {
        samples_[lines - 1] = std::make_unique<HistoryRow>();
        samples_[lines - 1]->display({{}, lines == 1 ? "x" : "x\nx", {}, "x", 1}, 1, false, model_);
    }
}

HistoryRows::~HistoryRows() = default;

std::size_t HistoryRows::rowCount() const {
    return model_.listed().size();
}

kit::LazyList::RowId HistoryRows::rowId(std::size_t position) const {
    return model_.store().entries()[model_.listed()[position]].id;
}

int HistoryRows::rowHeight(std::size_t position, int width) const {
    if (width != linesWidth_ || model_.revision() != linesRevision_) {
        lineCounts_.assign(model_.store().entries().size(), 0);
        linesWidth_ = width;
        linesRevision_ = model_.revision();
        for (std::size_t i = 0; i < samples_.size(); ++i) heights_[i] = samples_[i]->heightForWidth(width);
    }
    const std::size_t storePosition = model_.listed()[position];
    std::uint8_t& lines = lineCounts_[storePosition];
    if (lines == 0)
        lines = std::uint8_t(lines_.lines(model_.store().entries()[storePosition].text, HistoryPaneLayout::rowTextWidth(width)));
    return heights_[lines - 1];
}

QWidget* HistoryRows::makeRow(QWidget* parent) {
    auto* row = new HistoryRow(parent);
    QObject::connect(row, &HistoryRow::clicked, row, [this, row] { select_(row->id()); });
    return row;
}

void HistoryRows::showRow(QWidget& row, std::size_t position) {
    const std::size_t storePosition = model_.listed()[position];
    const TranscriptStore::Entry& entry = model_.store().entries()[storePosition];
    static_cast<HistoryRow&>(row).display(entry, model_.wordCount(storePosition), model_.selectedID() == entry.id, model_);
}

}  // namespace velto
