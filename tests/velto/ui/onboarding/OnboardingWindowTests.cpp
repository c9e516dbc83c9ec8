#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QPointer>
#include <QTest>
#include <string>
#include <vector>

#include "platform/desktop/InMemoryUserDefaults.h"
#include "support/desktop/FakePermissionProbes.h"
#include "support/desktop/FakeWorkspace.h"
#include "support/desktop/ManualTimerScheduler.h"
#include "support/velto/PermissionReadings.h"
#include "velto/core/PermissionState.h"
#include "velto/core/kit/Animator.h"
#include "velto/core/kit/VeltoStyle.h"
#include "velto/core/onboarding/OnboardingFlow.h"
#include "velto/core/settings/AppActivation.h"
#include "velto/ui/kit/CapsuleButtons.h"
#include "velto/ui/kit/Label.h"
#include "velto/ui/onboarding/OnboardingView.h"
#include "velto/ui/onboarding/OnboardingWindowController.h"

using namespace std::chrono_literals;
using velto::OnboardingFlow;

namespace {

struct OnboardingWindowTest : ::testing::Test {
    testsupport::FakePermissionProbes probes;
    testsupport::FakeWorkspace workspace;
    testsupport::ManualTimerScheduler timers;
    platform::desktop::InMemoryUserDefaults defaults;
    velto::PermissionState permissions{probes, workspace, timers, "/opt/ravik/bin/ravik"};
    velto::AppActivation activation;
    int finishes = 0;
    velto::OnboardingWindowController controller{permissions,           defaults, timers, timers.monotonicClock(), activation,
                                                 [this] { ++finishes; }};

    ~OnboardingWindowTest() override { settle(); }
    static void settle() {
        for (int i = 0; i < 5; ++i) {
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }
    velto::OnboardingView& view() { return controller.window()->view(); }
};

}  // namespace

TEST_F(OnboardingWindowTest, TheWindowIsFixedSizeUntitledAndPollsWhileOpen) {
    controller.show();
    auto* window = controller.window();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->size(), QSize(820, 560));
    EXPECT_TRUE(window->windowTitle().isEmpty());
    EXPECT_TRUE(permissions.isPolling());
    EXPECT_EQ(activation.policy(), velto::AppActivation::Policy::regular);

    window->flow().advance();
    controller.show();  // only brings it forward
    EXPECT_EQ(controller.window(), window);
    EXPECT_EQ(window->flow().step(), 1);
}

TEST_F(OnboardingWindowTest, TheWindowOpensAtOnceAndMovesToTheStepAReadingTakenForItGives) {
    probes.microphone = true;  // granted after the last reading
    probes.hold();             // a sound server slow to answer
    controller.show();
    ASSERT_NE(controller.window(), nullptr);
    EXPECT_TRUE(controller.window()->isVisible()) << "nothing waits for the reading";
    EXPECT_EQ(view().counter()->text(), "SETUP · 1 of 6");

    probes.letGo();
    testsupport::awaitPermissionReadings(permissions);
    EXPECT_EQ(view().counter()->text(), "SETUP · 3 of 6");
    EXPECT_EQ(view().title()->text(), "Accessibility");
}

TEST_F(OnboardingWindowTest, TheControlsFollowTheStepAndItsGrant) {
    controller.show();
    EXPECT_EQ(view().counter()->text(), "SETUP · 1 of 6");
    EXPECT_EQ(view().backButton(), nullptr);
    ASSERT_NE(view().mainButton(), nullptr);
    EXPECT_EQ(view().mainButton()->title(), "Get started");
    ASSERT_NE(view().welcomeNote(), nullptr);
    EXPECT_EQ(view().welcomeNote()->text(), "Takes about 90 seconds");
    EXPECT_EQ(view().detail(), nullptr);

    view().mainButton()->click();
    EXPECT_EQ(view().counter()->text(), "SETUP · 2 of 6");
    ASSERT_NE(view().backButton(), nullptr);
    EXPECT_EQ(view().mainButton()->title(), "Check microphone");
    EXPECT_EQ(view().welcomeNote(), nullptr);
    ASSERT_NE(view().detail(), nullptr);

    probes.microphone = true;
    permissions.refresh();
    testsupport::awaitPermissionReadings(permissions);
    EXPECT_EQ(view().mainButton(), nullptr);
    ASSERT_NE(view().grantedPill(), nullptr);
    EXPECT_EQ(view().grantedPill()->text(), "Granted");
    ASSERT_NE(view().continueButton(), nullptr);
    view().continueButton()->click();
    EXPECT_EQ(view().title()->text(), "Accessibility");
    timers.advance(600ms);
    EXPECT_EQ(view().title()->text(), "Accessibility") << "the pending advance finds another step";
}

