// Every window walked from the keyboard alone, as a keyboard-only user does:
// Tab from nothing goes round every stop and back to the first, each stop
// draws its focus where it shows whole, every control a click acts on is
// among the stops, and Shift+Tab goes round the same stops backwards.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <algorithm>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "support/qt/TabWalk.h"
#include "support/qt/UiHarness.h"
#include "velto/core/VocabularyEntry.h"
#include "velto/core/kit/Animator.h"
#include "velto/core/onboarding/OnboardingFlow.h"
#include "velto/core/settings/SettingsPane.h"
#include "velto/core/settings/SettingsRootModel.h"
#include "velto/core/settings/SettingsWindowLayout.h"
#include "velto/core/settings/shortcuts/ShortcutsPaneModel.h"
#include "velto/ui/TranscriptPopup.h"
#include "velto/ui/kit/CapsuleButtons.h"
#include "velto/ui/kit/LazyList.h"
#include "velto/ui/menubar/MenuBarFixture.h"
#include "velto/ui/menubar/MenuBarPopover.h"
#include "velto/ui/onboarding/OnboardingView.h"
#include "velto/ui/onboarding/OnboardingWindowController.h"
#include "velto/ui/settings/EnginesFixture.h"
#include "velto/ui/settings/SettingsFixture.h"
#include "velto/ui/settings/SettingsRootView.h"
#include "velto/ui/settings/SettingsSidebar.h"
#include "velto/ui/settings/SettingsWindow.h"
#include "velto/ui/settings/SidebarRow.h"
#include "velto/ui/settings/hotkeys/CustomCaptureSheet.h"
#include "velto/ui/settings/shortcuts/ShortcutsPane.h"
#include "velto/ui/settings/vocabulary/VocabularyPane.h"

namespace {

// The window walked now, for the record of its stops.
std::string walkedWindow;

std::string describe(const QWidget& widget) {
    std::string name = widget.metaObject()->className();
    if (!widget.objectName().isEmpty()) name += " " + widget.objectName().toStdString();
    for (const QWidget* up = widget.parentWidget(); up; up = up->parentWidget())
        if (!up->objectName().isEmpty()) return name + " in " + up->objectName().toStdString();
    return name;
}

std::vector<std::string> names(const testsupport::TabWalk& walk) {
    std::vector<std::string> walked;
    for (const testsupport::TabStop& stop : walk.stops) walked.push_back(describe(*stop.widget));
    return walked;
}

void settle(QWidget& window) {
    window.show();
    QApplication::setActiveWindow(&window);
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents();
        testsupport::layOut(window);
    }
}

// What a window asks of the walk.
struct Walked {
    QWidget& window;
    // Controls reached otherwise than by Tab (the sidebar's other rows, by Up and Down).
    std::function<bool(const QWidget&)> reachedOtherwise = [](const QWidget&) { return false; };
    // The window takes Tab as a key to capture, not a move.
    bool capturesTab = false;
};

void walk(const Walked& w) {
    settle(w.window);
    const std::vector<QWidget*> controls = testsupport::clickableControls(w.window);
    // Where Tab captures a key, the one control is walked from.
    QWidget* first = w.capturesTab ? controls.front() : testsupport::firstStop(w.window);
    ASSERT_NE(first, nullptr);
    const testsupport::TabWalk forward = testsupport::walkTab(*first);
    EXPECT_TRUE(forward.closed || w.capturesTab) << "Tab goes round the window";
    std::set<const QWidget*> reached;
    for (const testsupport::TabStop& stop : forward.stops) {
        EXPECT_TRUE(stop.showsFocus) << describe(*stop.widget) << " shows no focus";
        EXPECT_TRUE(stop.inView) << describe(*stop.widget) << " has the focus out of view";
        reached.insert(stop.widget);
    }
    for (const QWidget* control : controls)
        if (!reached.count(control) && !w.reachedOtherwise(*control))
            ADD_FAILURE() << describe(*control) << " is out of the keyboard's reach";
    ::testing::Test::RecordProperty("stops of " + walkedWindow, int(forward.stops.size()));
    if (w.capturesTab) return;

    // Backwards from the same stop: the same round the other way.
    const testsupport::TabWalk backward = testsupport::walkTab(*forward.stops.front().widget, false);
    std::vector<std::string> expected = names(forward);
    std::reverse(expected.begin() + 1, expected.end());
    EXPECT_EQ(names(backward), expected);
    EXPECT_TRUE(backward.closed);
    for (const testsupport::TabStop& stop : backward.stops) EXPECT_TRUE(stop.showsFocus && stop.inView) << describe(*stop.widget);
}

