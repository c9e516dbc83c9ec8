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
// takes, worked out once per entry from the advances of its characters; the
// few whose advances come so near the width that kerning may tell otherwise
// are measured later, a few at a time (settle()). Only the rows in view are
// shown again at a change. Main thread only.
class HistoryRows : public kit::LazyList::Source {
public:
    using Select = std::function<void(const platform::sys::Uuid&)>;

    // `unsettled` is called when a row has been placed by its advances near the width.
    HistoryRows(const HistoryPaneModel& model, Select select, std::function<void()> unsettled);
    ~HistoryRows() override;

    // Measures the rows from `from` on that were placed near the width, until
    // `budget` are measured or the list ends, and moves `from` past them; the
    // positions whose height this changed are returned, to be shown again.
    std::vector<std::size_t> settle(std::size_t& from, std::size_t budget);

    std::size_t rowCount() const override;
    kit::LazyList::RowId rowId(std::size_t position) const override;
    int rowHeight(std::size_t position, int width) const override;
    QWidget* makeRow(QWidget* parent) override;
    void showRow(QWidget& row, std::size_t position) override;

private:
    double textWidth() const;

    const HistoryPaneModel& model_;
    Select select_;
    std::function<void()> unsettled_;
    const HistoryRowLines& lines_;
    // Rows no list shows, of one line of text and of two, measured for the height of the rest.
    std::array<std::unique_ptr<HistoryRow>, 2> samples_;
    mutable std::array<int, 2> heights_{};
    mutable int heightsWidth_ = -1;
    // Per store position, what is known of its text's width, for the store as
    // it was at extentsRevision_: another width reads the texts no further.
    mutable std::vector<HistoryRowLines::Extent> extents_;
    mutable std::uint64_t extentsRevision_ = 0;
};

}  // namespace velto
