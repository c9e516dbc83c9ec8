#pragma once

#include <QPointer>
#include <QWidget>
#include <array>
#include <memory>

#include "velto/core/ActionHotkeyMonitor.h"
#include "velto/ui/settings/hotkeys/CustomCaptureSheet.h"

namespace velto {

class HotkeysPaneModel;
class KeycapDisplay;
class PlainButton;
class SymbolView;
struct SettingsPaneContext;
namespace kit {
class Label;
}

// The settings pane of the four global hotkeys: push-to-talk from six presets
// or captured, and the three action hotkeys with change and reset.
class HotkeysPane : public QWidget {
    Q_OBJECT

public:
    HotkeysPane(const SettingsPaneContext& context, QWidget* parent = nullptr);
    ~HotkeysPane() override;

    HotkeysPaneModel& model() { return *model_; }
    // The capture sheet while it is open.
    CustomCaptureSheet* sheet() const { return sheet_; }

private:
    struct ActionRowWidgets {
        KeycapDisplay* keycaps = nullptr;
        QWidget* reset = nullptr;
    };

    QWidget* makeDictationSection();
    QWidget* makeActionsSection();
    void sync();
    void syncSheet();

    std::unique_ptr<HotkeysPaneModel> model_;
    kit::Label* pttHint_ = nullptr;
    KeycapDisplay* pttKeycaps_ = nullptr;
    std::array<PlainButton*, 6> presetTiles_{};
    SymbolView* customCheck_ = nullptr;
    std::array<ActionRowWidgets, 3> actionRows_{};
    QPointer<CustomCaptureSheet> sheet_;  // children of the window, which may go first
    QPointer<CustomCaptureSheet> retiredSheet_;
};

}  // namespace velto
