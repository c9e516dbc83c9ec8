#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QStyleHints>
#include <QWindow>
#include <chrono>
#include <functional>
#include <ostream>

#include "support/x11/X11TestSupport.h"
#include "velto/core/settings/SettingsRootModel.h"
#include "velto/core/settings/history/HistoryPaneModel.h"
#include "velto/ui/kit/Label.h"
#include "velto/ui/kit/QtScreens.h"
#include "velto/ui/settings/SettingsFixture.h"
#include "velto/ui/settings/SettingsRootView.h"
#include "velto/ui/settings/SettingsSidebar.h"
#include "velto/ui/settings/SettingsWindow.h"
#include "velto/ui/settings/SidebarRow.h"
#include "velto/ui/settings/history/HistoryPane.h"

// gtest prints points as they read.
static void PrintTo(const QPoint& point, std::ostream* out) {
    *out << "(" << point.x() << ", " << point.y() << ")";
}

using testsupport::eventually;
using testsupport::xdotool;
using velto::SettingsPane;

namespace {

void pointTo(QPoint at) {
    xdotool({"mousemove", QString::number(at.x()), QString::number(at.y())});
}

// A point of the widget on the screen, from where the X server has its window.
QPoint onScreen(QWidget& widget, QPoint local) {
    return testsupport::screenPosition(*widget.window()) + widget.mapTo(widget.window(), local);
}

// The settings window on the history pane, a few transcripts listed, framed
// and moved by a window manager as on a desktop.
class SettingsWindowUnderAWindowManager : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(openbox.running()) << "openbox manages the display";
        const auto now = std::chrono::system_clock::now();
        f.transcripts.setEntries({{platform::sys::Uuid::random(), "first words here", now - std::chrono::minutes(2), "Mail", 3},
                                  {platform::sys::Uuid::random(), "second words", now - std::chrono::hours(2), "Notes", 2},
                                  {platform::sys::Uuid::random(), "third", now - std::chrono::hours(50), std::nullopt, 1}});
        f.screenSource = &screens;
        controller = f.controller();
        controller->show(SettingsPane::history);
        window = controller->window();
        ASSERT_NE(window, nullptr);
        ASSERT_TRUE(eventually([&] { return window->windowHandle()->isExposed() && testsupport::framed(*window); }, 10000));
        history = qobject_cast<velto::HistoryPane*>(window->rootView().pane());
        ASSERT_NE(history, nullptr);
        ASSERT_TRUE(eventually([&] { return !moves(300); })) << "the window manager has placed the window";
    }

    void TearDown() override {
        if (controller && controller->window()) controller->window()->close();
    }

    // Whether the window leaves where it is within a while.
    bool moves(int milliseconds = 600) {
        const QPoint at = testsupport::screenPosition(*window);
        return eventually([&] { return testsupport::screenPosition(*window) != at; }, milliseconds);
    }

    testsupport::WindowManager openbox;
    testsupport::SettingsFixture f;
    velto::QtScreens screens;
    std::unique_ptr<velto::SettingsWindowController> controller;
    velto::SettingsWindow* window = nullptr;
    velto::HistoryPane* history = nullptr;
};

}  // namespace

TEST(SettingsWindowX11, OpensOnAPaneSwitchesWithClicksAndCloses) {
    testsupport::SettingsFixture f;
    velto::QtScreens screens;
    f.screenSource = &screens;
    auto controller = f.controller();
    controller->show(SettingsPane::vocabulary);
    auto* window = controller->window();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(eventually([&] { return window->windowHandle() && window->windowHandle()->isExposed(); }));
    auto& root = window->rootView();

    for (SettingsPane pane : {SettingsPane::benchmark, SettingsPane::formatting}) {
        SCOPED_TRACE(std::string(velto::rawValue(pane)));
        velto::SidebarRow* row = root.sidebar().row(pane);
        const QPoint at = row->mapToGlobal(row->body().center().toPoint());
        testsupport::xdotool({"mousemove", QString::number(at.x()), QString::number(at.y()), "click", "1"});
        ASSERT_TRUE(eventually([&] { return root.model().selected() == pane; }));
        ASSERT_NE(root.pane(), nullptr);
        EXPECT_TRUE(root.pane()->isVisible());
    }

    window->close();
    EXPECT_EQ(controller->window(), nullptr);
    EXPECT_FALSE(f.permissions.isPolling());
    EXPECT_EQ(f.activation.policy(), velto::AppActivation::Policy::accessory);
}

