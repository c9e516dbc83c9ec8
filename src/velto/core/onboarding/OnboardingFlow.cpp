#include "velto/core/onboarding/OnboardingFlow.h"

#include <QPointer>
#include <algorithm>
#include <utility>

#include "platform/desktop/TimerScheduler.h"
#include "platform/desktop/UserDefaults.h"
#include "velto/core/EnginePreference.h"
#include "velto/core/PermissionState.h"
#include "velto/core/SoundServerTexts.h"

namespace velto {

namespace {
constexpr int stepCount = int(OnboardingStep::count);
}

OnboardingFlow::OnboardingFlow(PermissionState& permissions, platform::desktop::UserDefaults& defaults,
                               platform::desktop::TimerScheduler& timers, int initialStep, std::function<void()> onFinish, QObject* parent)
    : QObject(parent),
      permissions_(permissions),
      defaults_(defaults),
      timers_(timers),
      onFinish_(std::move(onFinish)),
      step_(std::clamp(initialStep, 0, stepCount - 1)),
      grant_(grantStatus(currentStep().kind)),
      detail_(detail()) {
    // The hint names a sound server in trouble, which no grant tells of.
    connect(&permissions_, &PermissionState::microphoneAccessChanged, this, [this] { announceChanges(); });
    connect(&permissions_, &PermissionState::micGrantedChanged, this, [this](bool granted) {
        announceChanges();
        autoAdvanceIfMatches(OnboardingStep::Kind::mic, granted);
    });
    connect(&permissions_, &PermissionState::accessibilityGrantedChanged, this, [this](bool granted) {
        announceChanges();
        autoAdvanceIfMatches(OnboardingStep::Kind::accessibility, granted);
    });
    connect(&permissions_, &PermissionState::inputMonitoringGrantedChanged, this, [this](bool granted) {
        announceChanges();
        autoAdvanceIfMatches(OnboardingStep::Kind::inputMonitoring, granted);
    });
}

OnboardingFlow::~OnboardingFlow() = default;

int OnboardingFlow::startingStep(const PermissionState& permissions, const platform::desktop::UserDefaults& defaults) {
    const bool completed = defaults.boolean(completedKey).value_or(false);
    if (!completed && !permissions.micGranted() && !permissions.accessibilityGranted() && !permissions.inputMonitoringGranted()) return 0;
    const auto& steps = OnboardingStep::all();
    for (int index = 0; index < stepCount; ++index) {
        auto grant = velto::grantStatus(steps[index].kind, permissions);
        if (grant && !*grant) return index;
    }
    for (int index = 0; index < stepCount; ++index)
        if (steps[index].kind == OnboardingStep::Kind::engine) return index;
    return 0;
}

std::optional<bool> OnboardingFlow::grantStatus(OnboardingStep::Kind kind) const {
    return velto::grantStatus(kind, permissions_);
}

std::optional<std::string> OnboardingFlow::detail() const {
    const OnboardingStep& step = currentStep();
    if (checked_ == step.kind && step.missingDetail && grantStatus(step.kind) == false) {
        // A server that does not run or does not answer says nothing of a missing source.
        if (step.kind == OnboardingStep::Kind::mic)
            if (const char* trouble = soundServerTrouble(permissions_.microphoneAccess())) return std::string(trouble);
        return step.missingDetail;
    }
    return step.detail;
}

void OnboardingFlow::appeared() {
    autoAdvanceIfPreGranted(step_);
}

void OnboardingFlow::startFromFreshReading() {
    auto moving = moveToStartOnceRead();
}

QCoro::Task<> OnboardingFlow::moveToStartOnceRead() {
    QPointer<OnboardingFlow> self(this);
    auto reading = permissions_.refreshed();
    co_await std::move(reading);
    if (!self || !self->untouched_) co_return;
    self->setStep(startingStep(self->permissions_, self->defaults_));
}

void OnboardingFlow::performAction(const OnboardingStep& step) {
    untouched_ = false;
    // The advance follows the grant, not the request's end. Each check runs
    // on by itself.
    switch (step.kind) {
        case OnboardingStep::Kind::welcome:
        case OnboardingStep::Kind::hotkey:
            advance();
            return;
        case OnboardingStep::Kind::mic: {
            auto checking = check(step.kind, permissions_.requestMic());
            return;
        }
        case OnboardingStep::Kind::accessibility: {
            auto checking = check(step.kind, permissions_.requestAccessibility());
            return;
        }
        case OnboardingStep::Kind::inputMonitoring: {
            auto checking = check(step.kind, permissions_.requestInputMonitoring());
            return;
        }
        case OnboardingStep::Kind::engine:
            defaults_.setString(enginePreferenceKey, std::string(rawValue(EnginePreference::appleSpeech)));
            advance();
            return;
    }
}

QCoro::Task<> OnboardingFlow::check(OnboardingStep::Kind kind, QCoro::Task<> request) {
    QPointer<OnboardingFlow> self(this);
    co_await std::move(request);
    if (!self) co_return;
    self->checked_ = kind;
    self->announceChanges();
}

void OnboardingFlow::announceChanges() {
    const auto grant = grantStatus(currentStep().kind);
    auto hint = detail();
    const bool grantMoved = grant != grant_;
    const bool hintMoved = hint != detail_;
    grant_ = grant;
    detail_ = std::move(hint);
    if (grantMoved) emit grantChanged();
    if (hintMoved) emit detailChanged();
}

void OnboardingFlow::advance() {
    if (step_ < stepCount - 1) {
        setStep(step_ + 1);
        return;
    }
    defaults_.setBool(completedKey, true);
    onFinish_();
}

void OnboardingFlow::stepBack() {
    if (step_ >= 1) setStep(step_ - 1);
}

void OnboardingFlow::skip() {
    untouched_ = false;
    onFinish_();
}

void OnboardingFlow::setStep(int step) {
    if (step == step_) return;
    untouched_ = false;
    step_ = step;
    grant_ = grantStatus(currentStep().kind);
    detail_ = detail();
    emit stepChanged(step_);
    autoAdvanceIfPreGranted(step_);
}

void OnboardingFlow::scheduleAdvance() {
    const int from = step_;
    pendingAdvanceFromStep_ = from;
    QPointer<OnboardingFlow> self(this);
    advances_.push_back(timers_.schedule(autoAdvanceDelay, [self, from] {
        if (!self || self->step_ != from || self->pendingAdvanceFromStep_ != from) return;
        self->pendingAdvanceFromStep_.reset();
        self->advance();
    }));
}

void OnboardingFlow::autoAdvanceIfMatches(OnboardingStep::Kind kind, bool granted) {
    if (!granted || step_ >= stepCount) return;
    if (currentStep().kind == kind) scheduleAdvance();
}

void OnboardingFlow::autoAdvanceIfPreGranted(int index) {
    if (index < 0 || index >= stepCount) return;
    auto grant = velto::grantStatus(OnboardingStep::all()[index].kind, permissions_);
    if (grant && *grant) scheduleAdvance();
}

}  // namespace velto
