#include "velto/ui/settings/history/HistoryRows.h"

#include "velto/core/settings/history/HistoryPaneLayout.h"
#include "velto/core/settings/history/HistoryPaneModel.h"
#include "velto/ui/kit/Text.h"
#include "velto/ui/settings/history/HistoryPane.h"

namespace velto {

namespace {

// One for the process: the rows' font never changes, so the advances are measured once. Never
// destroyed, as it holds a font, which must not outlive the application.
const HistoryRowLines& rowLines() {
    static const auto* lines = new HistoryRowLines(kit::textMeasure(HistoryPaneLayout::rowTextRole));
    return *lines;
}

}  // namespace

HistoryRows::HistoryRows(const HistoryPaneModel& model, Select select, std::function<void()> unsettled)
    : model_(model), select_(std::move(select)), unsettled_(std::move(unsettled)), lines_(rowLines()) {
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

double HistoryRows::textWidth() const {
    return HistoryPaneLayout::rowTextWidth(heightsWidth_);
}

int HistoryRows::rowHeight(std::size_t position, int width) const {
    if (width != heightsWidth_) {
        for (std::size_t i = 0; i < samples_.size(); ++i) heights_[i] = samples_[i]->heightForWidth(width);
        heightsWidth_ = width;
    }
    if (model_.revision() != extentsRevision_) {
        extents_.assign(model_.store().entries().size(), {});
        extentsRevision_ = model_.revision();
    }
    const std::size_t storePosition = model_.listed()[position];
    HistoryRowLines::Extent& known = extents_[storePosition];
    const std::size_t lines = lines_.lines(model_.store().entries()[storePosition].text, textWidth(), known, false);
    if (HistoryRowLines::nearWidth(known, textWidth())) unsettled_();
    return heights_[lines - 1];
}

std::vector<std::size_t> HistoryRows::settle(std::size_t& from, std::size_t budget) {
    std::vector<std::size_t> changed;
    if (model_.revision() != extentsRevision_) return changed;  // placed afresh when next asked
    for (; from < rowCount() && budget > 0; ++from) {
        const std::size_t storePosition = model_.listed()[from];
        HistoryRowLines::Extent& known = extents_[storePosition];
        if (!HistoryRowLines::nearWidth(known, textWidth())) continue;
        const std::string& text = model_.store().entries()[storePosition].text;
        const std::size_t placed = lines_.lines(text, textWidth(), known, false);
        if (lines_.lines(text, textWidth(), known) != placed) changed.push_back(from);
        --budget;
    }
    return changed;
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