// A click whose release arrives with its press (a synthetic click, a remote
// desktop) is over before a window manager could take the pointer: it acts,
// and the window does not follow the pointer afterwards.
TEST_F(SettingsWindowUnderAWindowManager, AClickNeverMovesTheWindow) {
    const auto rows = history->findChildren<velto::HistoryRow*>();
    ASSERT_EQ(rows.size(), 3);
    const auto secondID = rows[1]->id();
    const struct {
        const char* name;
        std::function<QWidget*()> target;
        std::function<bool()> acted;  // none where a click does nothing
    } cases[] = {
        {"a history row", [&] { return history->findChildren<velto::HistoryRow*>()[1]; },
         [&] { return history->model().selectedID() == secondID; }},
        {"the pane's title", [&] { return history->findChild<velto::kit::Label*>("title"); }, nullptr},
        {"a filter chip", [&] { return history->findChild<QWidget*>("today"); },
         [&] { return history->model().filter() == velto::HistoryFilter::today; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget* target = c.target();
        ASSERT_NE(target, nullptr);
        const QPoint at = onScreen(*target, target->rect().center());
        const QPoint before = testsupport::screenPosition(*window);
        xdotool({"mousemove", QString::number(at.x()), QString::number(at.y()), "click", "1"});
        if (c.acted) {
            EXPECT_TRUE(eventually(c.acted));
        }
        EXPECT_FALSE(moves(300));  // time enough for a window manager to take the pointer
        pointTo(at + QPoint(120, 90));
        EXPECT_FALSE(moves());
        EXPECT_EQ(testsupport::screenPosition(*window), before) << "the window does not follow the pointer";
    }
}

// The window starts its move once the pointer has travelled the drag distance,
// so it moves by what the pointer travels after that.
TEST_F(SettingsWindowUnderAWindowManager, ADragFromThePanesTitleMovesTheWindowAndEndsWithTheRelease) {
    auto* title = history->findChild<velto::kit::Label*>("title");
    ASSERT_NE(title, nullptr);
    const QPoint from = onScreen(*title, title->rect().center());
    const QPoint before = testsupport::screenPosition(*window);
    const int dragDistance = QGuiApplication::styleHints()->startDragDistance();
    ASSERT_LT(dragDistance, 30);

    pointTo(from);
    xdotool({"mousedown", "1"});
    for (int step = 1; step <= 8; ++step) {
        pointTo(from + QPoint(5 * step, 0));
        testsupport::settle(20);  // a hand's pace
    }
    xdotool({"mouseup", "1"});
    ASSERT_TRUE(eventually([&] { return testsupport::screenPosition(*window).x() >= before.x() + 40 - dragDistance - 5; }));
    EXPECT_FALSE(moves());
    const QPoint moved = testsupport::screenPosition(*window) - before;
    EXPECT_LE(moved.x(), 40);
    EXPECT_EQ(moved.y(), 0);

    pointTo(from + QPoint(200, 120));
    EXPECT_FALSE(moves()) << "the release ended the move";

    // Clicks land as before.
    auto* row = history->findChildren<velto::HistoryRow*>()[2];
    const auto id = row->id();
    const QPoint at = onScreen(*row, row->rect().center());
    xdotool({"mousemove", QString::number(at.x()), QString::number(at.y()), "click", "1"});
    EXPECT_TRUE(eventually([&] { return history->model().selectedID() == id; }));
}

// A drag whose press, moves and release arrive together (a remote desktop, a
// drag tool) is over before the window manager takes the pointer: the window
// does not follow the pointer afterwards.
TEST_F(SettingsWindowUnderAWindowManager, ADragWhoseEventsArriveTogetherDoesNotLeaveTheWindowFollowingThePointer) {
    auto* title = history->findChild<velto::kit::Label*>("title");
    ASSERT_NE(title, nullptr);
    const QPoint from = onScreen(*title, title->rect().center());
    pointTo(from);
    // The test's event loop waits while xdotool runs: every event is queued before the first is read.
    xdotool({"mousedown", "1", "mousemove", QString::number(from.x() + 40), QString::number(from.y()), "mouseup", "1"});
    testsupport::settle(300);  // time enough for a window manager to take the pointer
    EXPECT_FALSE(moves());
    const QPoint settled = testsupport::screenPosition(*window);

    pointTo(from + QPoint(200, 120));
    EXPECT_FALSE(moves());
    EXPECT_EQ(testsupport::screenPosition(*window), settled) << "the window does not follow the pointer";
}
