#pragma once

#include <QWidget>
#include <functional>

#include "velto/core/settings/SettingsPane.h"
#include "velto/core/settings/SettingsPaneContext.h"

namespace velto {

class SettingsRootView;

// The settings window: an ordinary decorated top-level window around the root
// view that any blank part of its content can drag. Its layout never sizes it:
// only the owner and the user do, down to the minimum size. Closing it by any
// path calls `onClose` first, while it still shows.
class SettingsWindow : public QWidget {
    Q_OBJECT

public:
    SettingsWindow(SettingsPaneContext context, SettingsPane initialPane, std::function<void(SettingsWindow&)> onClose);
    ~SettingsWindow() override;

    SettingsRootView& rootView() { return *rootView_; }

protected:
    void closeEvent(QCloseEvent* event) override;
    bool focusNextPrevChild(bool next) override;

private:
    std::function<void(SettingsWindow&)> onClose_;
    SettingsRootView* rootView_ = nullptr;
};

}  // namespace velto
