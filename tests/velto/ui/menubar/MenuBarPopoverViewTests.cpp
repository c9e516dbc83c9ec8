#include <gtest/gtest.h>

#include <QEnterEvent>
#include <QTest>

#include "MenuBarFixture.h"
#include "support/qt/UiHarness.h"
#include "velto/ui/kit/Label.h"
#include "velto/ui/menubar/MenuBarEngineCard.h"
#include "velto/ui/menubar/MenuBarPopoverView.h"
#include "velto/ui/menubar/MenuRowButton.h"

using namespace std::chrono_literals;
using testsupport::control;
using velto::MenuBarPopoverAction;
using velto::VeltoStyle;
using Phase = velto::MenuBarViewState::Phase;
using Label = velto::kit::Label;

namespace {

struct ViewFixture : testsupport::MenuBarFixture {
    std::vector<std::string> calls;
    velto::MenuBarPopoverView view{transcripts,
                                   state,
                                   permissions,
                                   pasteboard,
                                   [this] { return now(); },
                                   {.onOpenSettings = [this] { calls.push_back("settings"); },
                                    .onOpenOnboarding = [this] { calls.push_back("onboarding"); },
                                    .onCycleEngine = [this] { calls.push_back("cycle"); },
                                    .onRestart = [this] { calls.push_back("restart"); },
                                    .onQuit = [this] { calls.push_back("quit"); }}};

    QImage render() {
        view.resize(view.sizeHint());
        return testsupport::render(view);
    }
    bool shows(const char* name) { return control(view, name)->isVisibleTo(&view); }
};

}  // namespace

TEST(MenuBarPopoverView, PermissionRowOnlyWhileAGrantIsMissing) {
    ViewFixture f;
    EXPECT_TRUE(f.shows("setupPermissionsRow"));
    EXPECT_TRUE(f.shows("permissionsDivider"));
    const int withRow = f.view.sizeHint().height();

    f.grantAll();
    EXPECT_FALSE(f.shows("setupPermissionsRow"));
    EXPECT_FALSE(f.shows("permissionsDivider"));
    for (const char* row : {"settingsRow", "restartRow", "quitRow"}) EXPECT_TRUE(f.shows(row)) << row;
    EXPECT_EQ(f.view.sizeHint(), QSize(320, withRow - f.view.row(MenuBarPopoverAction::openOnboarding).sizeHint().height() - 1));

    f.probes.speech = false;
    f.permissions.refresh();
    testsupport::awaitPermissionReadings(f.permissions);
    EXPECT_TRUE(f.shows("setupPermissionsRow"));
}

TEST(MenuBarPopoverView, RowsCallTheirActions) {
    ViewFixture f;
    f.render();
    for (auto action : {MenuBarPopoverAction::openOnboarding, MenuBarPopoverAction::openSettings, MenuBarPopoverAction::restart,
                        MenuBarPopoverAction::quit}) {
        auto& row = f.view.row(action);
        QTest::mouseClick(&row, Qt::LeftButton, {}, QPoint(row.width() - 3, row.height() / 2));  // empty space counts
    }
    QTest::mouseClick(&f.view.engineCard(), Qt::LeftButton);
    EXPECT_EQ(f.calls, (std::vector<std::string>{"onboarding", "settings", "restart", "quit", "cycle"}));
}

TEST(MenuBarPopoverView, BadgeAndEngineFollowTheViewState) {
    ViewFixture f;
    auto badgeProbe = [&f] {
        const QImage image = f.render();
        const QRect badge = control(f.view, "stateBadge")->geometry();
        return std::pair{image, QPointF(badge.left() + 3, badge.center().y() + 0.5)};
    };
    const struct {
        Phase phase;
        velto::Rgba fill;
    } cases[] = {
        {Phase::idle(), VeltoStyle::ok.opacity(0.14)},
        {Phase::recording(), VeltoStyle::live.opacity(0.18)},
        {Phase::error("Input Monitoring required"), VeltoStyle::warn.opacity(0.18)},
    };
    for (const auto& c : cases) {
        f.state.setPhase(c.phase);
        const auto [image, at] = badgeProbe();
        EXPECT_TRUE(testsupport::looksLike(image, at, velto::over(c.fill, VeltoStyle::bg1)));
    }

    f.state.setEngineName("Parakeet TDT v3");
    EXPECT_EQ(f.view.engineCard().family(), "Parakeet TDT v3");
    EXPECT_EQ(f.view.engineCard().detail(), "\u00B7 Local");
}

TEST(MenuBarPopoverView, LastTranscriptOrTheHotkeyHint) {
    ViewFixture f;
    f.state.setHotkeyHint("Hold F5 to dictate");
    EXPECT_TRUE(f.shows("hotkeyHint"));
    EXPECT_FALSE(f.shows("lastTranscript"));
    EXPECT_EQ(control<Label>(f.view, "hotkeyHintText")->text(), "Hold F5 to dictate");

    f.transcripts.record("Send the draft", 75.9, "Notes");
    EXPECT_FALSE(f.shows("hotkeyHint"));
    EXPECT_TRUE(f.shows("lastTranscript"));
    EXPECT_EQ(control<Label>(f.view, "transcriptCaption")->text(), "LAST TRANSCRIPT \u00B7 just now");
    EXPECT_EQ(control<Label>(f.view, "transcriptText")->text(), "Send the draft");
    EXPECT_EQ(control<Label>(f.view, "transcriptMeta")->text(), "Notes \u00B7 1:15");

    f.timers.advance(2h);
    f.view.sync();  // as on every opening
    EXPECT_EQ(control<Label>(f.view, "transcriptCaption")->text(), "LAST TRANSCRIPT \u00B7 2 hr ago");
}

TEST(MenuBarPopoverView, ALongTranscriptShowsTwoLinesAndCopiesWhole) {
    ViewFixture f;
    std::string text;
    for (int i = 0; i < 12; ++i) text += "Remind me to send the quarterly numbers to Dana before Friday. ";
    f.transcripts.record(text, 5);
    f.render();
    auto* shown = control<Label>(f.view, "transcriptText");
    const auto lines = shown->lines(shown->width());
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_TRUE(lines[1].ends_with("\u2026"));
    EXPECT_GE(shown->height(), shown->linesHeight(2)) << "room for both lines";

    QTest::mouseClick(control(f.view, "copyButton"), Qt::LeftButton);
    EXPECT_EQ(f.pasteboardJournal, (std::vector<std::string>{"clear", "set " + text}));
    EXPECT_TRUE(f.calls.empty());
}

TEST(MenuBarPopoverView, RowHighlightsWhileHovered) {
    ViewFixture f;
    auto& row = f.view.row(MenuBarPopoverAction::restart);
    f.render();
    const QPointF at = row.geometry().topLeft() + QPointF(4, row.height() / 2.0);
    EXPECT_TRUE(testsupport::looksLike(f.render(), at, VeltoStyle::bg1));
    QEnterEvent enter(QPointF(4, 4), QPointF(4, 4), QPointF(4, 4));
    QApplication::sendEvent(&row, &enter);
    EXPECT_TRUE(row.isHighlighted());
    EXPECT_TRUE(testsupport::looksLike(f.render(), at, velto::over(VeltoStyle::line1, VeltoStyle::bg1)));
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&row, &leave);
    EXPECT_TRUE(testsupport::looksLike(f.render(), at, VeltoStyle::bg1));
}
