// Every window walked from the keyboard alone, as a keyboard-only user does:
// Tab from nothing goes round every stop and back to the first, each stop
// draws its focus where it shows whole, every control a click acts on is
// among the stops, and Shift+Tab goes round the same stops backwards.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QKeySequence>
#include <QLineEdit>
#include <QMessageBox>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>
#include <algorithm>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "support/qt/TabWalk.h"
#include "support/qt/UiHarness.h"
#include "velto/core/FormattingProfile.h"
#include "velto/core/SpokenShortcut.h"
#include "velto/core/VocabularyEntry.h"
#include "velto/core/kit/Animator.h"
#include "velto/core/onboarding/OnboardingFlow.h"
#include "velto/core/settings/SettingsPane.h"
#include "velto/core/settings/SettingsRootModel.h"
#include "velto/core/settings/SettingsWindowLayout.h"
#include "velto/core/settings/actions/ActionsPaneModel.h"
#include "velto/core/settings/formatting/FormattingPaneModel.h"
#include "velto/core/settings/history/HistoryPaneModel.h"
#include "velto/core/settings/hotkeys/HotkeysPaneModel.h"
#include "velto/core/settings/shortcuts/ShortcutsPaneModel.h"
#include "velto/ui/TranscriptPopup.h"
#include "velto/ui/kit/CapsuleButtons.h"
#include "velto/ui/kit/LazyList.h"
#include "velto/ui/kit/MessageBoxAlertPresenter.h"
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
#include "velto/ui/settings/actions/ActionsPane.h"
#include "velto/ui/settings/formatting/FormattingPane.h"
#include "velto/ui/settings/history/HistoryPane.h"
#include "velto/ui/settings/hotkeys/CustomCaptureSheet.h"
#include "velto/ui/settings/hotkeys/HotkeysPane.h"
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

namespace {

// A settings window on one pane, over stores with enough entries that every
// list and most panes scroll.
struct PaneWindow {
    testsupport::SettingsFixture f;
    velto::SettingsServices services = f.services();
    std::unique_ptr<velto::SettingsWindow> window;

    explicit PaneWindow(std::size_t entries = 40) {
        std::vector<velto::VocabularyEntry> vocabulary;
        for (std::size_t i = 0; i < entries; ++i)
            vocabulary.push_back(
                {platform::sys::Uuid::random(), "heard " + std::to_string(i), "written " + std::to_string(i), false, true, 0});
        f.vocabulary.setEntries(vocabulary);
        std::vector<velto::Action> actions;
        for (std::size_t i = 0; i < entries; ++i)
            actions.push_back({platform::sys::Uuid::random(), {"phrase " + std::to_string(i)}, velto::ActionType::shell, "true"});
        f.actions.setActions(actions);
        for (std::size_t i = 0; i < entries; ++i) f.transcripts.record("transcript " + std::to_string(i), 2, "Mail");
        auto shortcuts = f.shortcuts.shortcuts();
        shortcuts.resize(std::min(entries, shortcuts.size()));
        f.shortcuts.setShortcuts(shortcuts);
        for (auto engine : {velto::EnginePreference::parakeetTdtV3, velto::EnginePreference::parakeetStreaming})
            enginespanetest::installModel(engine);
    }
    ~PaneWindow() {
        if (!window) return;
        window->hide();
        window.reset();
        testsupport::deletePendingWidgets();
    }

