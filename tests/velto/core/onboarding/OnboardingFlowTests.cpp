#include <gtest/gtest.h>

#include <QCoreApplication>
#include <functional>
#include <qcoro/qcorotask.h>
#include <string>
#include <utility>
#include <vector>

#include "platform/desktop/InMemoryUserDefaults.h"
#include "support/desktop/FakePermissionProbes.h"
#include "support/desktop/FakeWorkspace.h"
#include "support/desktop/ManualTimerScheduler.h"
#include "support/velto/PermissionReadings.h"
#include "velto/core/EnginePreference.h"
#include "velto/core/PermissionState.h"
#include "velto/core/SoundServerTexts.h"
#include "velto/core/onboarding/OnboardingFlow.h"

using namespace std::chrono_literals;
using velto::OnboardingFlow;
using Kind = velto::OnboardingStep::Kind;

namespace {

constexpr int micStep = 1, accessibilityStep = 2, inputMonitoringStep = 3, engineStep = 4, lastStep = 5;

struct OnboardingFlowTest : ::testing::Test {
    testsupport::FakePermissionProbes probes;
    testsupport::FakeWorkspace workspace;
    testsupport::ManualTimerScheduler timers;
    platform::desktop::InMemoryUserDefaults defaults;
    velto::PermissionState permissions{probes, workspace, timers, "/opt/ravik/bin/ravik"};
    int finishes = 0;

    std::unique_ptr<OnboardingFlow> flow(int step) {
        auto made = std::make_unique<OnboardingFlow>(permissions, defaults, timers, step, [this] { ++finishes; });
        made->appeared();
        return made;
    }
    // The grants are read on the permission state's own thread.
    void refresh() { QCoro::waitFor(permissions.refreshed()); }
    void settle() { testsupport::awaitPermissionReadings(permissions); }
    void grant(bool mic, bool accessibility, bool listen) {
        probes.microphone = mic;
        probes.accessibility = accessibility;
        probes.listenEvents = listen;
    }
};

}  // namespace

TEST_F(OnboardingFlowTest, TheStepTableHoldsTheExactTexts) {
    const auto& steps = velto::OnboardingStep::all();
    const std::vector<std::string> titles = {"Voice as a first-class input", "Microphone access",    "Accessibility", "Input monitoring",
                                             "Pick your default engine",     "Push-to-talk: right Super"};
    const std::vector<std::string> ctas = {"Get started",           "Check microphone", "Turn on assistive technologies",
                                           "Check input", "Use on-device engine", "Use right Super"};
    const std::vector<Kind> kinds = {Kind::welcome, Kind::mic, Kind::accessibility, Kind::inputMonitoring, Kind::engine, Kind::hotkey};
    for (std::size_t i = 0; i < steps.size(); ++i) {
        EXPECT_EQ(steps[i].kind, kinds[i]);
        EXPECT_EQ(steps[i].title, titles[i]);
        EXPECT_EQ(steps[i].cta, ctas[i]);
    }
    EXPECT_EQ(steps[0].body,
              "Ravik turns speech into text, commands, and actions - anywhere on your desktop. Recognition runs locally on your machine. "
              "Nothing leaves this computer unless you ask.");
    EXPECT_EQ(steps[1].detail,
              "Ravik records from the default PulseAudio or PipeWire input source; nothing asks for access. The button checks that the "
              "source exists and moves on.");
    EXPECT_EQ(steps[2].detail,
              "Ravik reads the focused field through the desktop's assistive technologies (AT-SPI). The button turns them on for this "
              "session and, on GNOME, keeps them on. Applications started before need a restart to expose their fields.");
    EXPECT_EQ(steps[3].detail,
              "On X11 the hotkey is read through the XInput2 extension, so there is nothing to grant: the step passes when the display "
              "offers it.");
    EXPECT_FALSE(steps[0].detail);
    EXPECT_FALSE(steps[0].systemImage);
    EXPECT_EQ(steps[2].systemImage, "lock.shield");
    EXPECT_EQ(steps[5].systemImage, "bolt");
}

TEST_F(OnboardingFlowTest, TheStartingStepFollowsTheGrantsAndTheFlag) {
    struct Case {
        bool completed, mic, accessibility, listen;
        int expected;
    };
    const Case cases[] = {
        {false, false, false, false, 0},                 // a newcomer sees the welcome
        {false, true, false, false, accessibilityStep},  // no welcome once a grant is held
        {false, true, true, false, inputMonitoringStep},
        {true, true, true, true, engineStep},
        {true, false, false, false, micStep},
        {false, true, true, true, engineStep},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.completed << c.mic << c.accessibility << c.listen);
        defaults.setBool(OnboardingFlow::completedKey, c.completed);
        grant(c.mic, c.accessibility, c.listen);
        refresh();
        EXPECT_EQ(OnboardingFlow::startingStep(permissions, defaults), c.expected);
    }
}

