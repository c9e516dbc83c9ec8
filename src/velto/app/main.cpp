// The Ravik application: a tray agent that dictates into the focused window.
#include <QApplication>
#include <QDBusConnection>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string_view>

#include "platform/desktop/AtspiAccessibility.h"
#include "platform/desktop/DesktopAppleScriptRunner.h"
#include "platform/desktop/DesktopApplicationLauncher.h"
#include "platform/desktop/FreedesktopNotificationCenter.h"
#include "platform/desktop/JsonFileUserDefaults.h"
#include "platform/desktop/LinuxApplicationInstance.h"
#include "platform/desktop/LinuxPermissionProbes.h"
#include "platform/desktop/LinuxWorkspace.h"
#include "platform/desktop/PulseAudioInput.h"
#include "platform/desktop/QtPasteboard.h"
#include "platform/desktop/QtTimerScheduler.h"
#include "platform/desktop/SingleInstance.h"
#include "platform/desktop/X11Compositor.h"
#include "platform/desktop/X11EventTapFactory.h"
#include "platform/desktop/X11KeyPoster.h"
#include "platform/desktop/XdgAutostartLoginItem.h"
#include "platform/desktop/XdgUrlOpener.h"
#include "velto/core/EngineServices.h"
#include "velto/core/settings/AppActivation.h"
#include "velto/ui/app/AppDelegate.h"
#include "velto/ui/kit/ApplicationStyle.h"
#include "velto/ui/kit/KeyboardFocus.h"
#include "velto/ui/kit/MessageBoxAlertPresenter.h"
#include "velto/ui/kit/QtScreens.h"
#include "velto/ui/menubar/TrayStatusItem.h"
#include "velto/ui/settings/BeepSystemSounds.h"

int main(int argc, char** argv) {
    // The event taps, key posting and window placement speak X11.
    const char* platformName = std::getenv("QT_QPA_PLATFORM");
    const bool xcb = !platformName || !*platformName || std::string_view(platformName) == "xcb";
    const char* display = std::getenv("DISPLAY");
    if (xcb && (!display || !*display)) {
        std::fprintf(stderr, "ravik: no X display (DISPLAY is not set); Ravik needs an X11 desktop session\n");
        return 1;
    }
    if (!platformName || !*platformName) setenv("QT_QPA_PLATFORM", "xcb", 1);

    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("ravik"));
    QApplication::setApplicationDisplayName(QStringLiteral("Ravik"));
    QApplication::setQuitOnLastWindowClosed(velto::AppDelegate::applicationShouldTerminateAfterLastWindowClosed());

    // One instance per session: a later start shows the running one's settings.
    std::optional<QDBusConnection> bus;
    if (QDBusConnection session = QDBusConnection::sessionBus(); session.isConnected()) bus = session;
    platform::desktop::SingleInstance single(bus);
    const bool relaunched = QApplication::arguments().contains(QLatin1String(platform::desktop::SingleInstance::relaunchedArgument));
    using Role = platform::desktop::SingleInstance::Role;
    if (single.claim(relaunched ? platform::desktop::SingleInstance::relaunchWait : std::chrono::milliseconds(0)) == Role::secondary) {
        if (!single.askPrimaryToShowSettings()) std::fprintf(stderr, "ravik: Ravik is already running\n");
        return 0;
    }
    velto::kit::applyApplicationStyle(application);
    velto::kit::installKeyboard(application);

    platform::desktop::JsonFileUserDefaults defaults;
    platform::desktop::QtTimerScheduler timers;
    platform::desktop::X11EventTapFactory taps;
    platform::desktop::PulseAudioInput microphone;
    platform::desktop::X11KeyPoster keys;
    platform::desktop::QtPasteboard pasteboard;
    platform::desktop::AtspiAccessibility accessibility;
    platform::desktop::LinuxWorkspace workspace;
    platform::desktop::LinuxPermissionProbes probes;
    platform::desktop::XdgAutostartLoginItem loginItems;
    platform::desktop::LinuxApplicationInstance instance;
    velto::MessageBoxAlertPresenter alerts;
    velto::QtScreens screens;
    velto::AppActivation activation;
    velto::BeepSystemSounds sounds;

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
        .application = instance,
        .alerts = alerts,
        .screens = screens,
        .activation = activation,
        .sounds = sounds,
        .notifications = std::make_shared<platform::desktop::FreedesktopNotificationCenter>(),
        .scripts = std::make_shared<platform::desktop::DesktopAppleScriptRunner>(
            std::make_shared<platform::desktop::DesktopApplicationLauncher>()),
        .urls = std::make_shared<platform::desktop::XdgUrlOpener>(),
        .engineServices = velto::EngineServices::standard(),
        .makeStatusItem = [] { return velto::TrayStatusItem::makeIfAvailable(velto::TrayStatusItem::desktopWindowTextColor()); },
        .applicationFile = platform::desktop::XdgAutostartLoginItem::runningProgram(),
        .compositing = [] { return platform::desktop::compositingManagerRunning(); },
    });
    single.onShowSettings = [&delegate] { delegate.anotherInstanceStarted(); };
    delegate.applicationDidFinishLaunching();
    application.exec();
    return 0;
}
