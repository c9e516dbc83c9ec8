#pragma once

#include <QWidget>
#include <memory>
#include <unordered_map>
#include <vector>

#include "platform/sys/Uuid.h"

class QStackedWidget;
class QVBoxLayout;

namespace velto {

class ActionEditor;
class ActionsPaneModel;
struct SettingsPaneContext;

// The voice actions pane: the list of actions with its footer beside the
// editor of the selected one, or the empty state. Follows the shared
// registry while shown; list rows are kept by action id.
class ActionsPane : public QWidget {
    Q_OBJECT

public:
    ActionsPane(const SettingsPaneContext& context, QWidget* parent = nullptr);
    ~ActionsPane() override;

    ActionsPaneModel& model() { return *model_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    class ActionRow;

    QWidget* makeEmptyState();
    QWidget* makeColumns();
    void sync();

    std::unique_ptr<ActionsPaneModel> model_;
    QStackedWidget* pages_ = nullptr;
    QVBoxLayout* rows_ = nullptr;
    // Several when stored actions share an id.
    std::unordered_map<platform::sys::Uuid, std::vector<ActionRow*>> rowsById_;
    QWidget* editorColumn_ = nullptr;
    ActionEditor* editor_ = nullptr;
};

}  // namespace velto
