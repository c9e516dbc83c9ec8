#include "velto/ui/menubar/MenuBarController.h"

#include <QAction>
#include <QKeySequence>
#include <QPointer>

#include "platform/desktop/ApplicationInstance.h"
#include "platform/desktop/TimerScheduler.h"
#include "platform/desktop/UserDefaults.h"
#include "velto/core/PermissionState.h"
#include "velto/core/Relaunch.h"
#include "velto/core/kit/AlertPresenting.h"
#include "velto/core/menubar/MenuBarIconLayout.h"
#include "velto/ui/kit/Paint.h"
#include "velto/ui/menubar/MenuBarIcon.h"
#include "velto/ui/menubar/MenuBarPopover.h"
#include "velto/ui/menubar/MenuBarPopoverView.h"
#include "velto/ui/menubar/StatusItem.h"

namespace velto {

using Icon = MenuBarIconLayout;
using Kind = MenuBarViewState::Phase::Kind;

MenuBarController::MenuBarController(TranscriptStore& transcripts, MenuBarViewState& state, PermissionState& permissions,
                                     MenuBarServices services, std::unique_ptr<StatusItem> statusItem)
    : transcripts_(transcripts),
      state_(state),
      permissions_(permissions),
      services_(std::move(services)),
      statusItem_(std::move(statusItem)),
      frame_(MenuBarIcon::blank()) {
    if (statusItem_) connect(statusItem_.get(), &StatusItem::clicked, this, &MenuBarController::buttonClicked);
    configurePopover();
    installFallbackMenu();
    state_.setPhase(MenuBarViewState::Phase::idle());
    updateButton(MenuBarViewState::Phase::idle());
}

MenuBarController::~MenuBarController() = default;

void MenuBarController::configurePopover() {
    QPointer<MenuBarController> self(this);
    // The rows that leave the popover close it first.
    auto closingThen = [self](void (*then)(MenuBarController&)) {
        return [self, then] {
            if (!self) return;
            self->closePopover();
            then(*self);
        };
    };
    MenuBarPopoverActions actions{
        .onOpenSettings = closingThen([](MenuBarController& c) { c.openSettings(); }),
        .onOpenOnboarding = closingThen([](MenuBarController& c) { c.openOnboarding(); }),
        .onCycleEngine =
            [self] {
                if (self) self->cycleEngine();
            },
        .onRestart = closingThen([](MenuBarController& c) { c.relaunch(); }),
        .onQuit =
            [self] {
                if (self) self->services_.application.terminate();
            },
    };
    auto view = std::make_unique<MenuBarPopoverView>(transcripts_, state_, permissions_, services_.pasteboard, services_.wallClock,
                                                     std::move(actions));
    popover_ = std::make_unique<MenuBarPopover>(std::move(view), services_.screens, services_.compositing);
}

void MenuBarController::installFallbackMenu() {
    auto shortcut = [](const MenuBarMenuItem& item) { return QKeySequence(QString::fromUtf8(item.shortcut)); };
    QAction* restart = fallbackMenu_.addAction(QString::fromUtf8(MenuBarControllerLayout::restartItem.title));
    restart->setShortcut(shortcut(MenuBarControllerLayout::restartItem));
    connect(restart, &QAction::triggered, this, &MenuBarController::relaunch);
    QAction* quit = fallbackMenu_.addAction(QString::fromUtf8(MenuBarControllerLayout::quitItem.title));
    quit->setShortcut(shortcut(MenuBarControllerLayout::quitItem));
    connect(quit, &QAction::triggered, this, [this] { services_.application.terminate(); });
}

void MenuBarController::buttonClicked(StatusItemClick click, bool controlHeld) {
    if (MenuBarControllerLayout::route(click, controlHeld) == MenuBarClickAction::togglePopover) {
        togglePopover();
        return;
    }
    // The menu opens on its own, so the next primary click reaches this again.
    if (statusItem_) statusItem_->popUpMenu(fallbackMenu_);
}

void MenuBarController::togglePopover() {
    if (popover_->isShown()) {
        closePopover();
        return;
    }
    permissions_.refresh();
    if (statusItem_) popover_->open(statusItem_->frame());
}

void MenuBarController::closePopover() {
    popover_->performClose();
}

void MenuBarController::cycleEngine() {
    const EnginePreference next = MenuBarControllerLayout::nextEngine(enginePreference(services_.defaults));
    // Only stored: the engine in use stays until the next start.
    services_.defaults.setString(enginePreferenceKey, std::string(rawValue(next)));
    state_.setEngineName(std::string(MenuBarControllerLayout::longLabel(next)));
    promptRestart(next);
}

void MenuBarController::promptRestart(EnginePreference engine) {
    closePopover();
    if (services_.alerts.runModal(MenuBarControllerLayout::restartAlert(engine)) == 0) relaunch();
}

void MenuBarController::relaunch() {
    relaunchVelto(services_.application);
}

void MenuBarController::updateButton(const MenuBarViewState::Phase& phase) {
    if (!statusItem_) return;
    look_ = MenuBarControllerLayout::look(phase);
    statusItem_->setToolTip(look_.toolTip);
    applyStateAnimation(phase);
    redrawImage();
}

void MenuBarController::applyStateAnimation(const MenuBarViewState::Phase& phase) {
    if (!statusItem_) return;
    stateAnimation_.reset();
    pulseTimer_.reset();
    switch (phase.kind()) {
        case Kind::recording:
        case Kind::transcribing:
            startAnimationTimer();
            look_.image = MenuBarImage::animated;
            return;
        case Kind::preparing:
            stopAnimationTimer();
            currentAudioLevel_ = 0;
            look_.image = MenuBarImage::brandIcon;
            addPulse(Icon::preparingOpacity, Icon::preparingPeriod);
            return;
        case Kind::idle:
            stopAnimationTimer();
            currentAudioLevel_ = 0;
            look_.image = MenuBarImage::brandIcon;
            return;
        case Kind::error:
            stopAnimationTimer();
            currentAudioLevel_ = 0;
            return;
    }
}

void MenuBarController::startAnimationTimer() {
    // A running animation keeps its angle (recording into transcribing).
    if (animationTimer_) return;
    scheduleAnimationFrame();
}

void MenuBarController::scheduleAnimationFrame() {
    QPointer<MenuBarController> self(this);
    animationTimer_ = services_.timers.schedule(Icon::frameInterval, [self] {
        if (!self) return;
        self->animationPhase_ += Icon::angleStep;
        self->redrawImage();
        self->scheduleAnimationFrame();
    });
}

void MenuBarController::stopAnimationTimer() {
    animationTimer_.reset();
    animationPhase_ = 0;
}

void MenuBarController::addPulse(double minOpacity, std::chrono::milliseconds period) {
    stateAnimation_ = MenuBarStateAnimation{
        .key = Icon::stateAnimationKey, .from = 1, .to = minOpacity, .period = period, .start = services_.monotonicClock()};
    schedulePulseFrame();
}

void MenuBarController::schedulePulseFrame() {
    QPointer<MenuBarController> self(this);
    pulseTimer_ = services_.timers.schedule(Icon::pulseFrameInterval, [self] {
        if (!self) return;
        self->redrawImage();
        self->schedulePulseFrame();
    });
}

void MenuBarController::redrawImage() {
    if (!statusItem_) return;
    const QColor mark = statusItem_->templateColor();
    switch (look_.image) {
        case MenuBarImage::brandIcon:
            if (!stateAnimation_) {
                // The shared picture itself: nothing is drawn.
                showImage(MenuBarIcon::stillMark(mark));
                return;
            }
            MenuBarIcon::drawFaded(frame_, MenuBarIcon::stillMark(mark), stateAnimation_->opacityAt(services_.monotonicClock()));
            break;
        case MenuBarImage::animated:
            // The phase of the moment: the mark goes still once the phase moved on.
            MenuBarIcon::drawMark(frame_, Icon::mark(state_.phase(), currentAudioLevel_, animationPhase_), mark);
            break;
        case MenuBarImage::warningSymbol:
            MenuBarIcon::drawWarning(frame_, kit::color(look_.tint.value_or(Icon::systemYellow)));
            break;
    }
    if (frame_ == shownImage_) return;
    // The picture shown last is drawn over next time (unless it is the shared
    // still mark, which drawing then leaves alone).
    std::swap(frame_, shownImage_);
    if (frame_.isNull()) frame_ = MenuBarIcon::blank();
    statusItem_->setImage(shownImage_);
}

void MenuBarController::showImage(const QImage& image) {
    if (image == shownImage_) return;
    shownImage_ = image;
    statusItem_->setImage(shownImage_);
}

}  // namespace velto
