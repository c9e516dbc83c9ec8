#include "velto/core/settings/general/GeneralPaneModel.h"

#include <QSysInfo>

#include "platform/desktop/LoginItemService.h"
#include "platform/desktop/UserDefaults.h"
#include "velto/core/EngineState.h"
#include "velto/core/FormattingRules.h"
#include "velto/core/MainTask.h"
#include "velto/core/PermissionState.h"
#include "velto/core/Relaunch.h"
#include "velto/core/Vocabulary.h"
#include "velto/core/engines/ParakeetStreamingEngine.h"
#include "velto/core/kit/AlertPresenting.h"
#include "velto/core/settings/RefusedStore.h"
#include "velto/core/settings/SettingsPaneContext.h"
#include "velto/core/settings/formatting/FormattingPaneModel.h"
#include "velto/core/settings/general/GeneralPaneLayout.h"
#include "velto/core/settings/general/IndicatorCardLayout.h"
#include "velto/core/settings/general/LaunchAtLoginAgent.h"
#include "velto/core/settings/vocabulary/VocabularyPaneModel.h"

namespace velto {

GeneralPaneModel::GeneralPaneModel(const SettingsPaneContext& context, QObject* parent)
    : QObject(parent),
      context_(context),
      launchAtLogin_(context.services.loginItems.status() == platform::desktop::LoginItemStatus::enabled),
      partialTranscripts_(partialTranscriptsEnabled(context.services.defaults)),
      overlayVariant_(velto::overlayVariant(context.services.defaults)) {
    connect(&context.engineState, &EngineState::liveChanged, this, &GeneralPaneModel::engineChanged);
    connect(&context.engineState, &EngineState::sidecarChangeCountChanged, this, &GeneralPaneModel::engineChanged);
}

void GeneralPaneModel::setLaunchAtLogin(bool enabled) {
    if (enabled == launchAtLogin_) return;
    launchAtLogin_ = enabled;
    emit launchAtLoginChanged();
    LaunchAtLoginAgent::setEnabled(context_.services.loginItems, context_.services.alerts, enabled);
}

void GeneralPaneModel::setPartialTranscripts(bool enabled) {
    if (enabled == partialTranscripts_) return;
    partialTranscripts_ = enabled;
    emit partialTranscriptsChanged();
    context_.services.defaults.setBool(partialTranscriptsKey, enabled);
}

void GeneralPaneModel::selectVariant(OverlayVariant variant) {
    if (variant != overlayVariant_) {
        overlayVariant_ = variant;
        emit overlayVariantChanged();
    }
    context_.services.defaults.setString(overlayVariantKey, std::string(rawValue(variant)));
    context_.onOverlayVariantChange(variant);
}

bool GeneralPaneModel::streamingAvailable() const {
    const EnginePreference live = context_.engineState.live();
    return IndicatorCardLayout::streamingAvailable(live,
                                                   live == EnginePreference::parakeetTdtV3 && ParakeetStreamingEngine::isModelDownloaded());
}

bool GeneralPaneModel::tileDisabled(OverlayVariant variant) const {
    return IndicatorCardLayout::tileDisabled(variant, streamingAvailable());
}

std::string GeneralPaneModel::variantSubtitle() const {
    return IndicatorCardLayout::variantSubtitle(overlayVariant_);
}

std::string GeneralPaneModel::partialsDescription() const {
    const EnginePreference live = context_.engineState.live();
    return IndicatorCardLayout::partialsDescription(
        live, live == EnginePreference::parakeetTdtV3 && ParakeetStreamingEngine::isModelDownloaded());
}

std::string GeneralPaneModel::versionString() const {
    return GeneralPaneLayout::versionString(context_.services.shortVersion, context_.services.buildNumber,
                                            QSysInfo::prettyProductName().toStdString());
}

void GeneralPaneModel::useAppleSpeech() {
    context_.engineState.selectReady(EnginePreference::appleSpeech);
}

void GeneralPaneModel::jumpToEngines() {
    context_.onJumpToEngines();
}

void GeneralPaneModel::openOnboarding() {
    context_.onOpenOnboarding();
}

void GeneralPaneModel::revealBundle() {
    context_.permissions.revealVeltoInFileManager();
}

void GeneralPaneModel::checkMicrophone() {
    context_.permissions.checkMicrophone();
}

void GeneralPaneModel::openAccessibilitySettings() {
    context_.permissions.requestAccessibility();
}

void GeneralPaneModel::openInputMonitoringSettings() {
    context_.permissions.requestInputMonitoring();
}

void GeneralPaneModel::requestSpeechRecognition() {
    PermissionState& permissions = context_.permissions;  // outlives every pane
    MainTask::start([&permissions](MainTask&) -> QCoro::Task<> { co_await permissions.requestSpeech(); });
}

void GeneralPaneModel::resetAllPreferences() {
    const Alert question{.style = Alert::Style::warning,
                         .messageText = resetMessage,
                         .informativeText = resetInformative,
                         .buttons = {resetButton, Alert::cancelTitle}};
    if (context_.services.alerts.runModal(question) != 0) return;
    context_.formatting.restoreDefaults();
    context_.vocabulary.restoreDefaults();
    // Said before the restart, which reads the files left as they are again.
    RefusedStore::tell(context_.services.alerts, FormattingPaneModel::storeSubject, context_.formatting.refusalToTell());
    RefusedStore::tell(context_.services.alerts, VocabularyPaneModel::storeSubject, context_.vocabulary.refusalToTell());
    context_.services.defaults.removeAll();
    relaunchVelto(context_.services.application);
}

}  // namespace velto
