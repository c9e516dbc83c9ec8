#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QSignalSpy>
#include <QSysInfo>

#include "GeneralPaneFixture.h"
#include "platform/desktop/XdgAutostartLoginItem.h"
#include "support/velto/PermissionReadings.h"
#include "velto/core/settings/general/GeneralPaneModel.h"
#include "velto/core/settings/general/LaunchAtLoginAgent.h"

using platform::desktop::LoginItemStatus;
using velto::Alert;
using velto::EnginePreference;
using velto::GeneralPaneModel;
using velto::OverlayVariant;

namespace {

const char* name(LoginItemStatus status) {
    switch (status) {
        case LoginItemStatus::notRegistered:
            return "not registered";
        case LoginItemStatus::enabled:
            return "enabled";
        case LoginItemStatus::requiresApproval:
            return "requires approval";
        case LoginItemStatus::notFound:
            return "not found";
    }
    return "";
}

const Alert loginFailure(const std::string& description) {
    return {.style = Alert::Style::warning,
            .messageText = "Couldn't change Launch at Login",
            .informativeText = description + "\n\nAdd or remove ravik.desktop in ~/.config/autostart to toggle Ravik manually.",
            .buttons = {"OK"}};
}

}  // namespace

TEST(GeneralPaneModel, SeedsFromTheLoginItemAndTheDefaults) {
    for (LoginItemStatus status :
         {LoginItemStatus::notRegistered, LoginItemStatus::enabled, LoginItemStatus::requiresApproval, LoginItemStatus::notFound}) {
        SCOPED_TRACE(name(status));
        testsupport::GeneralPaneFixture f;
        f.loginItems.current = status;
        EXPECT_EQ(GeneralPaneModel(f.paneContext).launchAtLogin(), status == LoginItemStatus::enabled);
    }
    testsupport::GeneralPaneFixture f;
    EXPECT_TRUE(GeneralPaneModel(f.paneContext).partialTranscripts());
    EXPECT_EQ(GeneralPaneModel(f.paneContext).overlayVariant(), OverlayVariant::pill);
    f.defaults.setBool(velto::partialTranscriptsKey, false);
    f.defaults.setString(velto::overlayVariantKey, "sonic-orb");
    GeneralPaneModel model(f.paneContext);
    EXPECT_FALSE(model.partialTranscripts());
    EXPECT_EQ(model.overlayVariant(), OverlayVariant::sonicOrb);
    EXPECT_TRUE(f.loginItems.calls.empty()) << "seeding only reads";
}

TEST(LaunchAtLoginAgent, ChangesTheLoginItemOnlyWhenItDiffers) {
    struct Case {
        LoginItemStatus status;
        bool enabled;
        std::vector<std::string> calls;
    } cases[] = {
        {LoginItemStatus::enabled, true, {}},
        {LoginItemStatus::enabled, false, {"unregister"}},
        {LoginItemStatus::notRegistered, true, {"register"}},
        {LoginItemStatus::notRegistered, false, {}},
        {LoginItemStatus::requiresApproval, true, {"register"}},
        {LoginItemStatus::requiresApproval, false, {}},
        {LoginItemStatus::notFound, true, {"register"}},
        {LoginItemStatus::notFound, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(name(c.status)) + (c.enabled ? ", switched on" : ", switched off"));
        testsupport::FakeLoginItemService loginItems;
        testsupport::ScriptedAlertPresenter alerts;
        loginItems.current = c.status;
        velto::LaunchAtLoginAgent::setEnabled(loginItems, alerts, c.enabled);
        EXPECT_EQ(loginItems.calls, c.calls);
        EXPECT_TRUE(alerts.shown.empty());

        // Refused: the alert, nothing thrown.
        loginItems.current = c.status;
        loginItems.refusal = "The operation couldn't be completed.";
        loginItems.calls.clear();
        alerts.answers = {0};
        velto::LaunchAtLoginAgent::setEnabled(loginItems, alerts, c.enabled);
        EXPECT_EQ(loginItems.calls, c.calls);
        if (c.calls.empty())
            EXPECT_TRUE(alerts.shown.empty());
        else
            EXPECT_EQ(alerts.shown, std::vector<Alert>{loginFailure("The operation couldn't be completed.")});
    }
}

