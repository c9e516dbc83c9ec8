#pragma once

#include <QWidget>
#include <memory>

#include "velto/ui/kit/LazyList.h"

class QStackedWidget;

namespace velto {

class ActionEditor;
class ActionsPaneModel;
struct SettingsPaneContext;

// The voice actions pane: the list of actions with its footer beside the
// editor of the selected one, or the empty state. Follows the shared
// registry while shown. The list builds rows only for what shows and knows
// them by action id; as every row is as high, a change that keeps the ids in
// place (an edit) only shows the built rows again.
class ActionsPane : public QWidget, private kit::LazyList::Source {
    Q_OBJECT

public:
    ActionsPane(const SettingsPaneContext& context, QWidget* parent = nullptr);
    ~ActionsPane() override;

    ActionsPaneModel& model() { return *model_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    std::size_t rowCount() const override;
    kit::LazyList::RowId rowId(std::size_t position) const override;
    int rowHeight(std::size_t position, int width) const override;
    QWidget* makeRow(QWidget* parent) override;
    void showRow(QWidget& row, std::size_t position) override;

    QWidget* makeEmptyState();
    QWidget* makeColumns();
    // The registry changed: the rows placed again when ids moved, else the built ones shown again.
    void actionsChanged();
    // The built rows and the editor shown again.
    void showSelection();

    std::unique_ptr<ActionsPaneModel> model_;
    const int rowHeight_;
    QStackedWidget* pages_ = nullptr;
    kit::LazyList* list_ = nullptr;
    QWidget* editorColumn_ = nullptr;
    ActionEditor* editor_ = nullptr;
};

}  // namespace velto