// The page opens on the grants as last read; a reading taken for it moves it
// when it lands, unless the user acted first.
TEST_F(OnboardingFlowTest, TheStartingStepComesFromAReadingTakenForIt) {
    const auto& steps = velto::OnboardingStep::all();
    struct Case {
        const char* name;
        std::function<void(OnboardingFlow&)> meanwhile;
        int expected;
    };
    const Case cases[] = {
        {"untouched", [](OnboardingFlow&) {}, accessibilityStep},
        {"\"Get started\" pressed", [&](OnboardingFlow& f) { f.performAction(steps[0]); }, micStep},
        {"skipped", [](OnboardingFlow& f) { f.skip(); }, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        grant(false, false, false);
        refresh();
        grant(true, false, false);  // after the last reading
        auto onboarding = flow(OnboardingFlow::startingStep(permissions, defaults));
        EXPECT_EQ(onboarding->step(), 0);
        probes.hold();  // the reading waits for the sound server
        onboarding->startFromFreshReading();
        c.meanwhile(*onboarding);
        probes.letGo();
        settle();
        EXPECT_EQ(onboarding->step(), c.expected);
    }
}

TEST_F(OnboardingFlowTest, AGrantArrivingOnItsStepAdvancesOnceAfterTheDelay) {
    auto onboarding = flow(micStep);
    grant(true, false, false);
    refresh();
    refresh();  // a reading that changed nothing
    ASSERT_EQ(onboarding->pendingAdvanceFromStep(), micStep);
    timers.advance(599ms);
    EXPECT_EQ(onboarding->step(), micStep);
    timers.advance(1ms);
    EXPECT_EQ(onboarding->step(), accessibilityStep);
    EXPECT_FALSE(onboarding->pendingAdvanceFromStep());
    timers.advance(2s);
    EXPECT_EQ(onboarding->step(), accessibilityStep) << "one advance for several notices";
}

TEST_F(OnboardingFlowTest, AGrantForAnotherStepOrALostGrantMovesNothing) {
    auto onboarding = flow(inputMonitoringStep);
    grant(false, true, false);
    refresh();
    EXPECT_FALSE(onboarding->pendingAdvanceFromStep());

    grant(false, true, true);
    refresh();
    grant(false, true, false);
    refresh();
    EXPECT_EQ(onboarding->grantStatus(Kind::inputMonitoring), false);
    timers.advance(1s);
    EXPECT_EQ(onboarding->step(), engineStep) << "the advance scheduled while granted still runs";
}

TEST_F(OnboardingFlowTest, BackOntoAGrantedStepReturnsUnlessTheStepChangesMeanwhile) {
    grant(true, false, false);
    refresh();
    auto onboarding = flow(accessibilityStep);
    onboarding->stepBack();
    EXPECT_EQ(onboarding->step(), micStep);
    timers.advance(600ms);
    EXPECT_EQ(onboarding->step(), accessibilityStep);

    onboarding->stepBack();
    onboarding->stepBack();  // to the welcome within the delay
    timers.advance(600ms);
    EXPECT_EQ(onboarding->step(), 0);
}

TEST_F(OnboardingFlowTest, ContinueBeforeTheDelayAdvancesOnce) {
    grant(true, false, false);
    refresh();
    auto onboarding = flow(micStep);
    ASSERT_EQ(onboarding->pendingAdvanceFromStep(), micStep) << "pre-granted on appearance";
    onboarding->advance();
    timers.advance(600ms);
    EXPECT_EQ(onboarding->step(), accessibilityStep);
}

TEST_F(OnboardingFlowTest, EachStepsActionDoesItsPart) {
    auto onboarding = flow(0);
    const auto& steps = velto::OnboardingStep::all();
    onboarding->performAction(steps[0]);
    EXPECT_EQ(onboarding->step(), micStep);

    onboarding->performAction(steps[micStep]);
    settle();
    EXPECT_EQ(probes.requests, std::vector<std::string>{"microphone"});
    EXPECT_EQ(onboarding->step(), micStep) << "the grant moves it on, not the prompt";

    onboarding->performAction(steps[accessibilityStep]);
    onboarding->performAction(steps[inputMonitoringStep]);
    settle();
    EXPECT_EQ(probes.requests, (std::vector<std::string>{"microphone", "accessibility", "listenEvents"}));
    EXPECT_TRUE(workspace.revealed.empty()) << "nothing to drag anywhere";
    EXPECT_EQ(onboarding->step(), micStep);

    defaults.setString(velto::enginePreferenceKey, "parakeet-tdt-v3");
    auto atEngine = flow(engineStep);
    atEngine->performAction(steps[engineStep]);
    EXPECT_EQ(defaults.string(velto::enginePreferenceKey), "apple");
    EXPECT_EQ(atEngine->step(), lastStep);
}

// The hint card says what is missing only once the step's button has found
// the grant still missing, and only on that step.
TEST_F(OnboardingFlowTest, AFailedCheckTurnsTheHintIntoWhatToDo) {
    const auto& steps = velto::OnboardingStep::all();
    for (int step : {micStep, accessibilityStep, inputMonitoringStep}) {
        SCOPED_TRACE(step);
        auto onboarding = flow(step);
        EXPECT_EQ(onboarding->detail(), steps[step].detail);
        onboarding->performAction(steps[step]);
        settle();
        ASSERT_TRUE(steps[step].missingDetail);
        EXPECT_EQ(onboarding->detail(), steps[step].missingDetail);
    }
    using platform::desktop::MicrophoneAccess;
    for (auto [trouble, text] : {std::pair{MicrophoneAccess::serverNotAnswering, velto::soundServerNotAnsweringText},
                                 std::pair{MicrophoneAccess::serverNotRunning, velto::soundServerNotRunningText}}) {
        probes.soundServerTrouble = trouble;
        auto unreached = flow(micStep);
        unreached->performAction(steps[micStep]);
        settle();
        EXPECT_EQ(unreached->detail(), std::string(text)) << "no server to ask is no missing source";
    }
    probes.soundServerTrouble.reset();

    auto granted = flow(micStep);
    granted->performAction(steps[micStep]);
    probes.microphone = true;
    refresh();
    EXPECT_EQ(granted->detail(), steps[micStep].detail) << "the grant arrived";
}

// Each row follows the one before, on the microphone step.
TEST_F(OnboardingFlowTest, TheStepTellsOnlyOfWhatItShowsThatChanged) {
    const auto& mic = velto::OnboardingStep::all()[micStep];
    auto onboarding = flow(micStep);
    int grants = 0, details = 0;
    QObject::connect(onboarding.get(), &OnboardingFlow::grantChanged, [&] { ++grants; });
    QObject::connect(onboarding.get(), &OnboardingFlow::detailChanged, [&] { ++details; });
    struct Case {
        const char* name;
        std::function<void()> change;
        int grants, details;
        std::optional<std::string> detail;
    };
    const Case cases[] = {
        {"a reading that changed nothing", [] {}, 0, 0, mic.detail},
        {"another step's grant", [&] { probes.accessibility = true; }, 0, 0, mic.detail},
        {"the check finds no source", [&] { onboarding->performAction(mic); }, 0, 1, mic.missingDetail},
        {"the sound server stops", [&] { probes.soundServerTrouble = platform::desktop::MicrophoneAccess::serverNotRunning; }, 0, 1,
         velto::soundServerNotRunningText},
        {"it is still stopped", [] {}, 0, 0, velto::soundServerNotRunningText},
        {"it starts with a microphone", [&] {
             probes.soundServerTrouble.reset();
             probes.microphone = true;
         }, 1, 1, mic.detail},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        grants = details = 0;
        c.change();
        refresh();
        settle();
        EXPECT_EQ(grants, c.grants);
        EXPECT_EQ(details, c.details);
        EXPECT_EQ(onboarding->detail(), c.detail);
    }
}

TEST_F(OnboardingFlowTest, OnlyTheLastStepsActionStoresCompletion) {
    auto skipped = flow(micStep);
    skipped->skip();
    EXPECT_EQ(finishes, 1);
    EXPECT_FALSE(defaults.boolean(OnboardingFlow::completedKey));

    auto finished = flow(lastStep);
    finished->performAction(velto::OnboardingStep::all()[lastStep]);
    EXPECT_EQ(finishes, 2);
    EXPECT_EQ(defaults.boolean(OnboardingFlow::completedKey), true);
    EXPECT_EQ(finished->step(), lastStep);
}