    void open(velto::SettingsPane pane) {
        window = std::make_unique<velto::SettingsWindow>(f.context(services), pane, [](velto::SettingsWindow&) {});
        window->resize(int(velto::SettingsWindowLayout::contentSize.width), int(velto::SettingsWindowLayout::contentSize.height));
        settle(*window);
    }
    QWidget& pane() { return *window->rootView().pane(); }
    template <class Pane>
    Pane& paneAs() {
        return *static_cast<Pane*>(window->rootView().pane());
    }
    // What every store holds now.
    std::string stores() const {
        std::string all;
        for (const auto& entry : f.vocabulary.entries()) all += entry.from + "|" + entry.to + "\n";
        for (const auto& action : f.actions.actions())
            for (const auto& phrase : action.phrases) all += phrase + "|" + action.body + "\n";
        for (const auto& profile : f.formatting.profiles())
            for (const auto& id : profile.bundleIds) all += profile.id + "|" + id + "\n";
        for (const auto& shortcut : f.shortcuts.shortcuts())
            for (const auto& phrase : shortcut.phrases) all += phrase + "\n";
        for (const auto& entry : f.transcripts.entries()) all += entry.text + "\n";
        return all;
    }
};

// The focus kept in the pane, in view and ringed.
void expectHeldInPane(PaneWindow& w, QWidget& focused) {
    EXPECT_TRUE(w.pane().isAncestorOf(&focused)) << describe(focused);
    EXPECT_TRUE(testsupport::liesInView(focused)) << describe(focused);
    EXPECT_TRUE(testsupport::drawsItsFocus(focused)) << describe(focused);
}

QAbstractScrollArea* scrollAreaAround(const QWidget& widget) {
    for (QWidget* up = widget.parentWidget(); up; up = up->parentWidget())
        if (auto* area = qobject_cast<QAbstractScrollArea*>(up)) return area;
    return nullptr;
}

bool inListRow(const QWidget& widget) {
    auto* list = qobject_cast<velto::kit::LazyList*>(scrollAreaAround(widget));
    return list && std::ranges::any_of(list->builtRows(), [&](QWidget* row) { return row == &widget || row->isAncestorOf(&widget); });
}

void wheelDown(QAbstractScrollArea& area) {
    QWidget& view = *area.viewport();
    const QPointF at(view.width() / 2.0, view.height() / 2.0);
    QWheelEvent wheel(at, view.mapToGlobal(at), QPoint(), QPoint(0, -120 * 40), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(&view, &wheel);
}

enum class ScrollAway { end, pageDown, wheel };

// Each view of the pane that scrolls, with the first button in it that the
// keyboard reaches: for a list, a row's.
std::vector<QAbstractButton*> buttonsInScrollingViews(QWidget& window) {
    std::vector<QAbstractButton*> chosen;
    std::set<QAbstractScrollArea*> seen;
    for (const testsupport::TabStop& stop : testsupport::walkTab(*testsupport::firstStop(window)).stops) {
        auto* button = qobject_cast<QAbstractButton*>(stop.widget);
        QAbstractScrollArea* area = button ? scrollAreaAround(*button) : nullptr;
        if (!area || seen.count(area) || area->verticalScrollBar()->maximum() == 0) continue;
        if (qobject_cast<velto::kit::LazyList*>(area) && !inListRow(*button)) continue;
        seen.insert(area);
        chosen.push_back(button);
    }
    return chosen;
}

}  // namespace

// No key acts on what the user cannot see. Scrolled away from the focused
// control by End, Page Down or the wheel, Space or Return only brings it
// back, ringed; in a list, End and Page Down take the focus along to the same
// control of the last row or of the row a page away.
TEST(KeyboardWalk, AKeyActsOnlyOnAFocusedControlInView) {
    for (velto::SettingsPane pane : velto::allSettingsPanes) {
        SCOPED_TRACE(std::string(velto::rawValue(pane)));
        PaneWindow w;
        w.f.defaults.setBool("debug.developerMode.v1", true);
        w.open(pane);
        for (QAbstractButton* button : buttonsInScrollingViews(*w.window)) {
            SCOPED_TRACE(describe(*button));
            QAbstractScrollArea& area = *scrollAreaAround(*button);
            // A list's row widgets show other entries as it scrolls: its control is known by its place.
            auto* list = qobject_cast<velto::kit::LazyList*>(&area);
            std::size_t row = 0;
            auto holdsButton = [&](QWidget* shown) { return shown && (shown == button || shown->isAncestorOf(button)); };
            while (list && !holdsButton(list->rowWidget(row))) ++row;
            const auto place = velto::kit::placeOf(list ? *list->rowWidget(row) : area, *button);
            ASSERT_TRUE(place);
            for (ScrollAway how : {ScrollAway::end, ScrollAway::pageDown, ScrollAway::wheel})
                for (Qt::Key key : {Qt::Key_Space, Qt::Key_Return}) {
                    SCOPED_TRACE(int(how) * 10 + (key == Qt::Key_Space));
                    area.verticalScrollBar()->setValue(0);
                    if (list) row = list->visibleRows().first;
                    QAbstractButton* control =
                        qobject_cast<QAbstractButton*>(velto::kit::controlAt(list ? *list->rowWidget(row) : area, *place));
                    ASSERT_NE(control, nullptr);
                    control->setFocus(Qt::TabFocusReason);
                    ASSERT_TRUE(testsupport::liesInView(*control));
                    int presses = 0;
                    const auto counting = QObject::connect(control, &QAbstractButton::pressed, [&presses] { ++presses; });
                    const std::string before = w.stores();
                    if (how == ScrollAway::wheel) {
                        wheelDown(area);
                    } else {
                        for (int i = 0; i < (how == ScrollAway::pageDown ? 2 : 1); ++i)
                            QTest::keyClick(QApplication::focusWidget(), how == ScrollAway::end ? Qt::Key_End : Qt::Key_PageDown);
                    }
                    QWidget* focused = QApplication::focusWidget();
                    ASSERT_NE(focused, nullptr);
                    if (list && how != ScrollAway::wheel) {
                        // The focus went along with the view.
                        EXPECT_NE(focused, control);
                        EXPECT_EQ(focused->objectName(), control->objectName());
                        EXPECT_TRUE(testsupport::liesInView(*focused) && testsupport::drawsItsFocus(*focused));
                        EXPECT_EQ(w.stores(), before);
                        QObject::disconnect(counting);
                        continue;
                    }
                    ASSERT_EQ(focused, control);
                    if (testsupport::liesInView(*control)) {
                        QObject::disconnect(counting);
                        continue;  // this key does not scroll this view
                    }

                    QTest::keyClick(control, key);
                    EXPECT_EQ(presses, 0) << "a key acted on a control out of view";
                    EXPECT_EQ(w.stores(), before);
                    EXPECT_TRUE(testsupport::liesInView(*control));
                    EXPECT_TRUE(testsupport::drawsItsFocus(*control));
                    QObject::disconnect(counting);
                }
        }
    }
}

namespace {

// The settings window inactive while an alert shows, as a real one makes it.
void answerAlertsInactive(PaneWindow& w, std::deque<std::size_t> answers) {
    w.f.alerts.answers = std::move(answers);
    w.f.alerts.whileShown = [] { QApplication::setActiveWindow(nullptr); };
}

struct ReplacedEntry {
    std::string name;
    velto::SettingsPane pane;
    // Puts the caret in a field of the entry shown (an editor's, a row's).
    std::function<QWidget*(PaneWindow&)> field;
    // Gives the editor or the row another entry.
    std::function<void(PaneWindow&)> replace;
};

QWidget* clickInto(QWidget* field) {
    if (field) QTest::mouseClick(field, Qt::LeftButton, {}, QPoint(4, field->height() / 2));
    return field;
}

QWidget* shownField(PaneWindow& w, const char* name) {
    for (QWidget* candidate : w.pane().findChildren<QWidget*>(name))
        if (candidate->isVisible() && testsupport::liesInView(*candidate)) return clickInto(candidate);
    return nullptr;
}

void resetThroughAlert(PaneWindow& w) {
    answerAlertsInactive(w, {0});
    QTest::mouseClick(testsupport::control<QWidget>(w.pane(), "resetButton"), Qt::LeftButton);
}

std::vector<ReplacedEntry> replacedEntries() {
    using velto::SettingsPane;
    auto actionsField = [](PaneWindow& w) { return shownField(w, "phraseField"); };
    auto selectedAction = [](PaneWindow& w) { return *w.paneAs<velto::ActionsPane>().model().selectedAction(); };
    auto formattingField = [](PaneWindow& w) { return shownField(w, "bundleField"); };
    auto shortcutsField = [](PaneWindow& w) {
        w.paneAs<velto::ShortcutsPane>().model().toggleEdit(w.f.shortcuts.shortcuts()[0].id);
        return shownField(w, "phrasesField");
    };
    auto historyBody = [](PaneWindow& w) { return shownField(w, "bodyText"); };
    auto vocabularyField = [](PaneWindow& w) {
        return clickInto(w.paneAs<velto::VocabularyPane>().table().rowWidget(0)->findChild<QWidget*>("heardField"));
    };
    auto shownTranscript = [](PaneWindow& w) { return *w.paneAs<velto::HistoryPane>().model().shownEntry(); };
    return {
        {"actions: reset", SettingsPane::actions, actionsField, resetThroughAlert},
        {"actions: deleted elsewhere", SettingsPane::actions, actionsField,
         [selectedAction](PaneWindow& w) { w.f.actions.remove(selectedAction(w).id); }},
        {"actions: another selected", SettingsPane::actions, actionsField,
         [](PaneWindow& w) { w.paneAs<velto::ActionsPane>().model().select(w.f.actions.actions()[5].id); }},
        {"formatting: reset", SettingsPane::formatting, formattingField, resetThroughAlert},
        {"formatting: deleted elsewhere", SettingsPane::formatting, formattingField,
         [](PaneWindow& w) {
             auto profiles = w.f.formatting.profiles();
             std::erase_if(profiles, [&](const auto& p) { return p.id == w.paneAs<velto::FormattingPane>().model().selectedID(); });
             w.f.formatting.setProfiles(profiles);
         }},
        {"formatting: another selected", SettingsPane::formatting, formattingField,
         [](PaneWindow& w) { w.paneAs<velto::FormattingPane>().model().select(w.f.formatting.profiles()[1].id); }},
        {"shortcuts: reset", SettingsPane::shortcuts, shortcutsField, resetThroughAlert},
        {"shortcuts: deleted elsewhere", SettingsPane::shortcuts, shortcutsField,
         [](PaneWindow& w) { w.f.shortcuts.remove(w.f.shortcuts.shortcuts()[0].id); }},
        {"shortcuts: another opened", SettingsPane::shortcuts, shortcutsField,
         [](PaneWindow& w) { w.paneAs<velto::ShortcutsPane>().model().toggleEdit(w.f.shortcuts.shortcuts()[1].id); }},
        {"vocabulary: reset", SettingsPane::vocabulary, vocabularyField, resetThroughAlert},
        {"vocabulary: deleted elsewhere", SettingsPane::vocabulary, vocabularyField,
         [](PaneWindow& w) { w.f.vocabulary.remove(w.f.vocabulary.entries()[0].id); }},
        {"history: deleted elsewhere", SettingsPane::history, historyBody,
         [shownTranscript](PaneWindow& w) { w.f.transcripts.remove(shownTranscript(w).id); }},
        {"history: another selected", SettingsPane::history, historyBody,
         [](PaneWindow& w) { w.paneAs<velto::HistoryPane>().model().select(w.f.transcripts.entries()[3].id); }},
    };
}

}  // namespace

// The entry a field shows replaced by another (a reset through its alert,
// the window inactive meanwhile; a removal elsewhere; another selected): the
// caret leaves for the list or pane that holds the field, ringed, and what is
// typed next changes no entry.
TEST(KeyboardWalk, TypingNeverGoesIntoAnEntryThatReplacedTheOneShown) {
    for (const ReplacedEntry& c : replacedEntries()) {
        SCOPED_TRACE(c.name);
        PaneWindow w;
        w.open(c.pane);
        QWidget* field = c.field(w);
        ASSERT_NE(field, nullptr);
        ASSERT_EQ(QApplication::focusWidget(), field);
        c.replace(w);
        QApplication::setActiveWindow(w.window.get());
        QCoreApplication::sendPostedEvents();
        const std::string replaced = w.stores();
        QWidget* focused = QApplication::focusWidget();
        ASSERT_NE(focused, nullptr) << "the focus went nowhere";
        EXPECT_FALSE(velto::kit::showsCaret(*focused)) << describe(*focused);
        expectHeldInPane(w, *focused);
        QTest::keyClicks(focused, "q");
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        EXPECT_EQ(w.stores(), replaced) << "typing changed an entry the user did not choose";
    }
}

namespace {

struct RepeatedDelete {
    std::string name;
    velto::SettingsPane pane;
    // The delete control the keyboard starts on.
    std::function<QWidget*(PaneWindow&)> start;
    // The entry the focused control shows now.
    std::function<platform::sys::Uuid(PaneWindow&, QWidget& focused)> shownEntry;
    std::function<std::vector<platform::sys::Uuid>(PaneWindow&)> entries;
};

template <class Entries>
std::vector<platform::sys::Uuid> idsOf(const Entries& entries) {
    std::vector<platform::sys::Uuid> ids;
    for (const auto& entry : entries) ids.push_back(entry.id);
    return ids;
}

// The entry of the list row holding the widget: the list's row ids are the entries'.
template <class Ids>
platform::sys::Uuid rowEntry(velto::kit::LazyList& list, QWidget& widget, const Ids& ids) {
    for (std::size_t position = 0; position < list.rowCount(); ++position)
        if (QWidget* row = list.rowWidget(position); row && row->isAncestorOf(&widget)) return ids(position);
    return {};
}

std::vector<RepeatedDelete> repeatedDeletes() {
    using velto::SettingsPane;
    return {
        {"history", SettingsPane::history, [](PaneWindow& w) { return testsupport::control<QWidget>(w.pane(), "deleteButton"); },
         [](PaneWindow& w, QWidget&) { return w.paneAs<velto::HistoryPane>().model().shownEntry()->id; },
         [](PaneWindow& w) { return idsOf(w.f.transcripts.entries()); }},
        {"actions", SettingsPane::actions,
         [](PaneWindow& w) {
             answerAlertsInactive(w, std::deque<std::size_t>(20, 0));
             return testsupport::control<QWidget>(w.pane(), "deleteButton");
         },
         [](PaneWindow& w, QWidget&) { return w.paneAs<velto::ActionsPane>().model().selectedAction()->id; },
         [](PaneWindow& w) { return idsOf(w.f.actions.actions()); }},
        {"vocabulary", SettingsPane::vocabulary,
         [](PaneWindow& w) { return w.paneAs<velto::VocabularyPane>().table().rowWidget(0)->findChild<QWidget*>("deleteButton"); },
         [](PaneWindow& w, QWidget& focused) {
             return rowEntry(w.paneAs<velto::VocabularyPane>().table(), focused,
                             [&w](std::size_t i) { return w.f.vocabulary.entries()[i].id; });
         },
         [](PaneWindow& w) { return idsOf(w.f.vocabulary.entries()); }},
        {"shortcuts", SettingsPane::shortcuts,
         [](PaneWindow& w) { return w.paneAs<velto::ShortcutsPane>().list().rowWidget(0)->findChild<QWidget*>("deleteButton"); },
         [](PaneWindow& w, QWidget& focused) {
             auto& pane = w.paneAs<velto::ShortcutsPane>();
             return rowEntry(pane.list(), focused, [&](std::size_t i) { return w.f.shortcuts.shortcuts()[pane.listedIndices()[i]].id; });
         },
         [](PaneWindow& w) { return idsOf(w.f.shortcuts.shortcuts()); }},
    };
}

}  // namespace

// Space pressed again and again on a delete control: each press deletes the
// entry shown then, and the keyboard stays on the same control for the next
// entry, else in the pane; it never lands on a far stop (the version label,
// whose taps turn developer mode on).
TEST(KeyboardWalk, SpaceOnDeleteAgainAndAgainDeletesOnlyTheEntriesShown) {
    for (const RepeatedDelete& c : repeatedDeletes()) {
        SCOPED_TRACE(c.name);
        PaneWindow w(5);
        w.open(c.pane);
        QWidget* start = c.start(w);
        ASSERT_NE(start, nullptr);
        start->setFocus(Qt::TabFocusReason);
        for (int press = 0; press < 8; ++press) {
            SCOPED_TRACE(press);
            QWidget* focused = QApplication::focusWidget();
            ASSERT_NE(focused, nullptr);
            expectHeldInPane(w, *focused);
            std::vector<platform::sys::Uuid> expected = c.entries(w);
            if (focused->objectName() == "deleteButton") std::erase(expected, c.shownEntry(w, *focused));
            QTest::keyClick(focused, Qt::Key_Space);
            QApplication::setActiveWindow(w.window.get());
            QCoreApplication::sendPostedEvents();
            EXPECT_EQ(c.entries(w), expected);
        }
        EXPECT_TRUE(c.entries(w).empty());
        EXPECT_FALSE(w.f.defaults.boolean("debug.developerMode.v1").value_or(false));
    }
}

namespace {

constexpr int heldRepeats = 6;

struct HeldKey {
    std::string name;
    Qt::Key key;
    // Opens a window, holds the key (testsupport::holdKey) on a control and checks what it did.
    std::function<void(Qt::Key, testsupport::KeyPath)> run;
};

// The key held on a button of a pane that asks first: the alert it opens
// stays open through the repeats, and nothing changes.
std::function<void(Qt::Key, testsupport::KeyPath)> alertStaysOpen(velto::SettingsPane pane, const char* button) {
    return [pane, button](Qt::Key key, testsupport::KeyPath path) {
        PaneWindow w(5);
        w.open(pane);
        velto::MessageBoxAlertPresenter alerts(w.window.get());
        w.f.alerts.through = &alerts;
        QWidget* control = testsupport::control<QWidget>(w.pane(), button);
        ASSERT_NE(control, nullptr);
        control->setFocus(Qt::TabFocusReason);
        const std::string before = w.stores();
        bool open = false;
        testsupport::holdKey(key, heldRepeats, path, [&open] {
            auto* alert = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            open = alert && alert->isVisible();
            if (alert) alert->reject();
        });
        EXPECT_TRUE(open) << "a repeat answered the alert";
        EXPECT_EQ(w.f.alerts.shown.size(), 1u);
        EXPECT_EQ(w.stores(), before);
    };
}

// The key held on a row's delete button deletes that row's entry alone.
template <class Entries>
std::function<void(Qt::Key, testsupport::KeyPath)> deletesOne(velto::SettingsPane pane, std::function<QWidget*(PaneWindow&)> button,
                                                              Entries entries) {
    return [=](Qt::Key key, testsupport::KeyPath path) {
        PaneWindow w(5);
        w.open(pane);
        button(w)->setFocus(Qt::TabFocusReason);
        auto expected = idsOf(entries(w));
        expected.erase(expected.begin());
        testsupport::holdKey(key, heldRepeats, path);
        EXPECT_EQ(idsOf(entries(w)), expected);
    };
}

std::vector<HeldKey> heldKeys() {
    using velto::SettingsPane;
    auto vocabularyDelete = [](PaneWindow& w) {
        return w.paneAs<velto::VocabularyPane>().table().rowWidget(0)->findChild<QWidget*>("deleteButton");
    };
    auto vocabulary = [](PaneWindow& w) { return w.f.vocabulary.entries(); };
    auto shortcutsDelete = [](PaneWindow& w) {
        return w.paneAs<velto::ShortcutsPane>().list().rowWidget(0)->findChild<QWidget*>("deleteButton");
    };
    auto shortcuts = [](PaneWindow& w) { return w.f.shortcuts.shortcuts(); };
    auto onboarding = [](Qt::Key key, testsupport::KeyPath path) {
        testsupport::SettingsFixture f;
        velto::OnboardingWindow window(std::make_unique<velto::OnboardingFlow>(f.permissions, f.defaults, f.timers, 0, [] {}),
                                       velto::Animator(f.timers, f.timers.monotonicClock()), [](velto::OnboardingWindow&) {});
        settle(window);
        ASSERT_EQ(QApplication::focusWidget(), window.view().mainButton());
        testsupport::holdKey(key, heldRepeats, path);
        EXPECT_EQ(window.flow().step(), 1) << "one step on";
        EXPECT_TRUE(f.probes.requests.empty()) << "the next step's button was pressed too";
        window.hide();
    };
    // Keys that move or type still repeat.
    auto downWalksTheList = [vocabularyDelete](Qt::Key key, testsupport::KeyPath path) {
        PaneWindow w;
        w.open(SettingsPane::vocabulary);
        vocabularyDelete(w)->setFocus(Qt::TabFocusReason);
        testsupport::holdKey(key, heldRepeats, path);
        QWidget* focused = QApplication::focusWidget();
        ASSERT_NE(focused, nullptr);
        auto& list = w.paneAs<velto::VocabularyPane>().table();
        EXPECT_EQ(rowEntry(list, *focused, [&w](std::size_t i) { return w.f.vocabulary.entries()[i].id; }),
                  w.f.vocabulary.entries()[heldRepeats + 1].id);
        EXPECT_EQ(focused->objectName().toStdString(), "deleteButton");
    };
    // The popup's Return copies through a shortcut, which a repeat must not reach either.
    auto popupCopiesOnce = [](Qt::Key key, testsupport::KeyPath path) {
        testsupport::MenuBarFixture f;
        velto::TranscriptPopup popup(f.pasteboard, velto::Animator(f.timers, f.timers.monotonicClock()), f.screens, [] { return true; });
        auto copies = [&](const std::function<void()>& press) {
            popup.show("a transcript with nowhere to go");
            settle(*popup.panel());
            const auto before = f.pasteboard.changeCount();
            press();
            return f.pasteboard.changeCount() - before;
        };
        const auto tapped = copies([&] { QTest::keyClick(QApplication::focusWidget(), key); });
        ASSERT_GT(tapped, 0u);
        EXPECT_EQ(copies([key, path] { testsupport::holdKey(key, heldRepeats, path); }), tapped);
        popup.panel()->hide();
    };
    // A capture sheet the key opened captures none of it: it waits for the next key.
    auto captureWaits = [](Qt::Key key, testsupport::KeyPath path) {
        PaneWindow w;
        w.open(SettingsPane::hotkeys);
        auto& pane = w.paneAs<velto::HotkeysPane>();
        testsupport::control<QWidget>(pane, "customTile")->setFocus(Qt::TabFocusReason);
        const auto ptt = velto::HotkeysPaneModel::CaptureTarget::ptt;
        const velto::Hotkey before = pane.model().current(ptt);
        bool waits = false;
        testsupport::holdKey(key, heldRepeats, path, [&] {
            EXPECT_EQ(pane.model().current(ptt), before);
            waits = pane.sheet() && pane.sheet()->isVisible();
            if (waits) QTest::keyClick(pane.sheet()->windowHandle(), Qt::Key_F5);
        });
        EXPECT_TRUE(waits) << "the sheet waits";
        EXPECT_EQ(pane.model().current(ptt).keycode, 96) << "the next key is captured";
    };
    auto typesAgain = [](Qt::Key key, testsupport::KeyPath path) {
        PaneWindow w;
        w.open(SettingsPane::actions);
        auto* draft = qobject_cast<QLineEdit*>(shownField(w, "draftPhraseField"));
        ASSERT_NE(draft, nullptr);
        testsupport::holdKey(key, heldRepeats, path);
        EXPECT_EQ(draft->text(), QString(heldRepeats + 1, 'q'));
    };
    return {
        {"vocabulary: a row's delete", Qt::Key_Space, deletesOne(SettingsPane::vocabulary, vocabularyDelete, vocabulary)},
        {"vocabulary: a row's delete", Qt::Key_Return, deletesOne(SettingsPane::vocabulary, vocabularyDelete, vocabulary)},
        {"shortcuts: a row's delete", Qt::Key_Space, deletesOne(SettingsPane::shortcuts, shortcutsDelete, shortcuts)},
        {"history: Clear all", Qt::Key_Return, alertStaysOpen(SettingsPane::history, "clearAllButton")},
        {"history: Clear all", Qt::Key_Space, alertStaysOpen(SettingsPane::history, "clearAllButton")},
        {"vocabulary: Reset", Qt::Key_Return, alertStaysOpen(SettingsPane::vocabulary, "resetButton")},
        {"actions: Delete", Qt::Key_Enter, alertStaysOpen(SettingsPane::actions, "deleteButton")},
        {"onboarding: the main button", Qt::Key_Space, onboarding},
        {"onboarding: the main button", Qt::Key_Return, onboarding},
        {"transcript popup: Copy", Qt::Key_Return, popupCopiesOnce},
        {"hotkeys: push-to-talk's Custom", Qt::Key_Return, captureWaits},
        {"hotkeys: push-to-talk's Custom", Qt::Key_Space, captureWaits},
        {"vocabulary: Down in the list", Qt::Key_Down, downWalksTheList},
        {"actions: a letter in a field", Qt::Key_Q, typesAgain},
    };
}

}  // namespace

// A key held, as X delivers its repeats, straight or through an
// accessibility bridge: Space, Return and Enter act once, never on an alert
// the press opened or on the control the focus went to; Down and typed
// letters go on repeating.
TEST(KeyboardWalk, AHeldKeyActsOncePerPress) {
    for (const auto path : {testsupport::KeyPath::direct, testsupport::KeyPath::throughBridge})
        for (const HeldKey& c : heldKeys()) {
            SCOPED_TRACE(c.name + " " + QKeySequence(c.key).toString().toStdString() +
                         (path == testsupport::KeyPath::throughBridge ? ", through an accessibility bridge" : ""));
            c.run(c.key, path);
        }
}

// The ring follows its control when the layout moves it: the keyboard on
// the type tile, a phrase above it removed by the mouse moves the tile up
// into the phrase's place.
TEST(KeyboardWalk, TheRingFollowsTheFocusedControlThroughALayoutChange) {
    PaneWindow w;
    w.open(velto::SettingsPane::actions);
    auto* draft = testsupport::control<QLineEdit>(w.pane(), "draftPhraseField");
    clickInto(draft);
    QTest::keyClicks(draft, "another phrase");
    QTest::keyClick(draft, Qt::Key_Return);
    testsupport::layOut(*w.window);
    std::vector<QWidget*> removers;
    for (QWidget* remove : w.pane().findChildren<QWidget*>("removePhraseButton"))
        if (remove->isVisible()) removers.push_back(remove);
    ASSERT_EQ(removers.size(), 2u);
    auto* tile = testsupport::control<QWidget>(w.pane(), "typeTile_applescript");
    tile->setFocus(Qt::TabFocusReason);
    const int before = tile->mapTo(w.window.get(), QPoint()).y();
    QTest::mouseClick(removers.back(), Qt::LeftButton);
    QCoreApplication::sendPostedEvents();
    testsupport::layOut(*w.window);
    ASSERT_EQ(QApplication::focusWidget(), tile);
    ASSERT_LT(tile->mapTo(w.window.get(), QPoint()).y(), before) << "the tile moved up";
    EXPECT_TRUE(testsupport::drawsItsFocus(*tile)) << "the ring stayed where the tile was";
}

namespace {

struct RepeatedRemoval {
    std::string name;
    velto::SettingsPane pane;
    // Gives the entry the editor shows three items.
    std::function<void(PaneWindow&)> fill;
    const char* removeButton;
    bool fromLast;
    // The entry's items, and the rest of what it holds (its rules, its type).
    std::function<std::vector<std::string>(PaneWindow&)> items;
    std::function<std::string(PaneWindow&)> rest;
    // Where the keyboard ends: the editor, or the empty phrase's remove button left in the last one's place.
    const char* endsOn;
};

const velto::FormattingProfile& shownProfile(PaneWindow& w) {
    const std::string id = w.paneAs<velto::FormattingPane>().model().selectedID();
    return *std::ranges::find(w.f.formatting.profiles(), id, &velto::FormattingProfile::id);
}

// Gives the profile the formatting pane opens on these application ids.
void giveIds(PaneWindow& w, const std::vector<std::string>& ids) {
    auto profiles = w.f.formatting.profiles();
    auto edited = std::ranges::find_if(profiles, [](const auto& p) { return p.id != "default"; });
    edited->bundleIds = ids;
    std::rotate(profiles.begin(), edited, edited + 1);  // the first, which the pane opens on
    w.f.formatting.setProfiles(profiles);
}

std::vector<std::string> shownIds(PaneWindow& w) {
    return shownProfile(w).bundleIds;
}

// Gives the action the actions pane opens on these phrases.
void givePhrases(PaneWindow& w, const std::vector<std::string>& phrases) {
    auto actions = w.f.actions.actions();
    actions[0].phrases = phrases;
    w.f.actions.setActions(actions);
}

// The only phrase removed leaves an empty one to type in.
std::vector<std::string> saidPhrases(PaneWindow& w) {
    std::vector<std::string> said = w.paneAs<velto::ActionsPane>().model().selectedAction()->phrases;
    std::erase(said, "");
    return said;
}

std::vector<RepeatedRemoval> repeatedRemovals() {
    auto threeIds = [](PaneWindow& w) { giveIds(w, {"org.example.One", "org.example.Two", "org.example.Three"}); };
    auto rules = [](PaneWindow& w) {
        const auto& r = shownProfile(w).rules;
        std::string on;
        for (bool rule :
             {r.capitalizeSentences, r.addTrailingPunctuation, r.smartQuotes, r.stripFillers, r.newlineCommands, r.preserveTokens})
            on += rule ? '1' : '0';
        return on;
    };
    auto threePhrases = [](PaneWindow& w) { givePhrases(w, {"one", "two", "three"}); };
    auto type = [](PaneWindow& w) {
        const auto action = *w.paneAs<velto::ActionsPane>().model().selectedAction();
        return std::string(velto::rawValue(action.type)) + " " + action.body;
    };
    using velto::SettingsPane;
    return {
        {"formatting, the first id", SettingsPane::formatting, threeIds, "removeBundleButton", false, shownIds, rules, "profileEditor"},
        {"formatting, the last id", SettingsPane::formatting, threeIds, "removeBundleButton", true, shownIds, rules, "profileEditor"},
        {"actions, the first phrase", SettingsPane::actions, threePhrases, "removePhraseButton", false, saidPhrases, type,
         "removePhraseButton"},
        {"actions, the last phrase", SettingsPane::actions, threePhrases, "removePhraseButton", true, saidPhrases, type,
         "actionEditor"},
    };
}

// An editor's remove buttons that show, in reading order.
std::vector<QWidget*> shownRemovers(QWidget& pane, const char* name) {
    std::vector<QWidget*> shown;
    for (QWidget* remove : pane.findChildren<QWidget*>(name))
        if (remove->isVisible()) shown.push_back(remove);
    std::ranges::sort(shown, {}, [&pane](QWidget* remove) {
        const QPoint at = remove->mapTo(&pane, QPoint());
        return std::pair(at.y(), at.x());
    });
    return shown;
}

}  // namespace

// Space pressed again and again on an item's remove button (a profile's
// application id, an action's phrase): each press removes the item shown
// there then, the keyboard going on to the item now in its place, else to the
// editor; it never lands on a switch or a type tile the next Space changes.
TEST(KeyboardWalk, SpaceOnAnItemsRemoveAgainAndAgainRemovesOnlyTheItemsShown) {
    for (const RepeatedRemoval& c : repeatedRemovals()) {
        SCOPED_TRACE(c.name);
        PaneWindow w;
        c.fill(w);
        w.open(c.pane);
        const std::vector<QWidget*> removers = shownRemovers(w.pane(), c.removeButton);
        ASSERT_EQ(removers.size(), 3u);
        (c.fromLast ? removers.back() : removers.front())->setFocus(Qt::TabFocusReason);
        const std::string rest = c.rest(w);
        for (int press = 0; press < 4; ++press) {
            SCOPED_TRACE(press);
            QWidget* focused = QApplication::focusWidget();
            ASSERT_NE(focused, nullptr);
            expectHeldInPane(w, *focused);
            std::vector<std::string> expected = c.items(w);
            const std::vector<QWidget*> shown = shownRemovers(w.pane(), c.removeButton);
            // The empty phrase left in place of the last one has nothing to remove.
            if (auto at = std::ranges::find(shown, focused); at != shown.end() && at - shown.begin() < std::ssize(expected))
                expected.erase(expected.begin() + (at - shown.begin()));
            QTest::keyClick(focused, Qt::Key_Space);
            QCoreApplication::sendPostedEvents();
            testsupport::layOut(*w.window);
            EXPECT_EQ(c.items(w), expected);
            EXPECT_EQ(c.rest(w), rest) << "a press changed what the user did not point at";
        }
        EXPECT_EQ(c.items(w).size(), c.fromLast ? 2u : 0u);
        ASSERT_NE(QApplication::focusWidget(), nullptr);
        EXPECT_EQ(QApplication::focusWidget()->objectName().toStdString(), c.endsOn);
    }
}

namespace {

struct OtherItemGoes {
    std::string name;
    velto::SettingsPane pane;
    std::size_t on;  // the item the keyboard is on
    std::function<void(PaneWindow&, const std::vector<std::string>&)> give;
    std::function<std::vector<std::string>(PaneWindow&)> items;
    const char* removeButton;
    // The keyboard on its remove button, else the caret in its field before `caretAt`.
    const char* field;
    int caretAt;
    // Another item goes or comes: the first item removed by the mouse, else these items written from outside.
    std::vector<std::string> rewritten;
    // What the items are once Space (the ring) or "X" (the caret) acted.
    std::vector<std::string> expected;
};

std::vector<OtherItemGoes> otherItemsGoing() {
    using velto::SettingsPane;
    const char* ids = "removeBundleButton";
    const char* phrases = "removePhraseButton";
    return {
        {"formatting: one removed, the ring on two", SettingsPane::formatting, 1, giveIds, shownIds, ids, nullptr, 0, {}, {"three"}},
        {"formatting: one removed, the ring on three", SettingsPane::formatting, 2, giveIds, shownIds, ids, nullptr, 0, {}, {"two"}},
        {"formatting: zero written first, the ring on two", SettingsPane::formatting, 1, giveIds, shownIds, ids, nullptr, 0,
         {"zero", "one", "two", "three"}, {"zero", "one", "three"}},
        {"actions: alpha removed, the ring on beta", SettingsPane::actions, 1, givePhrases, saidPhrases, phrases, nullptr, 0, {},
         {"gamma"}},
        {"actions: alpha removed, the caret in beta", SettingsPane::actions, 1, givePhrases, saidPhrases, phrases, "phraseField", 2, {},
         {"beXta", "gamma"}},
        {"actions: omega written first, the ring on beta", SettingsPane::actions, 1, givePhrases, saidPhrases, phrases, nullptr, 0,
         {"omega", "alpha", "beta", "gamma"}, {"omega", "alpha", "gamma"}},
        {"actions: omega written first, the caret in beta", SettingsPane::actions, 1, givePhrases, saidPhrases, phrases, "phraseField",
         2, {"omega", "alpha", "beta", "gamma"}, {"omega", "alpha", "beXta", "gamma"}},
    };
}

}  // namespace

// Another item of an editor removed by the mouse or written in from outside:
// the ring or the caret stays with its own item wherever it now stands, so
// the next Space removes, and typing changes, the item the user was on.
TEST(KeyboardWalk, TheKeyboardStaysWithItsItemWhenAnotherGoesOrComes) {
    for (const OtherItemGoes& c : otherItemsGoing()) {
        SCOPED_TRACE(c.name);
        PaneWindow w;
        const bool profile = c.pane == velto::SettingsPane::formatting;
        c.give(w, profile ? std::vector<std::string>{"one", "two", "three"} : std::vector<std::string>{"alpha", "beta", "gamma"});
        w.open(c.pane);
        const std::vector<QWidget*> removers = shownRemovers(w.pane(), c.removeButton);
        ASSERT_EQ(removers.size(), 3u);
        QWidget* held = removers[c.on];
        if (c.field) {
            auto* field = removers[c.on]->parentWidget()->findChild<QLineEdit*>(c.field);
            ASSERT_NE(field, nullptr);
            clickInto(field);
            field->setCursorPosition(c.caretAt);
            held = field;
        } else {
            held->setFocus(Qt::TabFocusReason);
        }
        ASSERT_EQ(QApplication::focusWidget(), held);

        if (c.rewritten.empty())
            QTest::mouseClick(removers[0], Qt::LeftButton);
        else
            c.give(w, c.rewritten);
        QCoreApplication::sendPostedEvents();
        testsupport::layOut(*w.window);
        ASSERT_EQ(QApplication::focusWidget(), held) << "the keyboard left its item";
        EXPECT_TRUE(testsupport::liesInView(*held));
        if (c.field) {
            QTest::keyClicks(held, "X");
        } else {
            EXPECT_TRUE(testsupport::drawsItsFocus(*held));
            QTest::keyClick(held, Qt::Key_Space);
        }
        EXPECT_EQ(c.items(w), c.expected);
    }
}

// End and Home on the open shortcut editor's key picker, which no other row
// has: the focus stays on it, in view and ringed, wherever the open row stands.
TEST(KeyboardWalk, EndAndHomeOnAControlOnlyTheOpenRowHasKeepItInView) {
    for (std::size_t open : {0, 30, 59})
        for (Qt::Key key : {Qt::Key_End, Qt::Key_Home}) {
            SCOPED_TRACE(std::to_string(open) + (key == Qt::Key_End ? " End" : " Home"));
            PaneWindow w;
            std::vector<velto::SpokenShortcut> shortcuts;
            for (int i = 0; i < 60; ++i)
                shortcuts.push_back({platform::sys::Uuid::random(), {"phrase " + std::to_string(i)}, 48, 0, "Tab", true, 0});
            w.f.shortcuts.setShortcuts(shortcuts);
            w.open(velto::SettingsPane::shortcuts);
            auto& pane = w.paneAs<velto::ShortcutsPane>();
            pane.model().toggleEdit(shortcuts[open].id);
            pane.list().ensureVisible(open);
            testsupport::layOut(*w.window);
            auto* picker = pane.list().rowWidget(open)->findChild<QWidget*>("keystrokePicker");
            ASSERT_NE(picker, nullptr);
            picker->setFocus(Qt::TabFocusReason);
            QTest::keyClick(picker, key);
            EXPECT_EQ(QApplication::focusWidget(), picker);
            EXPECT_TRUE(testsupport::liesInView(*picker));
            EXPECT_TRUE(testsupport::drawsItsFocus(*picker));
        }
}