bool otherSidebarRow(const QWidget& widget) {
    const auto* row = qobject_cast<const velto::SidebarRow*>(&widget);
    return row && !row->isSelected();
}

struct WindowCase {
    std::string name;
    std::function<void()> run;
};

std::vector<WindowCase> windowCases() {
    std::vector<WindowCase> all;
    for (velto::SettingsPane pane : velto::allSettingsPanes)
        all.push_back({"settings " + std::string(velto::rawValue(pane)), [pane] {
                           testsupport::SettingsFixture f;
                           // Models on disk: the engine cards' download and delete links show too.
                           for (auto engine : {velto::EnginePreference::parakeetTdtV3, velto::EnginePreference::parakeetStreaming})
                               enginespanetest::installModel(engine);
                           f.defaults.setBool("debug.developerMode.v1", true);
                           f.transcripts.record("the first transcript", 3.5, "Mail");
                           f.transcripts.record("the second transcript", 5, {});
                           const velto::SettingsServices services = f.services();
                           velto::SettingsWindow window(f.context(services), pane, [](velto::SettingsWindow&) {});
                           // Editors open: a shortcut's; the other panes open the first entry's by themselves.
                           if (auto* shortcuts = qobject_cast<velto::ShortcutsPane*>(window.rootView().pane()))
                               shortcuts->model().toggleEdit(f.shortcuts.shortcuts()[0].id);
                           walk({.window = window, .reachedOtherwise = otherSidebarRow});
                           window.hide();
                           testsupport::deletePendingWidgets();
                       }});
    for (int step = 0; step < int(velto::OnboardingStep::count); ++step)
        all.push_back({"onboarding step " + std::to_string(step), [step] {
                           testsupport::SettingsFixture f;
                           velto::OnboardingWindow window(
                               std::make_unique<velto::OnboardingFlow>(f.permissions, f.defaults, f.timers, step, [] {}),
                               velto::Animator(f.timers, f.timers.monotonicClock()), [](velto::OnboardingWindow&) {});
                           settle(window);
                           // Space pressed as the window opens goes on, never skips the setup.
                           QWidget* main = window.view().mainButton() ? static_cast<QWidget*>(window.view().mainButton())
                                                                      : window.view().continueButton();
                           EXPECT_EQ(QApplication::focusWidget(), main) << "the window opens on its main button";
                           walk({.window = window});
                           window.hide();
                       }});
    all.push_back({"hotkey capture sheet", [] {
                       velto::CustomCaptureSheet sheet(
                           "Push to talk", true, [](const velto::Hotkey&) {}, [] {});
                       walk({.window = sheet, .capturesTab = true});
                       sheet.hide();
                   }});
    all.push_back({"transcript popup", [] {
                       testsupport::MenuBarFixture f;
                       velto::TranscriptPopup popup(f.pasteboard, velto::Animator(f.timers, f.timers.monotonicClock()), f.screens,
                                                    [] { return true; });
                       popup.show("a transcript with nowhere to go");
                       settle(*popup.panel());
                       EXPECT_EQ(QApplication::focusWidget(), popup.panel()->findChild<QWidget*>("transcriptText"))
                           << "the popup opens on its transcript, where a key pressed in passing closes nothing";
                       walk({.window = *popup.panel()});
                       popup.panel()->hide();
                   }});
    all.push_back({"popover", [] {
                       testsupport::MenuBarFixture f;
                       f.grantAll();
                       f.transcripts.record("the last transcript", 4, "Notes");
                       auto controller = f.controller();
                       controller->popover().open(std::nullopt);
                       walk({.window = controller->popover()});
                       controller->popover().performClose();
                   }});
    return all;
}

}  // namespace

TEST(KeyboardWalk, EveryWindowGoesRoundEveryControlShowingTheFocusInView) {
    for (const WindowCase& c : windowCases()) {
        SCOPED_TRACE(c.name);
        walkedWindow = c.name;
        c.run();
    }
}

