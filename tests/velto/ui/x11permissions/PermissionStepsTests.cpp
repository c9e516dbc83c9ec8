#include <gtest/gtest.h>

#include <QAbstractButton>
#include <algorithm>

#include "platform/desktop/InMemoryUserDefaults.h"
#include "platform/desktop/LinuxPermissionProbes.h"
#include "platform/desktop/QtTimerScheduler.h"
#include "support/desktop/FakeWorkspace.h"
#include "support/desktop/PrivateSessionBus.h"
#include "support/desktop/PrivateSoundServer.h"
#include "support/desktop/UnansweringSoundServer.h"
#include "support/x11/X11TestSupport.h"
#include "velto/core/PermissionState.h"
#include "velto/core/SoundServerTexts.h"
#include "velto/core/kit/Animator.h"
#include "velto/core/onboarding/OnboardingFlow.h"
#include "velto/ui/kit/Label.h"
#include "velto/ui/kit/CapsuleButtons.h"
#include "velto/ui/onboarding/OnboardingView.h"

using testsupport::eventually;
using Kind = velto::OnboardingStep::Kind;

namespace {

int indexOf(Kind kind) {
    const auto& steps = velto::OnboardingStep::all();
    return int(std::find_if(steps.begin(), steps.end(), [kind](const auto& step) { return step.kind == kind; }) - steps.begin());
}

// The onboarding page on the real probes, opened at one step.
struct Page {
    explicit Page(Kind kind)
        : permissions(probes, workspace, timers, "/usr/bin/ravik"), flow(permissions, defaults, timers, indexOf(kind), [] {}), view(flow, velto::Animator(timers)) {
        view.resize(820, 560);
        view.show();
    }
    platform::desktop::LinuxPermissionProbes probes;
    testsupport::FakeWorkspace workspace;
    platform::desktop::QtTimerScheduler timers;
    platform::desktop::InMemoryUserDefaults defaults;
    velto::PermissionState permissions;
    velto::OnboardingFlow flow;
    velto::OnboardingView view;
};

}  // namespace

// The first test to touch the session bus: Qt keeps the one it meets first.
TEST(PermissionSteps, TheAccessibilityButtonTurnsTheBusOnAndTheStepAdvances) {
    testsupport::PrivateSessionBus bus;
    ASSERT_TRUE(bus.running()) << "dbus-daemon starts";
    qputenv("DBUS_SESSION_BUS_ADDRESS", bus.address().toUtf8());

    Page page(Kind::accessibility);
    ASSERT_FALSE(page.probes.accessibilityTrusted()) << "a new session starts without assistive technologies";
    ASSERT_NE(page.view.mainButton(), nullptr);
    page.view.mainButton()->click();
    EXPECT_TRUE(eventually([&] { return page.probes.accessibilityTrusted(); }, 10000)) << "the accessibility bus is on";
    EXPECT_TRUE(eventually([&] { return page.flow.step() == indexOf(Kind::accessibility) + 1; }, 10000)) << "the step advances";
}

TEST(PermissionSteps, InputMonitoringPassesOnAnX11DisplayWithXInput2) {
    Page page(Kind::inputMonitoring);
    page.flow.appeared();
    EXPECT_TRUE(eventually([&] { return page.flow.step() == indexOf(Kind::inputMonitoring) + 1; }, 10000));
}

TEST(PermissionSteps, WithoutASoundSourceOrServerTheMicrophoneCheckSaysWhatToDo) {
    const auto& mic = velto::OnboardingStep::all()[std::size_t(indexOf(Kind::mic))];
    auto check = [&mic](const std::string& hint) {
        Page page(Kind::mic);
        ASSERT_NE(page.view.mainButton(), nullptr);
        ASSERT_NE(page.view.detail(), nullptr);
        EXPECT_EQ(page.view.detail()->text(), *mic.detail);
        page.view.mainButton()->click();
        EXPECT_TRUE(eventually([&] { return page.view.detail() && page.view.detail()->text() == hint; }, 5000));
        EXPECT_EQ(page.flow.step(), indexOf(Kind::mic));
    };
    {
        SCOPED_TRACE("no server");
        testsupport::UnansweringSoundServer server(testsupport::UnansweringSoundServer::Socket::missing);
        check(velto::soundServerNotRunningText);
    }
    if (!testsupport::PrivateSoundServer::installed()) return;
    SCOPED_TRACE("a server without a source");
    testsupport::PrivateSoundServer server;
    ASSERT_TRUE(server.ready());
    server.pactl({"unload-module", "module-null-sink"});
    check(*mic.missingDetail);
}
