#include <gtest/gtest.h>

#include <QApplication>
#include <QEnterEvent>
#include <QGraphicsOpacityEffect>
#include <QScrollArea>
#include <QSysInfo>
#include <QTest>
#include <QTextDocumentFragment>
#include <algorithm>

#include "GeneralPaneFixture.h"
#include "support/qt/UiHarness.h"
#include "support/velto/FakeIndicators.h"
#include "support/velto/PermissionReadings.h"
#include "velto/core/RecordingOverlay.h"
#include "velto/core/SoundServerTexts.h"
#include "velto/core/kit/VeltoStyle.h"
#include "velto/core/settings/SettingsRootModel.h"
#include "velto/ui/kit/Label.h"
#include "velto/ui/kit/VeltoBadge.h"
#include "velto/ui/kit/VeltoButton.h"
#include "velto/ui/kit/VeltoToggle.h"
#include "velto/ui/settings/SettingsRootView.h"
#include "velto/ui/settings/SettingsWindow.h"
#include "velto/ui/settings/SettingsWindowController.h"
#include "velto/ui/settings/general/GeneralPane.h"
#include "velto/ui/settings/general/IndicatorPreview.h"
#include "velto/ui/settings/general/VariantTile.h"

using velto::EnginePreference;
using velto::GeneralPane;
using velto::OverlayVariant;
using velto::Rgba;
using velto::VariantTile;
using velto::VeltoBadgeTone;
using velto::VeltoStyle;

namespace {

// Every text the pane shows in a label, a badge or a button, in the order of
// its widgets.
std::vector<std::string> shownTexts(const QWidget& root) {
    std::vector<std::string> texts;
    for (const QWidget* widget : root.findChildren<QWidget*>()) {
        if (auto* label = qobject_cast<const velto::kit::Label*>(widget)) texts.push_back(label->text());
        if (auto* badge = qobject_cast<const velto::VeltoBadge*>(widget)) texts.push_back(badge->label());
        if (auto* button = qobject_cast<const velto::VeltoButton*>(widget)) texts.push_back(button->title());
    }
    return texts;
}

// Whether `wanted` appear in `texts` in this order (others may lie between).
::testing::AssertionResult inOrder(const std::vector<std::string>& texts, const std::vector<std::string>& wanted) {
    auto at = texts.begin();
    for (const std::string& text : wanted) {
        at = std::find(at, texts.end(), text);
        if (at == texts.end()) return ::testing::AssertionFailure() << "missing or out of order: \"" << text << "\"";
        ++at;
    }
    return ::testing::AssertionSuccess();
}

VariantTile& tile(GeneralPane& pane, OverlayVariant variant) {
    const std::string name = "variantTile." + std::string(velto::rawValue(variant));
    return *testsupport::control<VariantTile>(pane, name.c_str());
}

std::vector<OverlayVariant> disabledTiles(GeneralPane& pane) {
    std::vector<OverlayVariant> disabled;
    for (OverlayVariant variant : velto::allOverlayVariants)
        if (tile(pane, variant).isDisabled()) disabled.push_back(variant);
    return disabled;
}

bool bannerShown(GeneralPane& pane) {
    return testsupport::control(pane, "streamingUnavailableBanner")->isVisibleTo(&pane);
}

double opacity(QWidget* widget) {
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(widget->graphicsEffect());
    return effect && effect->isEnabled() ? effect->opacity() : 1;
}

std::string toolTipText(const QWidget& widget) {
    return QTextDocumentFragment::fromHtml(widget.toolTip()).toPlainText().toStdString();
}

// The scroll area sizes its content only once shown.
void showAt(GeneralPane& pane, int width) {
    pane.resize(width, 900);
    pane.show();
    testsupport::layOut(pane);
}

void click(QWidget* widget) {
    QTest::mouseClick(widget, Qt::LeftButton, {}, QPoint(widget->width() / 2, widget->height() / 2));
}

}  // namespace