TEST(GeneralPaneModel, LaunchAtLoginKeepsTheWishWhenRefused) {
    testsupport::GeneralPaneFixture f;
    GeneralPaneModel model(f.paneContext);
    f.loginItems.refusal = "Operation not permitted";
    f.alerts.answers = {0};
    model.setLaunchAtLogin(true);
    EXPECT_EQ(f.loginItems.calls, std::vector<std::string>{"register"});
    EXPECT_EQ(f.alerts.shown.size(), 1u);
    EXPECT_TRUE(model.launchAtLogin()) << "the switch stays on";

    f.loginItems.refusal.reset();
    model.setLaunchAtLogin(false);  // not registered: nothing to undo
    model.setLaunchAtLogin(true);
    EXPECT_EQ(f.loginItems.current, LoginItemStatus::enabled);
    EXPECT_EQ(GeneralPaneModel(f.paneContext).launchAtLogin(), true) << "a new pane reads the item";
}

TEST(GeneralPaneModel, LaunchAtLoginThroughTheAutostartEntry) {
    testsupport::GeneralPaneFixture f;
    platform::desktop::XdgAutostartLoginItem autostart("/opt/ravik/bin/ravik", f.home.directory / "config/autostart");
    f.loginItemSource = &autostart;
    const velto::SettingsServices services = f.services();
    const velto::SettingsPaneContext context = f.context(services);
    GeneralPaneModel model(context);
    model.setLaunchAtLogin(true);
    EXPECT_TRUE(std::filesystem::exists(autostart.entryPath()));
    model.setLaunchAtLogin(false);
    EXPECT_FALSE(std::filesystem::exists(autostart.entryPath()));

    std::filesystem::remove_all(f.home.directory / "config/autostart");
    f.home.directory.write("config/autostart", "not a folder");
    f.alerts.answers = {0};
    model.setLaunchAtLogin(true);
    ASSERT_EQ(f.alerts.shown.size(), 1u);
    EXPECT_EQ(f.alerts.shown[0].informativeText.rfind("Could not create folder \"" + (f.home.directory / "config/autostart").string(), 0),
              0u)
        << f.alerts.shown[0].informativeText;
}

TEST(GeneralPaneModel, SwitchesAndTilesWriteTheDefaultsAtOnce) {
    testsupport::GeneralPaneFixture f;
    GeneralPaneModel model(f.paneContext);
    QSignalSpy variantChanged(&model, &GeneralPaneModel::overlayVariantChanged);
    model.setPartialTranscripts(false);
    EXPECT_EQ(f.defaults.boolean(velto::partialTranscriptsKey), false);
    model.setPartialTranscripts(true);
    EXPECT_EQ(f.defaults.boolean(velto::partialTranscriptsKey), true) << "stored as a Boolean, not removed";

    model.selectVariant(OverlayVariant::statusHud);
    model.selectVariant(OverlayVariant::statusHud);
    EXPECT_EQ(f.defaults.string(velto::overlayVariantKey), "status-hud");
    EXPECT_EQ(f.variantChanges, (std::vector{OverlayVariant::statusHud, OverlayVariant::statusHud})) << "also the variant already chosen";
    EXPECT_EQ(variantChanged.count(), 1);
    EXPECT_EQ(model.variantSubtitle(),
              "Choose how Ravik shows that it's listening: Slim HUD across the top with time, engine, duration, and a level meter.");
}

TEST(GeneralPaneModel, StreamingAskedAgainAtEveryEngineChange) {
    testsupport::GeneralPaneFixture f;
    GeneralPaneModel model(f.paneContext);
    QSignalSpy engineChanged(&model, &GeneralPaneModel::engineChanged);
    f.setStreamingModelOnDisk(true);
    EXPECT_TRUE(model.streamingAvailable()) << "Apple Speech streams whatever is on disk";

    f.engineState.setLive(EnginePreference::parakeetTdtV3);
    EXPECT_EQ(engineChanged.count(), 1);
    EXPECT_TRUE(model.streamingAvailable());
    EXPECT_FALSE(model.tileDisabled(OverlayVariant::transcriptBar));
    EXPECT_NE(model.partialsDescription().find("side-car"), std::string::npos);

    f.setStreamingModelOnDisk(false);
    f.countSidecarChange();
    EXPECT_EQ(engineChanged.count(), 2);
    EXPECT_FALSE(model.streamingAvailable());
    EXPECT_TRUE(model.tileDisabled(OverlayVariant::inlineGhost));
    EXPECT_FALSE(model.tileDisabled(OverlayVariant::pill));

    f.engineState.setSelected(EnginePreference::parakeetStreaming);
    EXPECT_FALSE(model.streamingAvailable()) << "the engine in use counts, not the next one";
    model.useAppleSpeech();
    EXPECT_EQ(f.engineState.selected(), EnginePreference::appleSpeech);
    EXPECT_EQ(f.defaults.string(velto::enginePreferenceKey), "apple");
}

