#pragma once

#include <QWidget>
#include <array>
#include <memory>

#include "velto/core/OverlayVariant.h"
#include "velto/core/settings/general/PermissionsCardLayout.h"

namespace velto {

class GeneralPaneModel;
class PermissionState;
class VariantTile;
class VeltoBadge;
class VeltoButton;
class VeltoToggle;
struct SettingsPaneContext;
namespace kit {
class Label;
}

// The settings window's general pane: launch at login, the recording
// indicator, the text-injection facts, the privacy grants and the version
// footer in one scrolling column. It follows the shared permission and
// engine states while shown.
class GeneralPane : public QWidget {
    Q_OBJECT

public:
    GeneralPane(const SettingsPaneContext& context, QWidget* parent = nullptr);
    ~GeneralPane() override;

    GeneralPaneModel& model() { return *model_; }

private:
    QWidget* makeGeneralCard(const SettingsPaneContext& context);
    QWidget* makeIndicatorCard(const SettingsPaneContext& context);
    QWidget* makeInjectionCard();
    QWidget* makePermissionsCard();
    QWidget* makeFooter();

    void syncVariant();
    void syncEngine();
    void syncPermissions();

    PermissionState& permissions_;
    std::unique_ptr<GeneralPaneModel> model_;
    VeltoToggle* launchAtLoginToggle_ = nullptr;
    VeltoToggle* partialsToggle_ = nullptr;
    VeltoBadge* variantBadge_ = nullptr;
    kit::Label* variantSubtitle_ = nullptr;
    kit::Label* partialsDescription_ = nullptr;
    std::array<VariantTile*, allOverlayVariants.size()> tiles_{};
    QWidget* bannerDivider_ = nullptr;
    QWidget* banner_ = nullptr;
    struct PermissionRow {
        VeltoBadge* badge = nullptr;
        VeltoButton* open = nullptr;
        QWidget* note = nullptr;  // the microphone's only
        kit::Label* noteText = nullptr;
    };
    std::array<PermissionRow, PermissionsCardLayout::rows.size()> permissionRows_{};
};

}  // namespace velto