TEST(GeneralPane, CardsFooterAndTheColumn) {
    testsupport::GeneralPaneFixture f;
    GeneralPane pane(f.paneContext);
    showAt(pane, 1200);

    const std::string system = QSysInfo::prettyProductName().toStdString();
    EXPECT_TRUE(inOrder(shownTexts(pane),
                        {"PREFERENCES",
                         "Settings",
                         "General behavior, on-screen indicator, permissions, and version info. Per-feature settings live inside each "
                         "section.",
                         "GENERAL",
                         "Launch at login",
                         "Start Ravik in the system tray when you sign in.",
                         "Tray only (no taskbar entry)",
                         "Ravik has no main window - it lives in the system tray and stays out of the taskbar and the window switcher.",
                         "Always on",
                         "Re-open onboarding",
                         "Walks through microphone, accessibility, and input monitoring grants again.",
                         "Open",
                         "ON-SCREEN INDICATOR",
                         "Variant",
                         "Pill",
                         "Live partial transcripts",
                         "TEXT INJECTION",
                         "Primary method",
                         "Clipboard + Ctrl+V keystroke through XTest. Universal fallback that works in any app accepting paste.",
                         "Clipboard paste",
                         "Popup fallback",
                         "The active window gets the transcript, text field or not. Ravik shows it in a floating panel instead, so you "
                         "can copy it manually, when accessibility is off, when no window of another app is active, or when the file "
                         "manager or the desktop is active and no text field has the focus.",
                         "Always on",
                         "SYSTEM PERMISSIONS",
                         "Microphone",
                         "Accessibility",
                         "Input monitoring",
                         "Speech recognition",
                         "Ravik 1.4 \u00B7 build 27 \u00B7 " + system,
                         "Show program file",
                         "Reset all preferences"}));

    // The column keeps to 880 points at the leading edge, and shrinks with a narrower pane.
    auto* viewport = testsupport::control<QScrollArea>(pane, "scrollArea")->viewport();
    auto* column = testsupport::control(pane, "column");
    EXPECT_EQ(column->width(), 880);
    EXPECT_EQ(column->mapTo(viewport, QPoint(0, 0)).x(), 28);
    pane.resize(700, 900);
    testsupport::layOut(pane);
    EXPECT_EQ(column->width(), viewport->width() - 56);
    EXPECT_EQ(column->mapTo(viewport, QPoint(0, 0)).x(), 28);

    // The footer and the first card act.
    click(testsupport::control(pane, "revealBundleButton"));
    EXPECT_EQ(f.workspace.revealed, std::vector<std::filesystem::path>{"/opt/ravik/bin/ravik"});
    click(testsupport::control(pane, "openOnboardingButton"));
    EXPECT_EQ(f.onboardingOpened, 1);
    click(testsupport::control(pane, "launchAtLoginToggle"));
    EXPECT_EQ(f.loginItems.calls, std::vector<std::string>{"register"});
    f.alerts.answers = {1};
    click(testsupport::control(pane, "resetAllPreferencesButton"));
    ASSERT_EQ(f.alerts.shown.size(), 1u);
    EXPECT_EQ(f.alerts.shown[0].messageText, "Reset all Ravik preferences?");
    EXPECT_EQ(f.application.startCount, 0) << "answered Cancel";
}

