#pragma once

#include <QWidget>
#include <memory>
#include <string>
#include <vector>

class QVBoxLayout;

namespace velto {

class FormattingPaneModel;
class ProfileEditor;
struct SettingsPaneContext;

// The formatting pane: the store's profiles as a list beside the editor of
// the selected one. Follows the shared store while shown.
class FormattingPane : public QWidget {
    Q_OBJECT

public:
    FormattingPane(const SettingsPaneContext& context, QWidget* parent = nullptr);
    ~FormattingPane() override;

    FormattingPaneModel& model() { return *model_; }
    ProfileEditor& editor() { return *editor_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    class ProfileRow;

    void sync();

    std::unique_ptr<FormattingPaneModel> model_;
    QVBoxLayout* rows_ = nullptr;
    std::vector<ProfileRow*> rowWidgets_;
    ProfileEditor* editor_ = nullptr;
    std::string shownProfile_;  // the profile the editor shows
};

}  // namespace velto
