#pragma once

#include <QWidget>
#include <functional>
#include <map>

#include "velto/core/WallClock.h"
#include "velto/core/menubar/MenuBarPopoverLayout.h"

namespace platform::desktop {
class Pasteboard;
}

namespace velto {

namespace kit {
class Label;
}
class MenuBarEngineCard;
class MenuBarSmallButton;
class MenuRowButton;
class MenuBarViewState;
class PermissionState;
class TranscriptStore;

// What the popover's controls ask of its owner; each may be called at any time.
struct MenuBarPopoverActions {
    std::function<void()> onOpenSettings = [] {};
    std::function<void()> onOpenOnboarding = [] {};
    std::function<void()> onCycleEngine = [] {};
    std::function<void()> onRestart = [] {};
    std::function<void()> onQuit = [] {};
};

// The popover's content, 320 points wide: the header with the phase badge,
// the engine card, the last transcript (or the hotkey hint) with Copy, and
// the menu rows. It follows the history, the view state and the grants as
// they change. Copy puts the transcript on the pasteboard itself; every other
// control calls an action. Main thread only.
class MenuBarPopoverView : public QWidget {
    Q_OBJECT

public:
    // The shared objects and the pasteboard must outlive the view.
    MenuBarPopoverView(TranscriptStore& transcripts, MenuBarViewState& state, PermissionState& permissions,
                       platform::desktop::Pasteboard& pasteboard, WallClock clock, MenuBarPopoverActions actions,
                       QWidget* parent = nullptr);
    ~MenuBarPopoverView() override;

    // Everything shown read again from the shared objects (ages included).
    void sync();

    // The width and the height that the content asks for.
    QSize sizeHint() const override;

    MenuBarEngineCard& engineCard() const { return *engineCard_; }
    MenuRowButton& row(MenuBarPopoverAction action) const { return *rows_.at(action); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void copyTranscript();

    TranscriptStore& transcripts_;
    MenuBarViewState& state_;
    PermissionState& permissions_;
    platform::desktop::Pasteboard& pasteboard_;
    WallClock clock_;
    MenuBarPopoverActions actions_;

    QWidget* badge_;
    MenuBarEngineCard* engineCard_;
    QWidget* hint_;
    kit::Label* hintText_;
    QWidget* transcript_;
    kit::Label* transcriptCaption_;
    kit::Label* transcriptText_;
    kit::Label* transcriptMeta_;
    MenuBarSmallButton* copyButton_;
    QWidget* permissionsDivider_ = nullptr;
    std::map<MenuBarPopoverAction, MenuRowButton*> rows_;
};

}  // namespace velto