TEST(GeneralPane, SeededSwitchesAndTheVariantRow) {
    testsupport::GeneralPaneFixture f;
    f.loginItems.current = platform::desktop::LoginItemStatus::requiresApproval;
    f.defaults.setBool(velto::partialTranscriptsKey, false);
    f.defaults.setString(velto::overlayVariantKey, "orb");
    GeneralPane pane(f.paneContext);
    showAt(pane, 1000);
    EXPECT_FALSE(testsupport::control<velto::VeltoToggle>(pane, "launchAtLoginToggle")->isChecked()) << "awaiting approval is off";
    auto* partials = testsupport::control<velto::VeltoToggle>(pane, "partialTranscriptsToggle");
    EXPECT_FALSE(partials->isChecked());
    auto* badge = testsupport::control<velto::VeltoBadge>(pane, "variantBadge");
    auto* subtitle = testsupport::control<velto::kit::Label>(pane, "variantSubtitle");
    EXPECT_EQ(badge->label(), "Orb");
    EXPECT_TRUE(tile(pane, OverlayVariant::orb).isSelected());

    click(&tile(pane, OverlayVariant::cornerHud));
    EXPECT_EQ(badge->label(), "Corner HUD");
    EXPECT_EQ(subtitle->text(),
              "Choose how Ravik shows that it's listening: Compact top-right panel - dictation label, pulsing dot, timer, and speech "
              "preview.");
    for (OverlayVariant variant : velto::allOverlayVariants)
        EXPECT_EQ(tile(pane, variant).isSelected(), variant == OverlayVariant::cornerHud) << velto::rawValue(variant);
    EXPECT_EQ(f.defaults.string(velto::overlayVariantKey), "corner-hud");
    EXPECT_EQ(f.variantChanges, std::vector{OverlayVariant::cornerHud});

    click(partials);
    EXPECT_EQ(f.defaults.boolean(velto::partialTranscriptsKey), true);
}

TEST(GeneralPane, BannerAndDisabledTilesFollowTheEngine) {
    testsupport::GeneralPaneFixture f;
    f.defaults.setString(velto::overlayVariantKey, "transcript-bar");
    GeneralPane pane(f.paneContext);
    showAt(pane, 1000);
    auto* description = testsupport::control<velto::kit::Label>(pane, "partialsDescription");
    const std::vector<OverlayVariant> needStreaming{OverlayVariant::transcriptBar, OverlayVariant::inlineGhost};

    for (EnginePreference live : {EnginePreference::appleSpeech, EnginePreference::parakeetStreaming}) {
        f.engineState.setLive(live);
        EXPECT_FALSE(bannerShown(pane)) << velto::rawValue(live);
        EXPECT_TRUE(disabledTiles(pane).empty()) << velto::rawValue(live);
    }

    f.engineState.setLive(EnginePreference::parakeetTdtV3);
    EXPECT_TRUE(bannerShown(pane));
    EXPECT_EQ(disabledTiles(pane), needStreaming);
    EXPECT_NE(description->text().find("add Parakeet Streaming"), std::string::npos) << description->text();
    VariantTile& bar = tile(pane, OverlayVariant::transcriptBar);
    EXPECT_TRUE(bar.isSelected()) << "the choice stays while its tile is disabled";
    EXPECT_EQ(toolTipText(bar), "Needs a streaming engine - see the banner below.");
    EXPECT_TRUE(testsupport::control(bar, "streamingBadge")->isVisibleTo(&bar));
    click(&tile(pane, OverlayVariant::inlineGhost));
    EXPECT_TRUE(f.variantChanges.empty()) << "a disabled tile takes no clicks";
    EXPECT_EQ(f.defaults.string(velto::overlayVariantKey), "transcript-bar");

    // The engines pane counts a download: asked again, the banner goes.
    f.setStreamingModelOnDisk(true);
    f.countSidecarChange();
    EXPECT_FALSE(bannerShown(pane));
    EXPECT_TRUE(disabledTiles(pane).empty());
    EXPECT_EQ(toolTipText(bar), "");
    EXPECT_NE(description->text().find("side-car (hybrid mode)"), std::string::npos) << description->text();

    f.setStreamingModelOnDisk(false);
    f.countSidecarChange();
    ASSERT_TRUE(bannerShown(pane));
    testsupport::layOut(pane);
    click(testsupport::control(pane, "openEnginesButton"));
    EXPECT_EQ(f.enginesJumps, 1);
    click(testsupport::control(pane, "useAppleSpeechButton"));
    EXPECT_EQ(f.engineState.selected(), EnginePreference::appleSpeech);
}

