#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>

#include "support/TemporaryDirectory.h"
#include "support/desktop/PrivateSessionBus.h"
#include "support/x11/X11TestSupport.h"
#include "velto/core/onboarding/OnboardingLayout.h"
#include "velto/core/settings/SettingsWindowLayout.h"

using testsupport::eventually;

namespace {

// The mapped windows of the program, by the name or class xdotool searches for.
QStringList visibleWindows(const QStringList& search) {
    QProcess xdotool;
    xdotool.start("xdotool", QStringList{"search", "--onlyvisible"} + search);
    xdotool.waitForFinished(5000);
    return QString::fromUtf8(xdotool.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
}

bool showsWindowOfSize(int width, int height) {
    const QString size = QString("%1x%2").arg(width).arg(height);
    for (const QString& id : visibleWindows({"--class", "ravik"})) {
        QProcess geometry;
        geometry.start("xdotool", {"getwindowgeometry", id});
        geometry.waitForFinished(5000);
        if (QString::fromUtf8(geometry.readAllStandardOutput()).contains(size)) return true;
    }
    return false;
}

}  // namespace

// The real program on the test's display, with a private session bus and home.
TEST(RavikProgram, AFirstStartShowsOnboardingAndASecondOpensTheFirstOnesSettings) {
    testsupport::PrivateSessionBus bus;
    ASSERT_TRUE(bus.running());
    testsupport::TemporaryDirectory home("ravik-home");
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("DBUS_SESSION_BUS_ADDRESS", bus.address());
    const QString root = QString::fromStdString(home.path().string());
    environment.insert("HOME", root);
    for (const char* variable : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"}) {
        const QString folder = root + "/" + variable;
        std::filesystem::create_directories(folder.toStdString());
        environment.insert(variable, folder);
    }
    environment.remove("VELTO_OPEN_SETTINGS");

    QProcess first;
    first.setProcessEnvironment(environment);
    first.start(RAVIK_PROGRAM, {});
    ASSERT_TRUE(first.waitForStarted(10000));
    EXPECT_TRUE(
        eventually([] { return showsWindowOfSize(int(velto::OnboardingLayout::width), int(velto::OnboardingLayout::height)); }, 30000))
        << "the onboarding window";

    QProcess second;
    second.setProcessEnvironment(environment);
    second.start(RAVIK_PROGRAM, {});
    ASSERT_TRUE(second.waitForFinished(30000));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_TRUE(eventually(
        [] {
            return !visibleWindows({"--name", velto::SettingsWindowLayout::title}).isEmpty();
        },
        30000))
        << "the first one's settings window";
    EXPECT_EQ(first.state(), QProcess::Running);

    first.terminate();
    if (!first.waitForFinished(10000)) first.kill();
    first.waitForFinished(5000);
}

TEST(RavikProgram, WithoutAnXDisplayItSaysSoAndFails) {
    for (const QString& platform : {QString(), QStringLiteral("xcb")}) {
        SCOPED_TRACE(platform.toStdString());
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove("DISPLAY");
        if (platform.isEmpty())
            environment.remove("QT_QPA_PLATFORM");
        else
            environment.insert("QT_QPA_PLATFORM", platform);
        QProcess program;
        program.setProcessEnvironment(environment);
        program.start(RAVIK_PROGRAM, {});
        ASSERT_TRUE(program.waitForFinished(30000));
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
        EXPECT_NE(program.exitCode(), 0);
        EXPECT_TRUE(QString::fromUtf8(program.readAllStandardError()).contains("no X display"));
    }
}
