#include "velto/core/settings/developer/DeveloperPaneModel.h"

#include <cmath>

#include "platform/desktop/UserDefaults.h"
#include "velto/core/MainTask.h"
#include "velto/core/OverlayPresenting.h"
#include "velto/core/RecordingOverlay.h"
#include "velto/core/settings/SettingsSidebarModel.h"

namespace velto {

struct DeveloperPaneModel::State {
    std::shared_ptr<platform::desktop::TimerScheduler> timers;
    std::optional<ActiveOverlay> active;
    std::shared_ptr<MainTask> streamTask;
    std::function<void()> onChange;  // the model's; cleared when it goes

    void notify() const {
        if (onChange) onChange();
    }
};

namespace {

QCoro::Task<> feed(std::shared_ptr<DeveloperPaneModel::State> state, std::shared_ptr<OverlayPresenting> impl,
                   std::vector<std::string> words, MainTask& task) {
    const std::shared_ptr<MainTask> self = task.shared_from_this();
    std::string partial;
    for (std::size_t i = 1; i <= words.size(); ++i) {
        co_await sleepFor(state->timers, DeveloperPaneModel::wordInterval, self);
        if (task.isCancelled()) co_return;
        partial += (i > 1 ? " " : "") + words[i - 1];
        impl->updatePartial(partial);
        impl->update(DeveloperPaneModel::level(static_cast<int>(i)));
    }
    co_await sleepFor(state->timers, DeveloperPaneModel::holdBeforeHide, self);
    if (task.isCancelled()) co_return;
    impl->hide();
    // A later present() may have put another indicator in place.
    if (state->active && state->active->impl == impl) {
        state->active.reset();
        state->notify();
    }
}

}  // namespace

DeveloperPaneModel::DeveloperPaneModel(platform::desktop::UserDefaults& defaults, PresenterFactory factory,
                                       std::shared_ptr<platform::desktop::TimerScheduler> timers, QObject* parent)
    : QObject(parent), defaults_(defaults), factory_(std::move(factory)), state_(std::make_shared<State>()) {
    state_->timers = std::move(timers);
    state_->onChange = [this] { emit activeChanged(); };
}

DeveloperPaneModel::~DeveloperPaneModel() {
    state_->onChange = nullptr;
    hideActive();
}

const std::optional<DeveloperPaneModel::ActiveOverlay>& DeveloperPaneModel::active() const {
    return state_->active;
}

bool DeveloperPaneModel::isActive(OverlayVariant variant) const {
    return state_->active && state_->active->variant == variant;
}

void DeveloperPaneModel::present(OverlayVariant variant, TestLength length) {
    hideActive();
    std::shared_ptr<OverlayPresenting> impl = RecordingOverlay::make(factory_, variant, nullptr);
    state_->active = ActiveOverlay{variant, length, impl};
    impl->showRecording();
    state_->notify();
    state_->streamTask = MainTask::start(
        [state = state_, impl, words = sampleWords(length)](MainTask& task) -> QCoro::Task<> { return feed(state, impl, words, task); });
}

void DeveloperPaneModel::hideActive() {
    if (state_->streamTask) state_->streamTask->cancel();
    state_->streamTask.reset();
    const bool had = state_->active.has_value();
    if (had) state_->active->impl->hide();
    state_->active.reset();
    if (had) state_->notify();
}

void DeveloperPaneModel::disableDeveloperMode() {
    hideActive();
    defaults_.setBool(developerModeKey, false);
}

float DeveloperPaneModel::level(int word) {
    return static_cast<float>(std::abs(std::sin(0.4 * word)) * 0.4 + 0.3);
}

}  // namespace velto
