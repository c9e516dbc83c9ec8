#include <gtest/gtest.h>

#include <QApplication>
#include <QGridLayout>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

#include "support/desktop/ManualTimerScheduler.h"
#include "support/qt/TabWalk.h"
#include "support/qt/UiHarness.h"
#include "velto/core/kit/Animator.h"
#include "velto/core/kit/KeptItems.h"
#include "velto/ui/kit/KeyboardFocus.h"
#include "velto/ui/kit/VeltoButton.h"
#include "velto/ui/kit/VeltoToggle.h"

using velto::VeltoButton;

namespace {

// A window whose focused control, hidden or disabled, passes the focus on as the application's windows do.
class Window : public QWidget {
protected:
    bool focusNextPrevChild(bool next) override { return velto::kit::passFocusOn(*this, next); }
};

VeltoButton* button(const char* name, QWidget* parent) {
    auto* made = new VeltoButton(name, std::nullopt, velto::VeltoBtnKind::secondary, velto::VeltoBtnSize::md, parent);
    made->setObjectName(name);
    return made;
}

void showActive(QWidget& window) {
    window.show();
    QApplication::setActiveWindow(&window);
    QCoreApplication::sendPostedEvents();
    testsupport::layOut(window);
}

std::vector<std::string> names(const testsupport::TabWalk& walk) {
    std::vector<std::string> walked;
    for (const auto& stop : walk.stops) walked.push_back(stop.name);
    return walked;
}

}  // namespace

// Made in any order, the stops are visited as they read: lines top to
// bottom, each left to right; a click leaves the focus where it was.
TEST(KeyboardFocus, TabFollowsReadingOrderAndAClickTakesNoFocus) {
    Window window;
    auto* grid = new QGridLayout(&window);
    grid->addWidget(button("bottomRight", &window), 1, 1);
    grid->addWidget(button("topRight", &window), 0, 1);
    grid->addWidget(button("bottomLeft", &window), 1, 0);
    auto* field = new QLineEdit(&window);
    field->setObjectName("topLeft");
    grid->addWidget(field, 0, 0);
    showActive(window);
    const auto walk = testsupport::walkTab(*testsupport::firstStop(window));
    EXPECT_EQ(names(walk), (std::vector<std::string>{"topLeft", "topRight", "bottomLeft", "bottomRight"}));
    EXPECT_TRUE(walk.closed);
    const auto back = testsupport::walkTab(*testsupport::firstStop(window, false), false);
    EXPECT_EQ(names(back), (std::vector<std::string>{"bottomRight", "bottomLeft", "topRight", "topLeft"}));

    field->setFocus();
    QTest::mouseClick(window.findChild<QWidget*>("topRight"), Qt::LeftButton);
    EXPECT_EQ(QApplication::focusWidget(), field);
}

// Space and Return press a focused button, Space flips a switch, and an
// arrow key on a button goes to what holds it rather than along the window.
TEST(KeyboardFocus, SpaceAndReturnPressTheFocusedControl) {
    testsupport::ManualTimerScheduler timers;
    velto::Animator animator(timers, timers.monotonicClock());
    Window window;
    auto* column = new QVBoxLayout(&window);
    auto* pressed = button("pressed", &window);
    auto* toggle = new velto::VeltoToggle(animator, &window);
    column->addWidget(pressed);
    column->addWidget(toggle);
    showActive(window);
    int clicks = 0;
    QObject::connect(pressed, &QAbstractButton::clicked, [&clicks] { ++clicks; });
    pressed->setFocus(Qt::TabFocusReason);
    QTest::keyClick(pressed, Qt::Key_Return);
    QTest::keyClick(pressed, Qt::Key_Enter, Qt::KeypadModifier);
    QTest::keyClick(pressed, Qt::Key_Space);
    EXPECT_EQ(clicks, 3);
    QTest::keyClick(pressed, Qt::Key_Down);
    EXPECT_EQ(QApplication::focusWidget(), pressed);
    toggle->setFocus(Qt::TabFocusReason);
    QTest::keyClick(toggle, Qt::Key_Space);
    EXPECT_TRUE(toggle->isChecked());
    EXPECT_TRUE(testsupport::drawsItsFocus(*toggle));
}

