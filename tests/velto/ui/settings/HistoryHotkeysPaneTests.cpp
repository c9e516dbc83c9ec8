#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QCoreApplication>
#include <QLineEdit>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTest>

#include "SettingsFixture.h"
#include "support/qt/UiHarness.h"
#include "velto/core/kit/TextTruncation.h"
#include "velto/core/settings/history/HistoryPaneLayout.h"
#include "velto/core/settings/history/HistoryPaneModel.h"
#include "velto/core/settings/hotkeys/HotkeysPaneModel.h"
#include "velto/ui/kit/Label.h"
#include "velto/ui/kit/Text.h"
#include "velto/ui/kit/TextView.h"
#include "velto/ui/kit/VeltoBadge.h"
#include "velto/ui/kit/VeltoButton.h"
#include "velto/ui/settings/SettingsPaneFactory.h"
#include "velto/ui/settings/history/HistoryPane.h"
#include "velto/ui/settings/hotkeys/CustomCaptureSheet.h"
#include "velto/ui/settings/hotkeys/HotkeysPane.h"
#include "velto/ui/settings/hotkeys/KeycapDisplay.h"

using namespace std::chrono;

namespace {

struct PaneFixture : testsupport::SettingsFixture {
    velto::SettingsServices shared = [this] {
        auto s = services();
        s.wallClock = [] { return sys_days(2024y / May / 1) + 12h; };
        return s;
    }();
    velto::SettingsPaneContext paneContext = context(shared);
    std::vector<velto::Hotkey> pttChanges;
    std::vector<std::pair<velto::ActionKind, velto::Hotkey>> actionChanges;

    PaneFixture() {
        paneContext.onHotkeyChange = [this](const velto::Hotkey& h) { pttChanges.push_back(h); };
        paneContext.onActionHotkeyChange = [this](velto::ActionKind k, const velto::Hotkey& h) { actionChanges.emplace_back(k, h); };
    }
};

// Counts the presses that reach a widget because none of its children took them.
struct PressesPassingThrough : QObject {
    int count = 0;
    bool eventFilter(QObject*, QEvent* event) override {
        count += event->type() == QEvent::MouseButtonPress;
        return false;
    }
};

std::string labelText(QWidget& root, const char* name) {
    auto* label = root.findChild<velto::kit::Label*>(name);
    return label ? label->text() : "<none>";
}

}  // namespace

TEST(HistoryPane, ListsDetailsCopiesAndDeletesThroughTheStore) {
    PaneFixture f;
    const auto now = f.shared.wallClock();
    f.transcripts.setEntries({{platform::sys::Uuid::random(), "newest words here", now - 120s, "Mail", 3},
                              {platform::sys::Uuid::random(), "older", now - 2h, std::nullopt, 0.05}});
    std::unique_ptr<QWidget> pane(velto::makeSettingsPane(velto::SettingsPane::history, f.paneContext, nullptr));
    auto* history = qobject_cast<velto::HistoryPane*>(pane.get());
    ASSERT_NE(history, nullptr);
    history->resize(1000, 700);
    history->show();
    EXPECT_EQ(history->model().selectedID(), f.transcripts.entries()[0].id);  // selected as the list shows
    EXPECT_EQ(labelText(*history, "metric"), "2 shown · 3s · 4 words");

    auto rows = history->findChildren<velto::HistoryRow*>();
    ASSERT_EQ(rows.size(), 2);
    EXPECT_TRUE(rows[0]->isSelected());
    EXPECT_EQ(labelText(*rows[0], "relativeTime"), "2m ago");
    EXPECT_EQ(labelText(*rows[1], "initial"), "·");
    EXPECT_EQ(labelText(*rows[1], "appName"), "-");
    EXPECT_FALSE(rows[1]->findChild<velto::kit::Label*>("wpm")->isVisibleTo(rows[1]));
    EXPECT_EQ(rows[0]->findChild<velto::VeltoBadge*>("engineBadge")->label(), "On-device (PocketSphinx)");

    PressesPassingThrough passing;
    history->installEventFilter(&passing);
    QTest::mouseClick(rows[1], Qt::LeftButton);
    EXPECT_EQ(history->findChildren<velto::HistoryRow*>(), rows) << "a selection builds no row";
    EXPECT_FALSE(rows[0]->isSelected());
    EXPECT_TRUE(rows[1]->isSelected());
    auto* detail = history->findChild<velto::HistoryDetail*>();
    ASSERT_NE(detail, nullptr);
    EXPECT_EQ(labelText(*detail, "appName"), "Unknown app");
    EXPECT_EQ(labelText(*detail, "Speed"), "-");

    QTest::mouseClick(detail->findChild<velto::VeltoButton*>("copyButton"), Qt::LeftButton);
    EXPECT_EQ(f.pasteboard.data(0, testsupport::FakePasteboard::stringType), "older");
    QTest::mouseClick(detail->findChild<velto::VeltoButton*>("deleteButton"), Qt::LeftButton);
    testsupport::deletePendingWidgets();
    ASSERT_EQ(f.transcripts.entries().size(), 1u);
    EXPECT_EQ(history->model().selectedID(), f.transcripts.entries()[0].id);  // the one before it

    // The chips filter; they and the rows keep their presses from the window, which would move.
    QTest::mouseClick(history->findChild<QWidget*>("yesterday"), Qt::LeftButton);
    EXPECT_EQ(history->model().filter(), velto::HistoryFilter::yesterday);
    EXPECT_EQ(labelText(*history, "emptyText"), "No transcripts match the current filter.");
    testsupport::deletePendingWidgets();
    QTest::mouseClick(history->findChild<QWidget*>("all"), Qt::LeftButton);
    EXPECT_EQ(history->model().filter(), velto::HistoryFilter::all);
    EXPECT_EQ(passing.count, 0);
    history->removeEventFilter(&passing);

    QTest::keyClicks(history->findChild<QLineEdit*>("searchField"), "zz");
    EXPECT_EQ(labelText(*history, "emptyText"), "No transcripts match the current filter.");
    f.alerts.answers = {0};
    QTest::mouseClick(history->findChild<velto::VeltoButton*>("clearAllButton"), Qt::LeftButton);
    EXPECT_TRUE(f.transcripts.entries().empty());
    EXPECT_EQ(labelText(*history, "emptyText"), "No transcripts yet - hold the dictation hotkey and speak.");
    EXPECT_EQ(labelText(*history, "eyebrow"), "LAST 0 TRANSCRIPTS");
}