TEST(GeneralPaneModel, PermissionActionsOnTheFakes) {
    testsupport::GeneralPaneFixture f;
    GeneralPaneModel model(f.paneContext);
    const std::filesystem::path bundle = "/opt/ravik/bin/ravik";

    f.probes.microphone = true;
    model.checkMicrophone();
    testsupport::awaitPermissionReadings(f.permissions);
    EXPECT_EQ(f.probes.requests, std::vector<std::string>{"microphone"});
    EXPECT_TRUE(f.permissions.micGranted()) << "read again";

    f.probes.accessibility = true;
    model.openAccessibilitySettings();
    testsupport::awaitPermissionReadings(f.permissions);
    EXPECT_EQ(f.probes.requests.back(), "accessibility");
    EXPECT_TRUE(f.permissions.accessibilityGranted()) << "refreshed";

    f.probes.listenEvents = true;
    model.openInputMonitoringSettings();
    testsupport::awaitPermissionReadings(f.permissions);
    EXPECT_EQ(f.probes.requests.back(), "listenEvents");
    EXPECT_TRUE(f.permissions.inputMonitoringGranted());

    f.probes.speech = true;
    model.requestSpeechRecognition();
    EXPECT_EQ(f.probes.requests.size(), 3u) << "returns at once";
    QCoreApplication::processEvents();
    testsupport::awaitPermissionReadings(f.permissions);
    EXPECT_EQ(f.probes.requests.back(), "speech");
    EXPECT_TRUE(f.permissions.speechGranted());
    EXPECT_TRUE(f.workspace.revealed.empty()) << "no request reveals the program";

    model.revealBundle();
    EXPECT_EQ(f.workspace.revealed, std::vector{bundle});
}

TEST(GeneralPaneModel, ResetAsksThenClearsEverythingAndRelaunches) {
    testsupport::GeneralPaneFixture f;
    f.vocabulary.setEntries({});
    f.vocabulary.save();
    f.formatting.setProfiles({velto::FormattingRules::defaultFallback()});
    f.formatting.save();
    f.defaults.setBool("onboarding.completed", true);
    f.defaults.setString(velto::enginePreferenceKey, "parakeet-tdt-v3");
    f.transcripts.record("Keep me", 1, "Mail");
    f.loginItems.current = LoginItemStatus::enabled;
    GeneralPaneModel model(f.paneContext);
    const Alert question{.style = Alert::Style::warning,
                         .messageText = "Reset all Ravik preferences?",
                         .informativeText =
                             "Clears engine choice, hotkey binding, formatting profiles, and vocabulary back to defaults. "
                             "Transcripts and actions stay where they are.",
                         .buttons = {"Reset", "Cancel"}};

    f.alerts.answers = {1};
    model.resetAllPreferences();
    EXPECT_EQ(f.alerts.shown, std::vector{question});
    EXPECT_EQ(f.defaults.boolean("onboarding.completed"), true);
    EXPECT_TRUE(velto::Vocabulary().entries().empty());
    EXPECT_EQ(f.application.startCount, 0);

    f.alerts.answers = {0};
    model.resetAllPreferences();
    EXPECT_EQ(f.alerts.shown.size(), 2u);
    EXPECT_FALSE(f.defaults.value("onboarding.completed"));
    EXPECT_FALSE(f.defaults.value(velto::enginePreferenceKey));
    EXPECT_EQ(f.vocabulary.entries(), velto::Vocabulary::defaults());
    EXPECT_EQ(velto::Vocabulary().entries(), velto::Vocabulary::defaults()) << "the files too";
    EXPECT_EQ(velto::FormattingRules().profiles(), velto::FormattingRules::defaults());
    EXPECT_EQ(f.transcripts.entries().size(), 1u) << "transcripts stay";
    EXPECT_EQ(f.loginItems.current, LoginItemStatus::enabled) << "the login item is no preference";
    EXPECT_EQ(f.application.startCount, 1);
    EXPECT_EQ(f.application.terminateCount, 1);

    f.application.startSucceeds = false;
    f.alerts.answers = {0};
    model.resetAllPreferences();
    EXPECT_EQ(f.application.terminateCount, 1) << "a failed relaunch leaves this instance running";
}

TEST(GeneralPaneModel, VersionStringFromTheBuildAndTheSystem) {
    testsupport::GeneralPaneFixture f;
    const std::string system = QSysInfo::prettyProductName().toStdString();
    EXPECT_EQ(GeneralPaneModel(f.paneContext).versionString(), "Ravik 1.4 \u00B7 build 27 \u00B7 " + system);
    f.shared.shortVersion.reset();
    f.shared.buildNumber.reset();
    EXPECT_EQ(GeneralPaneModel(f.paneContext).versionString(), "Ravik 0.0.0 \u00B7 build 0 \u00B7 " + system);
}