// A scroll area draws nothing of its own and takes no focus; what Tab
// reaches in it is scrolled into view first, and a key pressed while the
// focused button is scrolled away only brings it back.
TEST(KeyboardFocus, AScrollAreaTakesNoFocusAndShowsWhatTabReaches) {
    Window window;
    auto* area = new QScrollArea(&window);
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    for (int i = 0; i < 20; ++i) column->addWidget(button(("button" + std::to_string(i)).c_str(), content));
    area->setWidget(content);
    area->setWidgetResizable(true);
    (new QVBoxLayout(&window))->addWidget(area);
    window.resize(300, 200);
    showActive(window);
    EXPECT_EQ(area->focusPolicy(), Qt::NoFocus);
    const auto walk = testsupport::walkTab(*testsupport::firstStop(window));
    ASSERT_EQ(walk.stops.size(), 20u);
    for (const auto& stop : walk.stops) EXPECT_TRUE(stop.inView && stop.showsFocus) << stop.name;
    EXPECT_GT(area->verticalScrollBar()->maximum(), 0) << "most buttons lie out of view at first";

    // The pane scrolls from the keyboard past the focused button, which a key
    // that acts on it brings back into view first.
    QWidget* top = window.findChild<QWidget*>("button0");
    int clicks = 0;
    QObject::connect(static_cast<QAbstractButton*>(top), &QAbstractButton::clicked, [&clicks] { ++clicks; });
    top->setFocus(Qt::TabFocusReason);
    QTest::keyClick(top, Qt::Key_PageDown);
    const int once = area->verticalScrollBar()->value();
    QTest::keyClick(top, Qt::Key_Down);
    QTest::keyClick(top, Qt::Key_PageDown);
    EXPECT_GT(once, 0);
    EXPECT_GT(area->verticalScrollBar()->value(), once);
    EXPECT_FALSE(testsupport::liesInView(*top));
    // Out of view, a key only brings it back; the next press acts.
    QTest::keyClick(top, Qt::Key_Space);
    EXPECT_EQ(clicks, 0);
    EXPECT_TRUE(testsupport::liesInView(*top));
    QTest::keyClick(top, Qt::Key_Space);
    EXPECT_EQ(clicks, 1);
}

// The focused control hidden or disabled, the focus goes on to the next
// stop that shows no caret, never into a field; with none, nowhere; inside
// a holder, never out of it.
TEST(KeyboardFocus, AFocusThatGoesPassesOverFields) {
    Window window;
    auto* column = new QVBoxLayout(&window);
    auto* first = button("first", &window);
    auto* field = new QLineEdit(&window);
    auto* last = button("last", &window);
    for (QWidget* widget : std::initializer_list<QWidget*>{first, field, last}) column->addWidget(widget);
    showActive(window);
    first->setFocus(Qt::TabFocusReason);
    first->hide();
    EXPECT_EQ(QApplication::focusWidget(), last);
    last->setEnabled(false);
    EXPECT_EQ(QApplication::focusWidget(), nullptr) << "the field was not chosen";
    EXPECT_EQ(field->text(), QString());

    // Inside a holder (a pane), the focus stays in it: on to the holder's next
    // stop, never round to the window's far end; else the holder itself.
    auto* pane = new QWidget(&window);
    auto* paneColumn = new QVBoxLayout(pane);
    auto* inner = button("inner", pane);
    auto* innerLast = button("innerLast", pane);
    paneColumn->addWidget(inner);
    paneColumn->addWidget(innerLast);
    column->addWidget(pane);
    last->setEnabled(true);
    velto::kit::holdFocusInside(*pane);
    showActive(window);
    inner->setFocus(Qt::TabFocusReason);
    inner->hide();
    EXPECT_EQ(QApplication::focusWidget(), innerLast);
    innerLast->hide();
    EXPECT_EQ(QApplication::focusWidget(), pane);
    EXPECT_TRUE(testsupport::drawsItsFocus(*pane));
    // Gone while the window was inactive, it is passed on as the window is active again.
    inner->show();
    inner->setFocus(Qt::TabFocusReason);
    QApplication::setActiveWindow(nullptr);
    inner->hide();
    QApplication::setActiveWindow(&window);
    EXPECT_EQ(QApplication::focusWidget(), pane);
}

// An editor's items keep their widgets by text as others go, come or move;
// an item edited in place stays itself; of equal items, the one the user
// removed goes.
TEST(KeyboardFocus, AnEditorsItemsStayThemselvesAsOthersGoAndCome) {
    using Kept = std::vector<std::optional<std::size_t>>;
    constexpr auto none = std::nullopt;
    struct Case {
        const char* name;
        std::vector<std::string> before, now;
        std::optional<std::size_t> removed;
        Kept kept;
    };
    const Case cases[] = {
        {"the first removed", {"a", "b", "c"}, {"b", "c"}, 0, {1, 2}},
        {"the middle removed, unsaid", {"a", "b", "c"}, {"a", "c"}, none, {0, 2}},
        {"one written first", {"a", "b", "c"}, {"z", "a", "b", "c"}, none, {none, 0, 1, 2}},
        {"one edited", {"a", "b", "c"}, {"a", "bx", "c"}, none, {0, 1, 2}},
        {"moved round", {"a", "b", "c"}, {"c", "a", "b"}, none, {2, 0, 1}},
        {"two gone, one come", {"a", "b", "c"}, {"b", "z"}, none, {1, none}},
        {"as many gone as come: edited", {"a", "b", "c"}, {"b", "z", "y"}, none, {1, 0, 2}},
        {"the first of equals removed", {"a", "a", "b"}, {"a", "b"}, 0, {1, 2}},
        {"the second of equals removed", {"a", "a", "b"}, {"a", "b"}, 1, {0, 2}},
        {"a removal that is not what was said", {"a", "b", "c"}, {"a", "b"}, 0, {0, 1}},
        {"all gone", {"a", "b"}, {}, none, {}},
        {"all new", {}, {"a", "b"}, none, {none, none}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(velto::kit::keptItems(c.before, c.now, c.removed), c.kept);
    }
}
