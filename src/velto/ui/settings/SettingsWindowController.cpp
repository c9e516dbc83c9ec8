#include "velto/ui/settings/SettingsWindowController.h"

#include <QApplication>
#include <algorithm>

#include "velto/core/kit/ScreenProviding.h"
#include "velto/core/settings/AppActivation.h"
#include "velto/core/settings/SettingsPaneContext.h"
#include "velto/core/settings/SettingsWindowLayout.h"
#include "velto/ui/settings/SettingsWindow.h"

namespace velto {

namespace {

void bringForward(QWidget& window) {
    window.setWindowState(window.windowState() & ~Qt::WindowMinimized);
    window.show();
    window.raise();
    window.activateWindow();
}

}  // namespace

SettingsWindowController::SettingsWindowController(const SharedObjects& objects, SettingsServices services, QObject* parent)
    : QObject(parent), objects_(objects), services_(std::move(services)) {}

SettingsWindowController::~SettingsWindowController() {
    window_.reset();
    for (const QPointer<SettingsWindow>& closed : closed_) delete closed.data();
}

void SettingsWindowController::show(SettingsPane initialPane) {
    if (window_) {
        bringForward(*window_);
        services_.activation.activateIgnoringOtherApps();
        return;
    }
    pollingHold_ = objects_.permissions.holdPolling();

    QPointer<SettingsWindowController> self(this);
    SettingsPaneContext context{
        .transcripts = objects_.transcripts,
        .actions = objects_.actions,
        .vocabulary = objects_.vocabulary,
        .formatting = objects_.formatting,
        .shortcuts = objects_.shortcuts,
        .permissions = objects_.permissions,
        .engineState = objects_.engineState,
        .services = services_,
        .animator = Animator(services_.timers, services_.monotonicClock),
        .onHotkeyChange =
            [self](const Hotkey& hotkey) {
                if (self) self->onHotkeyChange(hotkey);
            },
        .onActionHotkeyChange =
            [self](ActionKind kind, const Hotkey& hotkey) {
                if (self) self->onActionHotkeyChange(kind, hotkey);
            },
        .onHotkeyCapture =
            [self](bool capturing) {
                if (self) self->onHotkeyCapture(capturing);
            },
        .onOverlayVariantChange =
            [self](OverlayVariant variant) {
                if (self) self->onOverlayVariantChange(variant);
            },
        .onOpenOnboarding =
            [self] {
                if (self) self->onOpenOnboarding();
            },
    };
    window_ = std::make_unique<SettingsWindow>(std::move(context), initialPane, [self](SettingsWindow& closing) {
        if (self) self->windowWillClose(closing);
    });

    using L = SettingsWindowLayout;
    if (auto screen = services_.screens.mainScreen()) {
        const Rect frame = services_.screens.windowSystemRect(L::centredFrame(screen->visibleFrame, L::contentSize));
        window_->setGeometry(int(frame.x), int(frame.y), int(frame.width), int(frame.height));
    }

    services_.activation.setPolicy(AppActivation::Policy::regular);
    bringForward(*window_);
    services_.activation.activateIgnoringOtherApps();
}

void SettingsWindowController::windowWillClose(QWidget& closing) {
    if (!window_ || &closing != window_.get()) return;
    SettingsWindow* window = window_.release();
    std::erase_if(closed_, [](const QPointer<SettingsWindow>& closed) { return closed.isNull(); });
    closed_.emplace_back(window);
    window->deleteLater();
    pollingHold_.release();

    // The closing window still reports itself visible.
    for (QWidget* other : QApplication::topLevelWidgets())
        if (other != &closing && other->isVisible()) return;
    services_.activation.setPolicy(AppActivation::Policy::accessory);
}

}  // namespace velto
