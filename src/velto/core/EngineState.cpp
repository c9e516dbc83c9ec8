#include "velto/core/EngineState.h"

#include "platform/desktop/UserDefaults.h"
#include "platform/desktop/UserNotificationCenter.h"

namespace velto {

EngineState::EngineState(platform::desktop::UserDefaults& defaults,
                         std::shared_ptr<platform::desktop::UserNotificationCenter> notifications, QObject* parent)
    : QObject(parent),
      defaults_(defaults),
      notifications_(std::move(notifications)),
      live_(enginePreference(defaults)),
      selected_(live_),
      pending_(pendingEnginePreference(defaults)) {}

void EngineState::setLive(EnginePreference preference) {
    if (live_ == preference) return;
    live_ = preference;
    emit liveChanged();
}

void EngineState::setSelected(EnginePreference preference) {
    if (selected_ == preference) return;
    selected_ = preference;
    emit selectedChanged();
}

void EngineState::setPending(std::optional<EnginePreference> preference) {
    if (pending_ == preference) return;
    pending_ = preference;
    emit pendingChanged();
}

void EngineState::setSidecarChangeCount(int count) {
    if (sidecarChangeCount_ == count) return;
    sidecarChangeCount_ = count;
    emit sidecarChangeCountChanged();
}

void EngineState::selectReady(EnginePreference preference) {
    defaults_.setString(enginePreferenceKey, std::string(rawValue(preference)));
    setSelected(preference);
    defaults_.removeValue(pendingEnginePreferenceKey);
    setPending(std::nullopt);
    if (tryReconcileNow) tryReconcileNow();
}

void EngineState::queueDownload(EnginePreference preference) {
    defaults_.setString(pendingEnginePreferenceKey, std::string(rawValue(preference)));
    setPending(preference);
}

void EngineState::promotePending() {
    if (pending_) selectReady(*pending_);
}

void EngineState::clearPending() {
    defaults_.removeValue(pendingEnginePreferenceKey);
    setPending(std::nullopt);
}

void EngineState::postDownloadReadyNotification(EnginePreference preference) {
    platform::desktop::UserNotificationRequest request{
        "velto.engine.downloaded." + std::string(rawValue(preference)),
        {std::string(shortName(preference)) + " is ready", "Will be used for your next dictation.", true}};
    auto center = notifications_;
    // Added whatever the answer: a refused permission only keeps it from showing.
    center->requestAuthorization({.alert = true, .sound = true},
                                 [center, request](bool, std::exception_ptr) { center->add(request, [](std::exception_ptr) {}); });
}

}  // namespace velto
