#pragma once

#include <QWidget>
#include <memory>
#include <optional>
#include <vector>

#include "velto/core/kit/Animator.h"
#include "velto/ui/kit/LazyList.h"

namespace velto {

class VocabularyPaneModel;
struct SettingsPaneContext;
namespace kit {
class Label;
}

// The vocabulary pane: a table with one editable row per listed entry of the
// shared store, searched, added to, deleted from and reset. The table builds
// rows only for the entries in view and knows each by its entry's id, so a
// field being typed in keeps its row, focus and caret while every keystroke
// is written, and a list the store's limit allows opens and scrolls at once.
// Children: "searchField", "resetButton", "newEntryButton", "totals",
// "table" (the list), "tableHeader", "emptyState", and a row per built entry
// "vocabRow.<store index>" (with "heardField", "writtenField",
// "wholeWordToggle", "caseSensitiveToggle", "hits", "deleteButton").
class VocabularyPane : public QWidget, private kit::LazyList::Source {
    Q_OBJECT

public:
    VocabularyPane(const SettingsPaneContext& context, QWidget* parent = nullptr);
    ~VocabularyPane() override;

    VocabularyPaneModel& model() { return *model_; }
    kit::LazyList& table() const { return *table_; }
    // The store indices listed now, in order, built or not.
    std::vector<std::size_t> listedIndices() const;

private:
    class Row;

    QWidget* makeTableHeader();
    QWidget* makeEmptyState();
    void refresh();
    void refreshEntry(std::size_t index);
    std::size_t indexAt(std::size_t position) const { return listsAll_ ? position : found_[position]; }

    std::size_t rowCount() const override { return listedCount_; }
    kit::LazyList::RowId rowId(std::size_t position) const override;
    int rowHeight(std::size_t, int) const override { return rowHeight_; }
    std::optional<int> uniformRowHeight(int) const override { return rowHeight_; }
    QWidget* makeRow(QWidget* parent) override;
    void showRow(QWidget& row, std::size_t position) override;

    Animator animator_;
    std::unique_ptr<VocabularyPaneModel> model_;
    // The listed store indices: all of them while the search is empty, kept
    // as their count alone, else those found.
    bool listsAll_ = true;
    std::vector<std::size_t> found_;
    std::size_t listedCount_ = 0;
    int rowHeight_ = 0;
    kit::LazyList* table_ = nullptr;
    kit::Label* totals_ = nullptr;
};

}  // namespace velto