// The sidebar is one stop: the selected row, whose Up and Down choose the pane.
TEST(KeyboardWalk, TheSidebarsUpAndDownChooseThePane) {
    testsupport::SettingsFixture f;
    const velto::SettingsServices services = f.services();
    velto::SettingsWindow window(f.context(services), velto::SettingsPane::history, [](velto::SettingsWindow&) {});
    settle(window);
    velto::SettingsRootView& root = window.rootView();
    std::vector<velto::SidebarRow*> rows;
    for (velto::SidebarRow* row : root.sidebar().findChildren<velto::SidebarRow*>())
        if (row->isVisible()) rows.push_back(row);
    std::ranges::sort(rows, {}, [](const velto::SidebarRow* row) { return row->y(); });
    ASSERT_EQ(rows.front()->item(), velto::SettingsPane::history);
    ASSERT_EQ(QApplication::focusWidget(), rows.front()) << "the window opens on its pane's row";
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Up);
    EXPECT_EQ(root.model().selected(), velto::SettingsPane::history) << "the first stays chosen";
    for (velto::SidebarRow* row : rows) {
        SCOPED_TRACE(std::string(velto::rawValue(row->item())));
        EXPECT_EQ(root.model().selected(), row->item());
        EXPECT_EQ(QApplication::focusWidget(), row);
        EXPECT_TRUE(testsupport::drawsItsFocus(*row));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    }
    EXPECT_EQ(root.model().selected(), rows.back()->item()) << "the last stays chosen";
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Up);
    EXPECT_EQ(root.model().selected(), rows[rows.size() - 2]->item());
    testsupport::deletePendingWidgets();
}

// The two ways the keyboard lost entries: a window given back its focus after
// a reset handed it to another entry's field, and Shift+Tab reached a row's
// delete button below the window's edge.
TEST(KeyboardWalk, NoKeystrokeGoesToAnEntryTheUserDidNotChooseOrActsUnseen) {
    testsupport::SettingsFixture f;
    std::vector<velto::VocabularyEntry> custom;
    for (int i = 0; i < 40; ++i)
        custom.push_back({platform::sys::Uuid::random(), "heard " + std::to_string(i), "written " + std::to_string(i), false, true, 0});
    f.vocabulary.setEntries(custom);
    const velto::SettingsServices services = f.services();
    velto::SettingsWindow window(f.context(services), velto::SettingsPane::vocabulary, [](velto::SettingsWindow&) {});
    window.resize(int(velto::SettingsWindowLayout::contentSize.width), int(velto::SettingsWindowLayout::contentSize.height));
    settle(window);

    // Reset, Restore, the window active again, typing.
    auto& table = static_cast<velto::VocabularyPane*>(window.rootView().pane())->table();
    auto* field = table.rowWidget(2)->findChild<QLineEdit*>("heardField");
    QTest::mouseClick(field, Qt::LeftButton);
    ASSERT_EQ(QApplication::focusWidget(), field);
    f.alerts.answers = {0};
    f.alerts.whileShown = [] { QApplication::setActiveWindow(nullptr); };
    QTest::mouseClick(testsupport::control<QWidget>(window, "resetButton"), Qt::LeftButton);
    ASSERT_EQ(f.alerts.shown.size(), 1u);
    QApplication::setActiveWindow(&window);
    const auto restored = f.vocabulary.entries();
    ASSERT_NE(restored, custom);
    QTest::keyClicks(QApplication::focusWidget(), "QZ");
    EXPECT_EQ(f.vocabulary.entries(), restored) << "typing went into an entry the user did not choose";
    EXPECT_EQ(QApplication::focusWidget(), &table) << "the list holds the focus of the field that went";

    // Freshly chosen from the sidebar, Shift+Tab and Space: what takes the
    // focus shows it in view before Space acts on it.
    window.rootView().model().setSelected(velto::SettingsPane::settings);
    QTest::mouseClick(window.rootView().sidebar().row(velto::SettingsPane::vocabulary), Qt::LeftButton);
    testsupport::deletePendingWidgets();
    for (int press = 0; press < 3; ++press) {
        SCOPED_TRACE(press);
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &window, Qt::Key_Backtab);
        QWidget* focused = QApplication::focusWidget();
        ASSERT_NE(focused, nullptr);
        EXPECT_TRUE(testsupport::liesInView(*focused)) << describe(*focused);
        EXPECT_TRUE(testsupport::drawsItsFocus(*focused)) << describe(*focused);
    }
}