TEST(GeneralPane, PermissionRowsFollowTheGrantsAndOpenTheirSettings) {
    testsupport::GeneralPaneFixture f;
    GeneralPane pane(f.paneContext);
    showAt(pane, 1000);
    auto row = [&](int i) { return testsupport::control(pane, ("permissionRow." + std::to_string(i)).c_str()); };
    for (int i = 0; i < 4; ++i) {
        auto* badge = testsupport::control<velto::VeltoBadge>(*row(i), "badge");
        EXPECT_EQ(badge->label(), "Not granted");
        EXPECT_EQ(badge->tone(), VeltoBadgeTone::warn);
        EXPECT_DOUBLE_EQ(opacity(testsupport::control(*row(i), "openButton")), 1);
    }
    f.probes.microphone = f.probes.accessibility = f.probes.listenEvents = f.probes.speech = true;
    f.permissions.refresh();
    testsupport::awaitPermissionReadings(f.permissions);
    for (int i = 0; i < 4; ++i) {
        auto* badge = testsupport::control<velto::VeltoBadge>(*row(i), "badge");
        EXPECT_EQ(badge->label(), "Granted");
        EXPECT_EQ(badge->tone(), VeltoBadgeTone::ok);
        EXPECT_DOUBLE_EQ(opacity(testsupport::control(*row(i), "openButton")), 0.5);
    }

    // Dimmed, every button still acts: each asks its probe again, none reveals anything.
    const char* requests[] = {"microphone", "accessibility", "listenEvents", "speech"};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        f.probes.requests.clear();
        click(testsupport::control(*row(i), "openButton"));
        QCoreApplication::processEvents();
        testsupport::awaitPermissionReadings(f.permissions);
        EXPECT_EQ(f.probes.requests, std::vector<std::string>{requests[i]});
        EXPECT_TRUE(f.workspace.revealed.empty());
    }
}

TEST(GeneralPane, TheMicrophoneRowSaysWhenTheSoundServerDoesNotRunOrAnswerUntilItDoes) {
    using platform::desktop::MicrophoneAccess;
    struct Case {
        MicrophoneAccess trouble;
        const char* badge;
        const char* note;
    };
    for (const Case& c : {Case{MicrophoneAccess::serverNotRunning, "Not running", velto::soundServerNotRunningText},
                          Case{MicrophoneAccess::serverNotAnswering, "Not answering", velto::soundServerNotAnsweringText}}) {
        SCOPED_TRACE(c.badge);
        testsupport::GeneralPaneFixture f;
        f.probes.microphone = true;
        f.permissions.refresh();
        testsupport::awaitPermissionReadings(f.permissions);
        GeneralPane pane(f.paneContext);
        showAt(pane, 1000);
        auto* row = testsupport::control(pane, "permissionRow.0");
        auto* badge = testsupport::control<velto::VeltoBadge>(*row, "badge");
        auto* note = testsupport::control<velto::kit::Label>(*row, "note");
        const int rowHeight = row->height();
        EXPECT_EQ(badge->label(), "Granted");
        EXPECT_FALSE(note->isVisibleTo(&pane));

        f.probes.soundServerTrouble = c.trouble;
        click(testsupport::control(*row, "openButton"));  // "Check"
        testsupport::awaitPermissionReadings(f.permissions);
        testsupport::layOut(pane);
        EXPECT_EQ(badge->label(), c.badge);
        EXPECT_EQ(badge->tone(), VeltoBadgeTone::warn);
        EXPECT_DOUBLE_EQ(opacity(testsupport::control(*row, "openButton")), 1);
        ASSERT_TRUE(note->isVisibleTo(&pane));
        EXPECT_EQ(note->text(), c.note);
        EXPECT_GE(note->height(), note->heightForWidth(note->width())) << "every wrapped line shows";
        EXPECT_GT(row->height(), rowHeight);

        f.probes.soundServerTrouble.reset();
        f.permissions.refresh();
        testsupport::awaitPermissionReadings(f.permissions);
        testsupport::layOut(pane);
        EXPECT_EQ(badge->label(), "Granted");
        EXPECT_FALSE(note->isVisibleTo(&pane));
        EXPECT_EQ(row->height(), rowHeight);

        f.probes.microphone = false;  // a server without a source
        f.permissions.refresh();
        testsupport::awaitPermissionReadings(f.permissions);
        EXPECT_EQ(badge->label(), "Not granted");
        EXPECT_FALSE(note->isVisibleTo(&pane));
    }
}

