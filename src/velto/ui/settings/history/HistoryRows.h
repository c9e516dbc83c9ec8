#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "velto/core/settings/history/HistoryRowLines.h"
#include "velto/ui/kit/LazyList.h"

namespace velto {

class HistoryPaneModel;
class HistoryRow;

// The history list's rows in the kit's lazy list: the model's listed entries,
// each known by its id. A row not built is placed by the lines its transcript
// takes, worked out once per entry and width; only the rows in view are
// shown again at a change. Main thread only.
class HistoryRows : public kit::LazyList::Source {
public:
    using Select = std::function<void(const platform::sys::Uuid&)>;

    HistoryRows(const HistoryPaneModel& model, Select select);
    ~HistoryRows() override;

    std::size_t rowCount() const override;
    kit::LazyList::RowId rowId(std::size_t position) const override;
    int rowHeight(std::size_t position, int width) const override;
    QWidget* makeRow(QWidget* parent) override;
    void showRow(QWidget& row, std::size_t position) override;

private:
    const HistoryPaneModel& model_;
    Select select_;
    HistoryRowLines lines_;
    // Rows no list shows, of one line of text and of two, measured for the height of the rest.
    std::array<std::unique_ptr<HistoryRow>, 2> samples_;
    mutable std::array<int, 2> heights_{};
    // Per store position, the lines of its text at linesWidth_ (0: not worked out yet),
    // for the store as it was at linesRevision_.
    mutable std::vector<std::uint8_t> lineCounts_;
    mutable int linesWidth_ = -1;
    mutable std::uint64_t linesRevision_ = 0;
};

}  // namespace velto
