#include <gtest/gtest.h>

#include <QLineEdit>
#include <QProcess>

#include "platform/desktop/DesktopAppleScriptRunner.h"
#include "platform/desktop/FileAudioInput.h"
#include "platform/desktop/InMemoryUserDefaults.h"
#include "platform/desktop/LinuxWorkspace.h"
#include "platform/desktop/PocketSphinxSpeechService.h"
#include "platform/desktop/QtPasteboard.h"
#include "platform/desktop/QtTimerScheduler.h"
#include "platform/desktop/X11EventTapFactory.h"
#include "platform/desktop/X11KeyPoster.h"
#include "support/TemporaryDirectory.h"
#include "support/desktop/FakeAccessibility.h"
#include "support/desktop/FakeApplicationInstance.h"
#include "support/desktop/FakeApplicationLauncher.h"
#include "support/desktop/FakeLoginItemService.h"
#include "support/desktop/FakePermissionProbes.h"
#include "support/desktop/FakeUrlOpener.h"
#include "support/desktop/FakeUserNotificationCenter.h"
#include "support/velto/FakeSystemSounds.h"
#include "support/velto/ScriptedAlertPresenter.h"
#include "support/x11/X11TestSupport.h"
#include "velto/core/DictationCoordinator.h"
#include "velto/core/MainTask.h"
#include "velto/core/settings/AppActivation.h"
#include "velto/ui/app/AppDelegate.h"
#include "velto/ui/kit/QtScreens.h"
#include "velto/ui/onboarding/OnboardingWindowController.h"

using testsupport::eventually;
using testsupport::xdotool;

// The application as the program assembles it, with a file for a microphone
// and a fixed accessibility answer (a text field has the focus).
TEST(AppDelegateEndToEnd, OnceOnboardingClosesHoldingTheKeyDictatesIntoTheFocusedField) {
    testsupport::TemporaryDirectory folder("ravik-app-e2e");
    const auto speech = folder.path() / "speech.wav";
    ASSERT_EQ(QProcess::execute("espeak-ng", {"-w", QString::fromStdString(speech.string()), "hello world this is a test"}), 0);

    platform::desktop::InMemoryUserDefaults defaults;
    platform::desktop::QtTimerScheduler timers;
    platform::desktop::X11EventTapFactory taps;
    platform::desktop::FileAudioInput microphone(speech);
    platform::desktop::X11KeyPoster keys;
    platform::desktop::QtPasteboard pasteboard;
    testsupport::FakeAccessibility accessibility;
    accessibility.focused = testsupport::FakeAccessibility::Element{"AXTextField", {}, {}, {}, {}};
    platform::desktop::LinuxWorkspace workspace;
    testsupport::FakePermissionProbes probes;
    testsupport::FakeLoginItemService loginItems;
    testsupport::FakeApplicationInstance application;
    testsupport::ScriptedAlertPresenter alerts;
    velto::QtScreens screens;
    velto::AppActivation activation;
    testsupport::FakeSystemSounds sounds;

    velto::AppDelegate delegate(velto::AppServices{
        .defaults = defaults,
        .timers = timers,
        .taps = taps,
        .microphone = microphone,
        .keys = keys,
        .pasteboard = pasteboard,
        .accessibility = accessibility,
        .workspace = workspace,
        .probes = probes,
        .loginItems = loginItems,
        .application = application,
        .alerts = alerts,
        .screens = screens,
        .activation = activation,
        .sounds = sounds,
        .notifications = std::make_shared<testsupport::FakeUserNotificationCenter>(),
        .scripts = std::make_shared<platform::desktop::DesktopAppleScriptRunner>(std::make_shared<testsupport::FakeApplicationLauncher>()),
        .urls = std::make_shared<testsupport::FakeUrlOpener>(),
        .engineServices = {std::make_shared<platform::desktop::PocketSphinxSpeechService>(),
                           std::make_shared<platform::desktop::QtTimerScheduler>()},
        .makeStatusItem = {},
        .applicationFile = folder.path() / "ravik",
    });
    delegate.applicationDidFinishLaunching();
    ASSERT_NE(delegate.onboarding(), nullptr);
    ASSERT_TRUE(eventually([&] { return delegate.onboarding()->window()->isVisible(); }));
    testsupport::settle(300);
    EXPECT_FALSE(delegate.coordinatorStarted());

    delegate.onboarding()->window()->close();
    ASSERT_TRUE(delegate.coordinatorStarted());
    auto coordinator = delegate.coordinator();
    ASSERT_TRUE(eventually([&] { return delegate.coordinatorStart()->isFinished() && !coordinator->warmupTask(); }, 60000))
        << "taps and warm-up";

    testsupport::OtherApplicationField field;
    ASSERT_TRUE(field.ready());
    xdotool({"keydown", "Super_R"});
    ASSERT_TRUE(eventually([&] { return coordinator->isRecording(); }, 10000));
    ASSERT_TRUE(eventually([&] { return microphone.finished(); }, 20000)) << "the sample has played";
    testsupport::settle(300);
    xdotool({"keyup", "Super_R"});
    ASSERT_TRUE(eventually([&] { return !field.text().empty(); }, 60000));
    ASSERT_TRUE(delegate.transcripts().latest());
    EXPECT_EQ(delegate.transcripts().latest()->text, field.text());
    EXPECT_TRUE(eventually([&] { return !coordinator->isProcessing(); }));
    // The paste hands the clipboard back: with no field telling what it got
    // here (no accessibility bus), at its bound.
    EXPECT_TRUE(eventually([&] { return !delegate.injector()->isBusy(); }, 10000));
}
