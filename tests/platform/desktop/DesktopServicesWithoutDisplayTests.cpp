#include <gtest/gtest.h>

#include "platform/desktop/LinuxPermissionProbes.h"
#include "platform/desktop/LinuxWorkspace.h"
#include "platform/desktop/X11EventTapFactory.h"
#include "platform/desktop/X11KeyPoster.h"
#include "support/CapturingLog.h"
#include "support/ScopedEnvironment.h"
#include "support/TemporaryDirectory.h"

using namespace platform::desktop;

// Without an X server, a sound server or an accessibility bus every service
// answers "not available" at once instead of failing.
TEST(DesktopServices, DegradeWithoutDisplayOrSoundServer) {
    testsupport::CapturingLog log;
    testsupport::TemporaryDirectory runtime;
    testsupport::ScopedEnvironment environment;
    environment.unset("DISPLAY")
        .set("PULSE_SERVER", "unix:" + (runtime / "no-server").string())
        .set("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + (runtime / "no-bus").string());

    X11EventTapFactory taps;
    EXPECT_FALSE(taps.preflightListenEventAccess());
    EXPECT_EQ(taps.createListenOnlyTap(0x1000, [](const KeyEvent&) {}), nullptr);
    EXPECT_EQ(taps.createActiveTap([](const KeyEvent&) { return false; }), nullptr);
    X11KeyPoster keys;
    EXPECT_FALSE(keys.keyboardTarget());
    EXPECT_EQ(keys.postKeyStroke(9, EventFlags::maskCommand, {1}), platform::desktop::PostOutcome::failed);
    EXPECT_FALSE(LinuxWorkspace().frontmostApplication());

    LinuxPermissionProbes probes;
    EXPECT_FALSE(probes.listenEventAccess());
    EXPECT_FALSE(probes.accessibilityTrusted());
    EXPECT_EQ(probes.microphoneAccess(), platform::desktop::MicrophoneAccess::serverNotRunning) << "no server is no answer to wait for";
    EXPECT_EQ(probes.requestMicrophoneAccess(), platform::desktop::MicrophoneAccess::serverNotRunning);

    probes.promptForAccessibility();
    EXPECT_FALSE(probes.accessibilityTrusted()) << "no bus to turn on";
}

TEST(DesktopServices, SpeechRecognitionNeedsTheInstalledModel) {
    testsupport::TemporaryDirectory folder;
    EXPECT_FALSE(LinuxPermissionProbes(folder.path()).speechRecognitionAuthorized());
    folder.write("en-us/mdef", "x");
    folder.write("en-us.lm.bin", "x");
    EXPECT_FALSE(LinuxPermissionProbes(folder.path()).speechRecognitionAuthorized());
    folder.write("cmudict-en-us.dict", "x");
    EXPECT_TRUE(LinuxPermissionProbes(folder.path()).requestSpeechRecognitionAccess());
}
