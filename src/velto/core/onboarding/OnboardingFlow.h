#pragma once

#include <qcoro/qcorotask.h>

#include <QObject>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "velto/core/onboarding/OnboardingStep.h"

namespace platform::desktop {
class ScheduledTimer;
class TimerScheduler;
class UserDefaults;
}  // namespace platform::desktop

namespace velto {

class PermissionState;

// What the onboarding page does: the current step, its buttons, and the
// automatic advance once the step's grant arrives. Ends by calling `onFinish`
// (the window closes). Main thread only.
class OnboardingFlow : public QObject {
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds autoAdvanceDelay{600};
    static constexpr const char* completedKey = "onboarding.completed";

    // The permissions, defaults and timers must outlive the flow.
    OnboardingFlow(PermissionState& permissions, platform::desktop::UserDefaults& defaults, platform::desktop::TimerScheduler& timers,
                   int initialStep, std::function<void()> onFinish, QObject* parent = nullptr);
    ~OnboardingFlow() override;

    // Where a new onboarding starts, by the grants as they stand: the welcome
    // for a newcomer without any grant, else the first step whose grant is
    // missing, else the engine.
    static int startingStep(const PermissionState& permissions, const platform::desktop::UserDefaults& defaults);

    int step() const { return step_; }
    const OnboardingStep& currentStep() const { return OnboardingStep::all()[step_]; }
    std::optional<int> pendingAdvanceFromStep() const { return pendingAdvanceFromStep_; }
    std::optional<bool> grantStatus(OnboardingStep::Kind kind) const;
    // The current step's hint card: what is missing once its button found the
    // grant still missing (the reading that followed its request landed),
    // else the step's own hint.
    std::optional<std::string> detail() const;

    // The page came on screen.
    void appeared();
    // The page opens at once on the step the grants as last read give. This
    // takes a reading for it and, once that lands, moves to the step it
    // gives, unless the page moved or a button was pressed meanwhile: a
    // stalled sound server delays only the move, never the window.
    void startFromFreshReading();
    // The main button of the step.
    void performAction(const OnboardingStep& step);
    // The next step, or the end after the last one.
    void advance();
    // "Back", from the second step on.
    void stepBack();
    // "Skip setup ✕": ends without storing completion.
    void skip();

signals:
    // Everything on the page follows a step change; the two below tell only
    // of what changes while the step stays.
    void stepChanged(int step);
    // The current step's grant came or went.
    void grantChanged();
    void detailChanged();

private:
    void setStep(int step);
    // Emits what the current step shows differently from what was told.
    void announceChanges();
    QCoro::Task<> check(OnboardingStep::Kind kind, QCoro::Task<> request);
    void scheduleAdvance();
    void autoAdvanceIfMatches(OnboardingStep::Kind kind, bool granted);
    void autoAdvanceIfPreGranted(int index);
    QCoro::Task<> moveToStartOnceRead();

    PermissionState& permissions_;
    platform::desktop::UserDefaults& defaults_;
    platform::desktop::TimerScheduler& timers_;
    std::function<void()> onFinish_;
    int step_;
    std::optional<int> pendingAdvanceFromStep_;
    std::optional<OnboardingStep::Kind> checked_;
    // The current step's grant and hint as last told.
    std::optional<bool> grant_;
    std::optional<std::string> detail_;
    // Neither moved nor pressed since it opened.
    bool untouched_ = true;
    // Every scheduled advance runs; each checks the step it came from.
    std::vector<std::unique_ptr<platform::desktop::ScheduledTimer>> advances_;
};

}  // namespace velto
