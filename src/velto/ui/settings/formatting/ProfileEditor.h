#pragma once

#include <QWidget>
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "velto/core/settings/formatting/FormattingPaneModel.h"
#include "velto/core/settings/formatting/ProfileEditorModel.h"

class QLabel;
class QLineEdit;

namespace velto {

class Animator;
class VeltoToggle;
namespace kit {
class Label;
}
namespace rulepane {
class SymbolView;
}

// The editor of one formatting profile: header, bundle-id chips with the add
// field (or the fallback's note), the six rule switches and the preview.
// Moving it to another profile keeps the add field's text.
class ProfileEditor : public QWidget {
    Q_OBJECT

public:
    ProfileEditor(const Animator& animator, QWidget* parent = nullptr);
    ~ProfileEditor() override;

    ProfileEditorModel& model() { return *model_; }
    void setBinding(ProfileBinding binding);
    // Shows the bound profile as stored now.
    void sync();

private:
    struct RuleRowWidgets {
        kit::Label* title = nullptr;
        kit::Label* description = nullptr;
        VeltoToggle* toggle = nullptr;
    };

    void syncChips(const std::vector<std::string>& bundleIds);

    std::unique_ptr<ProfileEditorModel> model_;
    rulepane::SymbolView* symbol_ = nullptr;
    kit::Label* name_ = nullptr;
    kit::Label* subtitle_ = nullptr;
    QWidget* note_ = nullptr;
    QWidget* flow_ = nullptr;
    kit::Label* linuxMatches_ = nullptr;
    QWidget* addField_ = nullptr;
    QLineEdit* bundleField_ = nullptr;
    std::vector<QWidget*> chips_;
    std::vector<std::string> chipIds_{"\x01"};  // no profile's list: the first sync builds the chips
    std::array<RuleRowWidgets, ProfileEditorModel::ruleRows.size()> rules_{};
    QLabel* heard_ = nullptr;
    QLabel* written_ = nullptr;
};

}  // namespace velto