TEST(VariantTile, FillBorderHoverAndTooltipPerState) {
    const QPointF fillProbe(5, 40);  // inside the padding, clear of the corners and the border
    const QPointF borderProbe(0.25, 40);
    struct Case {
        const char* name;
        bool selected, disabled, hovered;
        Rgba fill;
        Rgba border;
        bool staysHovered;
    } cases[] = {
        {"resting", false, false, false, Rgba::white(0.02), VeltoStyle::line1, false},
        {"hovered", false, false, true, Rgba::white(0.05), VeltoStyle::line1, true},
        {"selected", true, false, false, VeltoStyle::sonicAccent.opacity(0.14), VeltoStyle::sonicAccent.opacity(0.55), false},
        {"selected and hovered", true, false, true, VeltoStyle::sonicAccent.opacity(0.14), VeltoStyle::sonicAccent.opacity(0.55), true},
        {"disabled ignores the pointer", false, true, true, Rgba::white(0.02), VeltoStyle::line1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VariantTile tile(OverlayVariant::floatingPill);
        tile.resize(200, tile.heightForWidth(200));
        tile.setSelected(c.selected);
        tile.setDisabled(c.disabled);
        if (c.hovered) {
            QEnterEvent enter(QPointF(20, 20), QPointF(20, 20), QPointF(20, 20));
            QApplication::sendEvent(&tile, &enter);
        }
        EXPECT_EQ(tile.isHovered(), c.staysHovered);
        EXPECT_EQ(tile.isEnabled(), !c.disabled);
        EXPECT_EQ(toolTipText(tile), c.disabled ? "Needs a streaming engine - see the banner below." : "");
        const QImage image = testsupport::render(tile);
        EXPECT_TRUE(testsupport::looksLike(image, fillProbe, velto::over(c.fill, VeltoStyle::bg0)));
        EXPECT_TRUE(testsupport::looksLike(image, borderProbe, velto::over(c.border, velto::over(c.fill, VeltoStyle::bg0)), 10));
    }
}

TEST(VariantTile, DisabledFadesTheContentNotTheWell) {
    // The well's dark fill under the miniature, at full and at reduced strength.
    VariantTile tile(OverlayVariant::pill);
    tile.resize(200, tile.heightForWidth(200));
    const QPointF wellProbe(16, 30);
    const Rgba resting = velto::over(Rgba::white(0.02), VeltoStyle::bg0);
    const Rgba well = velto::over(Rgba::black(0.35), resting);
    EXPECT_TRUE(testsupport::looksLike(testsupport::render(tile), wellProbe, well));
    tile.setDisabled(true);
    EXPECT_TRUE(testsupport::looksLike(testsupport::render(tile), wellProbe, velto::over(Rgba::black(0.35 * 0.45), resting), 3));
}

TEST(IndicatorPreview, NineMiniaturesInTheirWell) {
    const Rgba well = velto::over(Rgba::black(0.35), VeltoStyle::bg0);
    const Rgba slate{0.12, 0.13, 0.18, 1}, ink{0.08, 0.09, 0.13, 1}, night{0.09, 0.1, 0.135, 1};
    const Rgba coral{0.96, 0.43, 0.32, 1};
    // A 200 x 56 well centres its miniature on (100, 28).
    struct Probe {
        QPointF at;
        Rgba color;
        int tolerance = 3;
    };
    struct Case {
        OverlayVariant variant;
        std::vector<Probe> probes;
    } cases[] = {
        {OverlayVariant::pill, {{{64, 28}, slate}, {{91.25, 28}, coral, 6}, {{100, 5}, well}}},
        {OverlayVariant::orb, {{{100, 5}, well}, {{60, 28}, well}}},
        {OverlayVariant::transcriptBar, {{{40, 28}, slate}, {{100, 28}, velto::over(Rgba::white(0.5), slate), 6}}},
        {OverlayVariant::menuBarSwap, {{{50, 28}, velto::over(Rgba::white(0.06), well)}, {{100, 10}, well}}},
        {OverlayVariant::statusHud, {{{40, 28}, ink}, {{131, 28}, VeltoStyle::sonicAccent, 6}}},
        {OverlayVariant::inlineGhost, {{{45, 19}, velto::over(Rgba::white(0.04), well)}, {{100, 5}, well}}},
        {OverlayVariant::floatingPill, {{{40, 28}, night}, {{100, 10}, well}}},
        {OverlayVariant::sonicOrb, {{{100, 28}, night}, {{100, 13}, night}, {{100, 5}, well}}},
        {OverlayVariant::cornerHud, {{{53, 28}, night}, {{100, 3}, well}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(velto::rawValue(c.variant));
        velto::IndicatorPreview preview(c.variant);
        preview.resize(200, 56);
        const QImage image = testsupport::render(preview);
        for (const Probe& p : c.probes)
            EXPECT_TRUE(testsupport::looksLike(image, p.at, p.color, p.tolerance)) << p.at.x() << "," << p.at.y();
    }

    // The orb's sphere and the sonic orb's ring are drawn over their dark parts.
    velto::IndicatorPreview orb(OverlayVariant::orb);
    orb.resize(200, 56);
    EXPECT_FALSE(testsupport::looksLike(testsupport::render(orb), {100, 28}, well, 20));
    velto::IndicatorPreview sonic(OverlayVariant::sonicOrb);
    sonic.resize(200, 56);
    EXPECT_FALSE(testsupport::looksLike(testsupport::render(sonic), {109.5, 28}, night, 20)) << "the outer ring at angle 0";
}

TEST(GeneralPane, TheGridSwitchesTheRecordingIndicatorThroughTheWindow) {
    testsupport::SettingsFixture f;
    testsupport::FakeOverlayPresenters presenters;
    velto::RecordingOverlay overlay(f.defaults, presenters.factory(), {}, OverlayVariant::pill);
    auto controller = f.controller();
    controller->onOverlayVariantChange = [&overlay](OverlayVariant variant) { overlay.setVariant(variant); };
    overlay.showRecording();

    controller->show(velto::SettingsPane::settings);
    QWidget* pane = controller->window()->rootView().pane();
    ASSERT_NE(qobject_cast<GeneralPane*>(pane), nullptr);
    testsupport::layOut(*controller->window());
    click(testsupport::control(*pane, "variantTile.floating-pill"));
    EXPECT_EQ(overlay.currentVariant(), OverlayVariant::floatingPill);
    const std::vector<std::string> steps = presenters.steps();
    ASSERT_GE(steps.size(), 3u);
    EXPECT_EQ(std::vector(steps.begin(), steps.begin() + 3), (std::vector<std::string>{"pill show", "pill hide", "floating-pill show"}));
    EXPECT_EQ(f.defaults.string(velto::overlayVariantKey), "floating-pill");
    EXPECT_EQ(overlay.phase(), velto::RecordingOverlay::Phase::recording) << "the dictation goes on under the new look";
}
