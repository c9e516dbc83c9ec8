#pragma once

#include <QWidget>
#include <map>
#include <memory>

#include "platform/sys/Uuid.h"
#include "velto/core/kit/Animator.h"

class QVBoxLayout;

namespace velto {

class ShortcutRow;
class ShortcutsPaneModel;
struct SettingsPaneContext;
namespace kit {
class Label;
}

// The spoken shortcuts pane: search, add and reset over the list of
// shortcut rows, one of them open at a time. It follows the shared store, so
// hits raised by dictation show at once. Rows are kept by shortcut id while
// listed, so an open editor keeps its draft, focus and caret across store
// changes. Children: "searchField", "addButton", "resetButton",
// "emptyState", "emptyTitle", "emptyHint", the rows.
class ShortcutsPane : public QWidget {
    Q_OBJECT

public:
    ShortcutsPane(const SettingsPaneContext& context, QWidget* parent = nullptr);
    ~ShortcutsPane() override;

    ShortcutsPaneModel& model() { return *model_; }
    // The rows listed now, in order.
    std::vector<ShortcutRow*> rows() const;

private:
    QWidget* makeToolbar();
    QWidget* makeEmptyState();
    void refresh();

    Animator animator_;
    std::unique_ptr<ShortcutsPaneModel> model_;
    std::map<platform::sys::Uuid, ShortcutRow*> rows_;
    std::vector<ShortcutRow*> order_;
    QWidget* column_ = nullptr;
    QVBoxLayout* rowsLayout_ = nullptr;
    QWidget* emptyState_ = nullptr;
    kit::Label* emptyTitle_ = nullptr;
    kit::Label* emptyHint_ = nullptr;
};

}  // namespace velto
