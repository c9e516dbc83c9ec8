#include "velto/ui/app/AppDelegate.h"

#include <QPointer>

#include "platform/desktop/TimerScheduler.h"
#include "platform/desktop/UserDefaults.h"
#include "platform/desktop/Workspace.h"
#include "velto/core/ASREngine.h"
#include "velto/core/AXCaretLocator.h"
#include "velto/core/DictationCoordinator.h"
#include "velto/core/Hotkey.h"
#include "velto/core/MainTask.h"
#include "velto/core/OverlayVariant.h"
#include "velto/core/indicators/GhostLayout.h"
#include "velto/core/indicators/IndicatorContext.h"
#include "velto/core/menubar/MenuBarServices.h"
#include "velto/core/settings/AppActivation.h"
#include "velto/core/settings/SettingsServices.h"
#include "velto/ui/TranscriptPopup.h"
#include "velto/ui/indicators/OverlayPresenterFactory.h"
#include "velto/ui/menubar/MenuBarController.h"
#include "velto/ui/menubar/StatusItem.h"
#include "velto/ui/onboarding/OnboardingWindowController.h"
#include "velto/ui/settings/SettingsWindowController.h"

namespace velto {

namespace {

std::optional<std::string> frontmostName(platform::desktop::Workspace& workspace) {
    auto app = workspace.frontmostApplication();
    return app ? app->localizedName : std::nullopt;
}

std::optional<std::string> frontmostId(platform::desktop::Workspace& workspace) {
    auto app = workspace.frontmostApplication();
    return app ? app->bundleIdentifier : std::nullopt;
}

}  // namespace

AppDelegate::AppDelegate(AppServices services, QObject* parent)
    : QObject(parent),
      s_(std::move(services)),
      transcripts_([&workspace = s_.workspace] { return frontmostName(workspace); }, s_.wallClock),
      permissions_(s_.probes, s_.workspace, s_.timers, s_.applicationFile),
      actions_(s_.wallClock),
      vocabulary_(s_.wallClock),
      formatting_([&workspace = s_.workspace] { return frontmostId(workspace); }, s_.wallClock),
      shortcuts_(s_.wallClock),
      engineState_(s_.defaults, s_.notifications),
      engineDownloads_(engineState_, s_.fetchModel) {}

// The coordinator goes first: it refers to every collaborator.
AppDelegate::~AppDelegate() {
    settingsHook_.reset();
    settings_.reset();
    onboarding_.reset();
    coordinator_.reset();
}

void AppDelegate::applicationDidFinishLaunching() {
    s_.activation.setPolicy(AppActivation::Policy::accessory);

    menuBar_ = std::make_shared<MenuBarController>(transcripts_, menuBarState_, permissions_,
                                                   MenuBarServices{.defaults = s_.defaults,
                                                                   .alerts = s_.alerts,
                                                                   .pasteboard = s_.pasteboard,
                                                                   .timers = s_.timers,
                                                                   .screens = s_.screens,
                                                                   .application = s_.application,
                                                                   .monotonicClock = s_.monotonicClock,
                                                                   .wallClock = s_.wallClock,
                                                                   .compositing = s_.compositing},
                                                   s_.makeStatusItem ? s_.makeStatusItem() : nullptr);

    const EnginePreference preference = enginePreference(s_.defaults);
    auto makeEngineOf = s_.makeEngine;
    if (!makeEngineOf) makeEngineOf = [services = s_.engineServices](EnginePreference p) { return makeEngine(p, services); };
    std::shared_ptr<ASREngine> engine = makeEngineOf(preference);

    const Hotkey hotkey = decodeHotkey(s_.defaults, pushToTalkHotkeyKey).value_or(Hotkey::pushToTalkDefault());

    const Animator animator(s_.timers, s_.monotonicClock);
    recorder_ = std::make_unique<AudioRecorder>(s_.microphone);
    focusDetector_ = std::make_unique<FocusDetector>(s_.accessibility, FocusDetector::standardTextInputRoles());
    injector_ = std::make_unique<TextInjector>(s_.pasteboard, s_.keys, 150, 30, 15, TextInjector::Sleep{}, 5000);
    popup_ = std::make_unique<TranscriptPopup>(s_.pasteboard, animator, s_.screens, s_.compositing);
    executor_ = std::make_unique<ActionExecutor>(s_.scripts, s_.urls);
    actionMonitor_ = std::make_unique<ActionHotkeyMonitor>(s_.taps, s_.monotonicClock);
    hotkey_ = std::make_unique<HotkeyMonitor>(s_.taps, hotkey, s_.monotonicClock);
    overlayPresenters_ = s_.overlayPresenters;
    if (!overlayPresenters_)
        overlayPresenters_ =
            overlayPresenterFactory(IndicatorContext{.timers = s_.timers,
                                                     .animator = animator,
                                                     .clock = s_.wallClock,
                                                     .screens = s_.screens,
                                                     .compositing = s_.compositing,
                                                     .defaults = s_.defaults,
                                                     .caretAnchor = AXCaretLocator::boundedQuery(GhostLayout::caretQueryLimit)});
    overlay_ = std::make_unique<RecordingOverlay>(s_.defaults, overlayPresenters_, std::weak_ptr<MenuBarControlling>(menuBar_),
                                                  overlayVariant(s_.defaults), s_.wallClock);
    auto coordinator = std::make_shared<DictationCoordinator>(DictationCoordinator::Dependencies{.hotkey = *hotkey_,
                                                                                                 .recorder = *recorder_,
                                                                                                 .engine = engine,
                                                                                                 .engineKind = preference,
                                                                                                 .engineState = engineState_,
                                                                                                 .focusDetector = *focusDetector_,
                                                                                                 .injector = *injector_,
                                                                                                 .popup = *popup_,
                                                                                                 .overlay = *overlay_,
                                                                                                 .actions = actions_,
                                                                                                 .vocabulary = vocabulary_,
                                                                                                 .formatting = formatting_,
                                                                                                 .shortcuts = shortcuts_,
                                                                                                 .executor = *executor_,
                                                                                                 .menuBar = *menuBar_,
                                                                                                 .transcripts = transcripts_,
                                                                                                 .actionMonitor = *actionMonitor_,
                                                                                                 .taps = s_.taps,
                                                                                                 .defaults = s_.defaults,
                                                                                                 .accessibility = s_.accessibility,
                                                                                                 .workspace = s_.workspace,
                                                                                                 .engineServices = s_.engineServices,
                                                                                                 .makeEngine = makeEngineOf,
                                                                                                 .clock = s_.wallClock,
                                                                                                 .minDuration = minimumRecordingDuration});

    menuBarState_.setEngineName(engine->displayName());
    menuBarState_.setHotkeyHint("Hold " + hotkey.label() + " to dictate");
    engineState_.setLive(preference);
    coordinator_ = std::move(coordinator);

    QPointer<AppDelegate> self(this);
    menuBar_->openOnboarding = [self] {
        if (self) self->showOnboarding();
    };
    menuBar_->openSettings = [self] {
        if (self) self->showSettings(SettingsPane::history);
    };
    wireEngineState();

    if (s_.defaults.boolean(onboardingCompletedKey).value_or(false))
        startCoordinator();
    else
        showOnboarding();

    scheduleSettingsHook();
    // Downloads cut short by the last quit carry on.
    engineDownloads_.resumePending();
}

void AppDelegate::wireEngineState() {
    QPointer<AppDelegate> self(this);
    engineState_.tryReconcileNow = [self] {
        if (!self || !self->coordinator_) return false;
        const DictationCoordinator& coordinator = *self->coordinator_;
        // The engine must not change under a session being started or ended.
        if (coordinator.isRecording() || coordinator.isProcessing() || coordinator.isStartingOrEnding()) return false;
        self->coordinator_->reconcileForSessionStart();
        return true;
    };
    engineState_.onModelDeleted = [self](EnginePreference preference) {
        MainTask::start([self, preference](MainTask&) -> QCoro::Task<> {
            if (!self || !self->coordinator_) co_return;
            auto coordinator = self->coordinator_;
            co_await coordinator->didDeleteModel(preference);
        });
    };
}

void AppDelegate::scheduleSettingsHook() {
    const auto value = s_.environment(openSettingsVariable);
    if (!value || value->empty()) return;
    const SettingsPane pane = settingsPaneFromRawValue(*value).value_or(SettingsPane::history);
    QPointer<AppDelegate> self(this);
    settingsHook_ = s_.timers.schedule(settingsHookDelay, [self, pane] {
        if (self) self->showSettings(pane);
    });
}

void AppDelegate::startCoordinator() {
    if (!coordinator_ || coordinatorStarted_) return;
    coordinatorStarted_ = true;
    coordinatorStart_ = MainTask::start([coordinator = std::weak_ptr<DictationCoordinator>(coordinator_)](MainTask&) -> QCoro::Task<> {
        if (auto c = coordinator.lock()) co_await c->start();
    });
}

void AppDelegate::showOnboarding() {
    if (!onboarding_) {
        QPointer<AppDelegate> self(this);
        onboarding_ =
            std::make_unique<OnboardingWindowController>(permissions_, s_.defaults, s_.timers, s_.monotonicClock, s_.activation, [self] {
                if (!self) return;
                // Called from the closing window's handler: the controller goes later.
                if (self->onboarding_) self->onboarding_.release()->deleteLater();
                self->startCoordinator();
            });
    }
    onboarding_->show();
}

void AppDelegate::showSettings(SettingsPane initialPane) {
    if (!settings_) {
        settings_ = std::make_unique<SettingsWindowController>(SettingsWindowController::SharedObjects{.transcripts = transcripts_,
                                                                                                       .actions = actions_,
                                                                                                       .vocabulary = vocabulary_,
                                                                                                       .formatting = formatting_,
                                                                                                       .shortcuts = shortcuts_,
                                                                                                       .permissions = permissions_,
                                                                                                       .engineState = engineState_},
                                                               SettingsServices{.defaults = s_.defaults,
                                                                                .alerts = s_.alerts,
                                                                                .timers = s_.timers,
                                                                                .screens = s_.screens,
                                                                                .activation = s_.activation,
                                                                                .sounds = s_.sounds,
                                                                                .pasteboard = s_.pasteboard,
                                                                                .workspace = s_.workspace,
                                                                                .loginItems = s_.loginItems,
                                                                                .application = s_.application,
                                                                                .engineDownloads = engineDownloads_,
                                                                                .actionExecutor = *executor_,
                                                                                .monotonicClock = s_.monotonicClock,
                                                                                .overlayPresenters = overlayPresenters_,
                                                                                .wallClock = s_.wallClock});
        QPointer<AppDelegate> self(this);
        settings_->onHotkeyChange = [self](const Hotkey& hotkey) {
            if (self && self->coordinator_) self->coordinator_->rebindHotkey(hotkey);
        };
        settings_->onActionHotkeyChange = [self](ActionKind kind, const Hotkey& hotkey) {
            if (self && self->coordinator_) self->coordinator_->rebindActionHotkey(kind, hotkey);
        };
        settings_->onHotkeyCapture = [self](bool capturing) {
            if (self && self->coordinator_) self->coordinator_->setHotkeysSuspended(capturing);
        };
        settings_->onOverlayVariantChange = [self](OverlayVariant variant) {
            if (self && self->coordinator_) self->overlay_->setVariant(variant);
        };
        settings_->onOpenOnboarding = [self] {
            if (self) self->showOnboarding();
        };
    }
    settings_->show(initialPane);
}

}  // namespace velto