// The window opens on the main button, so Space pressed at once goes on; a
// poll leaves the step as it is, so a key held across it presses once; a
// grant that changes the step's controls leaves the keyboard where it was; a
// step change puts it on the new step's main button.
TEST_F(OnboardingWindowTest, TheKeyboardStartsOnTheMainButtonAndKeepsItsPlace) {
    controller.show();
    QApplication::setActiveWindow(controller.window());
    settle();
    EXPECT_EQ(QApplication::focusWidget(), view().mainButton());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    EXPECT_EQ(view().counter()->text(), "SETUP · 2 of 6");
    EXPECT_EQ(QApplication::focusWidget(), view().mainButton());

    testsupport::awaitPermissionReadings(permissions);
    settle();
    const QPointer<QWidget> main = view().mainButton();
    int focusChanges = 0;
    QObject::connect(qApp, &QApplication::focusChanged, controller.window(), [&] { ++focusChanges; });
    auto poll = [&] {
        timers.advance(velto::PermissionState::standardPollInterval);
        testsupport::awaitPermissionReadings(permissions);
        settle();
    };
    poll();
    EXPECT_EQ(view().mainButton(), main.data()) << "a poll that changed nothing";
    QTest::keyPress(main, Qt::Key_Space);
    poll();
    QTest::keyRelease(QApplication::focusWidget(), Qt::Key_Space);
    testsupport::awaitPermissionReadings(permissions);
    EXPECT_EQ(probes.requests, std::vector<std::string>{"microphone"}) << "pressed once";
    EXPECT_EQ(view().detail()->text(), *velto::OnboardingStep::all()[1].missingDetail) << "the check found no microphone";
    EXPECT_EQ(QApplication::focusWidget(), main.data());
    EXPECT_EQ(focusChanges, 0);

    view().backButton()->setFocus(Qt::BacktabFocusReason);
    ASSERT_EQ(QApplication::focusWidget(), view().backButton());
    const QPointer<QWidget> back = view().backButton();
    probes.accessibility = true;  // another step's grant: this step shows nothing new
    permissions.refresh();
    testsupport::awaitPermissionReadings(permissions);
    EXPECT_EQ(view().counter()->text(), "SETUP · 2 of 6");
    EXPECT_EQ(view().backButton(), back.data());
    EXPECT_EQ(QApplication::focusWidget(), view().backButton());

    probes.microphone = true;
    permissions.refresh();
    testsupport::awaitPermissionReadings(permissions);
    EXPECT_EQ(QApplication::focusWidget(), view().backButton()) << "granted, the step shows Continue; Back keeps the focus";
    EXPECT_EQ(view().backButton(), back.data()) << "and stays the same button";
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), view().continueButton());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_EQ(view().title()->text(), "Accessibility");
    EXPECT_EQ(QApplication::focusWidget(), view().continueButton()) << "this step was granted already";
}