TEST(HistoryPane, ALongTranscriptScrollsInItsCardAndTheRestOfTheDetailStaysInView) {
    PaneFixture f;
    const auto now = f.shared.wallClock();
    std::string longText;
    while (longText.size() < 200'000) longText += "so the quarterly numbers look better than we expected. ";
    f.transcripts.setEntries({{platform::sys::Uuid::random(), longText, now - 60s, "Mail", 900},
                              {platform::sys::Uuid::random(), "short words", now - 2h, "Notes", 2}});
    velto::HistoryPane pane(f.paneContext);
    pane.resize(1000, 700);
    pane.show();
    auto settle = [&pane] {
        testsupport::deletePendingWidgets();
        testsupport::layOut(pane);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        testsupport::layOut(pane);
    };
    settle();
    auto* column = testsupport::control<QScrollArea>(pane, "detailColumn");
    auto* detail = pane.findChild<velto::HistoryDetail*>();
    ASSERT_NE(detail, nullptr);
    EXPECT_TRUE(detail->body().scrolls());
    EXPECT_EQ(detail->body().text().toStdString(), longText);
    const QWidget* post = testsupport::control(*detail, "postProcessingCard");
    const int postBottom = post->mapTo(detail, QPoint(0, post->height())).y();
    EXPECT_LE(postBottom, column->viewport()->height()) << "the column itself need not scroll";
    EXPECT_NEAR(postBottom + velto::HistoryPaneLayout::detailInset, column->viewport()->height(), 2) << "the card takes what the rest leaves";

    // The row lays out the text's start only, and shows what the whole text would.
    const auto* preview = pane.findChildren<velto::HistoryRow*>()[0]->findChild<velto::kit::Label*>("text");
    EXPECT_LE(preview->text().size(), velto::HistoryPaneLayout::rowTextBytes + velto::kit::ellipsis.size());
    for (double width : {double(preview->width()), 2048.0}) {
        SCOPED_TRACE(width);
        EXPECT_EQ(preview->lines(width), velto::kit::tailTruncatedLines(longText, width, 2, velto::kit::textMeasure(velto::HistoryPaneLayout::rowTextRole)));
    }

    QTest::mouseClick(pane.findChildren<velto::HistoryRow*>()[1], Qt::LeftButton);
    settle();
    detail = pane.findChild<velto::HistoryDetail*>();
    EXPECT_EQ(detail->body().text(), "short words");
    EXPECT_FALSE(detail->body().scrolls());
    EXPECT_LT(detail->body().height(), 40) << "a short transcript's card holds its line";
}

TEST(HotkeysPane, PresetsCustomCheckResetAndTheCaptureSheet) {
    PaneFixture f;
    QWidget window;
    auto* pane = qobject_cast<velto::HotkeysPane*>(velto::makeSettingsPane(velto::SettingsPane::hotkeys, f.paneContext, &window));
    ASSERT_NE(pane, nullptr);
    window.resize(900, 800);
    window.show();
    auto checked = [&] {
        std::vector<std::string> with;
        for (auto* check : pane->findChildren<QWidget*>("check"))
            if (check->isVisibleTo(pane)) with.push_back(check->parentWidget()->objectName().toStdString());
        return with;
    };
    EXPECT_EQ(checked(), std::vector<std::string>{"preset Right Super"});
    EXPECT_EQ(pane->findChild<velto::KeycapDisplay*>("pttKeycaps")->keycaps(), (std::vector<std::string>{"Right", "Super"}));
    for (auto* reset : pane->findChildren<QWidget*>("resetButton")) EXPECT_FALSE(reset->isVisibleTo(pane));

    QTest::mouseClick(pane->findChild<QAbstractButton*>("preset F5"), Qt::LeftButton);
    EXPECT_EQ(f.pttChanges.size(), 1u);
    EXPECT_EQ(checked(), std::vector<std::string>{"preset F5"});
    EXPECT_EQ(labelText(*pane, "pttHint"),
              "Hold the key combo to record. Live partials stream into the overlay when a streaming engine is active.");

    // The custom tile opens the sheet; a captured key applies and closes it.
    QTest::mouseClick(pane->findChild<QAbstractButton*>("customTile"), Qt::LeftButton);
    QPointer<velto::CustomCaptureSheet> sheet = pane->sheet();
    ASSERT_TRUE(sheet);
    EXPECT_EQ(labelText(*sheet, "sheetTitle"), "Bind Push-to-talk");
    EXPECT_TRUE(sheet->isMonitoring());
    QKeyEvent controlK(QEvent::KeyPress, Qt::Key_K, Qt::ControlModifier);
    QCoreApplication::sendEvent(sheet->windowHandle(), &controlK);
    EXPECT_EQ(f.pttChanges.back(), (velto::Hotkey{velto::Hotkey::Kind::keyCombo, 40, 0x40000, "Ctrl K"}));
    EXPECT_FALSE(pane->model().captureTarget());
    EXPECT_FALSE(sheet->isMonitoring());
    EXPECT_EQ(checked(), std::vector<std::string>{"customTile"});
    EXPECT_FALSE(sheet->isVisible());

    // A row's change button, then a bare Escape: nothing changes.
    auto* toggleRow = pane->findChild<QWidget*>("actionRow toggle");
    QTest::mouseClick(toggleRow->findChild<QAbstractButton*>("changeButton"), Qt::LeftButton);
    sheet = pane->sheet();
    ASSERT_TRUE(sheet);
    EXPECT_EQ(labelText(*sheet, "sheetTitle"), "Bind Toggle dictation");
    QTest::keyClick(sheet->windowHandle(), Qt::Key_Escape);
    EXPECT_FALSE(pane->model().captureTarget());
    EXPECT_TRUE(f.actionChanges.empty());

    // A capture for the row shows its reset button, which restores the default.
    pane->model().openCapture(velto::HotkeysPaneModel::CaptureTarget::toggle);
    QTest::keyClick(pane->sheet()->windowHandle(), Qt::Key_F5);
    auto* reset = toggleRow->findChild<QAbstractButton*>("resetButton");
    EXPECT_TRUE(reset->isVisibleTo(pane));
    QTest::mouseClick(reset, Qt::LeftButton);
    EXPECT_FALSE(reset->isVisibleTo(pane));
    ASSERT_EQ(f.actionChanges.size(), 2u);
    EXPECT_EQ(f.actionChanges[1].first, velto::ActionKind::toggle);
    EXPECT_EQ(f.actionChanges[1].second.displayName, "⌘ ⇧ Space");
}

TEST(CustomCaptureSheet, CancelButtonAndAnyCloseRemoveTheFilter) {
    int cancels = 0;
    velto::CustomCaptureSheet sheet(
        "Push-to-talk", true, [](const velto::Hotkey&) {}, [&] { ++cancels; });
    EXPECT_EQ(sheet.capturedKey(), "Press a key…");
    EXPECT_FALSE(sheet.isMonitoring());
    sheet.show();
    EXPECT_TRUE(sheet.isMonitoring());
    QTest::mouseClick(sheet.findChild<velto::VeltoButton*>("cancelButton"), Qt::LeftButton);
    EXPECT_EQ(cancels, 1);
    EXPECT_TRUE(sheet.isMonitoring());  // the owner closes it
    sheet.reject();
    EXPECT_FALSE(sheet.isMonitoring());
}
