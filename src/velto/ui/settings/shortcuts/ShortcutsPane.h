#pragma once

#include <QWidget>
#include <memory>
#include <optional>
#include <vector>

#include "velto/core/kit/Animator.h"
#include "velto/ui/kit/LazyList.h"

namespace velto {

class ShortcutRow;
class ShortcutsPaneModel;
struct SettingsPaneContext;
namespace kit {
class Label;
}

// The spoken shortcuts pane: search, add and reset over the list of
// shortcut rows, one of them open at a time. It follows the shared store, so
// hits raised by dictation show at once. The list builds rows only for the
// shortcuts in view and knows each by its shortcut's id; the open row stays
// built out of view, so its editor keeps its draft, focus and caret across
// scrolling and store changes. Children: "searchField", "addButton",
// "resetButton", "list", "emptyState", "emptyTitle", "emptyHint", the rows.
class ShortcutsPane : public QWidget, private kit::LazyList::Source {
    Q_OBJECT

public:
    ShortcutsPane(const SettingsPaneContext& context, QWidget* parent = nullptr);
    ~ShortcutsPane() override;

    ShortcutsPaneModel& model() { return *model_; }
    kit::LazyList& list() const { return *list_; }
    // The rows built now (those in view and a few more), in list order.
    std::vector<ShortcutRow*> rows() const;
    // The store indices listed now, in order, built or not.
    const std::vector<std::size_t>& listedIndices() const { return listed_; }

private:
    QWidget* makeToolbar();
    QWidget* makeEmptyState();
    void refresh();

    std::size_t rowCount() const override { return listed_.size(); }
    kit::LazyList::RowId rowId(std::size_t position) const override;
    int rowHeight(std::size_t position, int width) const override;
    QWidget* makeRow(QWidget* parent) override;
    void showRow(QWidget& row, std::size_t position) override;
    bool keepsRow(const kit::LazyList::RowId& id) const override;
    int rowKind(std::size_t position) const override;

    Animator animator_;
    std::unique_ptr<ShortcutsPaneModel> model_;
    std::vector<std::size_t> listed_;
    std::optional<platform::sys::Uuid> placedEditing_;  // the open row when the list was placed
    int closedHeight_ = 0, openHeight_ = 0;             // a row's, measured once
    kit::LazyList* list_ = nullptr;
    kit::Label* emptyTitle_ = nullptr;
    kit::Label* emptyHint_ = nullptr;
};

}  // namespace velto