// Back onto a granted step comes back at once, and the keyboard with it, so a
// second Space goes back again rather than acting on the step, even held
// while the step moves on.
TEST_F(OnboardingWindowTest, BackOntoAGrantedStepReturnsWithTheKeyboardOnBack) {
    probes.microphone = true;
    controller.show();
    QApplication::setActiveWindow(controller.window());
    testsupport::awaitPermissionReadings(permissions);
    settle();
    ASSERT_EQ(view().title()->text(), "Accessibility");
    view().backButton()->setFocus(Qt::BacktabFocusReason);
    ASSERT_EQ(QApplication::focusWidget(), view().backButton());

    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    EXPECT_EQ(view().title()->text(), "Microphone access");
    timers.advance(OnboardingFlow::autoAdvanceDelay);
    EXPECT_EQ(view().title()->text(), "Accessibility");
    EXPECT_EQ(QApplication::focusWidget(), view().backButton());

    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    EXPECT_EQ(view().title()->text(), "Microphone access");
    EXPECT_TRUE(probes.requests.empty()) << "the assistive technologies stay off";

    QTest::keyPress(QApplication::focusWidget(), Qt::Key_Space);
    timers.advance(OnboardingFlow::autoAdvanceDelay);
    EXPECT_EQ(view().title()->text(), "Accessibility");
    QTest::keyRelease(QApplication::focusWidget(), Qt::Key_Space);
    EXPECT_EQ(view().title()->text(), "Microphone access");
}

TEST_F(OnboardingWindowTest, EveryWayOutClosesAndFinishesButOnlyTheLastStepCompletes) {
    struct Case {
        const char* way;
        bool completes;
    };
    for (const Case c : {Case{"close button", false}, Case{"skip", false}, Case{"last step", true}}) {
        SCOPED_TRACE(c.way);
        defaults.removeValue(OnboardingFlow::completedKey);
        const int before = finishes;
        controller.show();
        const std::string way = c.way;
        if (way == "close button") controller.window()->close();
        if (way == "skip") view().skipButton()->click();
        if (way == "last step") {
            for (int i = 0; i < 5; ++i) controller.window()->flow().advance();
            view().mainButton()->click();
        }
        EXPECT_EQ(controller.window(), nullptr);
        EXPECT_EQ(finishes, before + 1);
        EXPECT_FALSE(permissions.isPolling());
        EXPECT_EQ(activation.policy(), velto::AppActivation::Policy::accessory);
        EXPECT_EQ(defaults.boolean(OnboardingFlow::completedKey).value_or(false), c.completes);
        settle();
    }
}

TEST_F(OnboardingWindowTest, AStepChangeCrossFadesOnTheClockAlongItsCurve) {
    using Status = velto::OnboardingStepRow::Status;
    controller.show();
    EXPECT_EQ(view().stepTransition(), 1);
    const double line1 = velto::VeltoStyle::line1.alpha;
    struct Case {
        const char* change;
        std::chrono::milliseconds duration;
        int from, to;
    };
    for (const Case c : {Case{"forward", 180ms, 0, 1}, Case{"back", 160ms, 1, 0}}) {
        SCOPED_TRACE(c.change);
        if (c.to > c.from)
            view().mainButton()->click();
        else
            view().backButton()->click();
        EXPECT_EQ(view().stepTransition(), 0);
        timers.advance(80ms);  // five frames
        const double share = velto::curveValue(velto::AnimationCurve::easeOut, 80.0 / double(c.duration.count()));
        EXPECT_NEAR(view().stepTransition(), share, 1e-9);
        EXPECT_NEAR(view().rows()[std::size_t(c.to)]->fill().alpha, line1 * share, 1e-9) << "the new current row's fill comes in";
        EXPECT_NEAR(view().rows()[std::size_t(c.from)]->fill().alpha, line1 * (1 - share), 1e-9);
        timers.advance(c.duration - 80ms + velto::Animator::frameInterval);  // the first frame past the end
        EXPECT_EQ(view().stepTransition(), 1);
        EXPECT_EQ(view().rows()[std::size_t(c.to)]->status(), Status::current);
        EXPECT_EQ(view().rows()[std::size_t(c.to)]->fill(), velto::VeltoStyle::line1);
        EXPECT_EQ(view().rows()[std::size_t(c.from)]->titleColor(), c.to > c.from ? velto::VeltoStyle::fg1 : velto::VeltoStyle::fg3);
    }
}
