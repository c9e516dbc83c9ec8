#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QTimer>
#include <QWindow>
#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/desktop/QtTimerScheduler.h"
#include "platform/desktop/X11EventTapFactory.h"
#include "platform/desktop/X11InputFocus.h"
#include "support/desktop/FakePasteboard.h"
#include "support/x11/X11TestSupport.h"
#include "velto/core/kit/Animator.h"
#include "velto/core/onboarding/OnboardingFlow.h"
#include "velto/core/onboarding/OnboardingStep.h"
#include "velto/core/settings/SettingsWindowLayout.h"
#include "velto/core/settings/hotkeys/HotkeysPaneModel.h"
#include "velto/ui/TranscriptPopup.h"
#include "velto/ui/kit/CapsuleButtons.h"
#include "velto/ui/kit/LazyList.h"
#include "velto/ui/kit/MessageBoxAlertPresenter.h"
#include "velto/ui/kit/QtScreens.h"
#include "velto/ui/menubar/MenuBarController.h"
#include "velto/ui/menubar/MenuBarFixture.h"
#include "velto/ui/menubar/MenuBarPopover.h"
#include "velto/ui/onboarding/OnboardingView.h"
#include "velto/ui/onboarding/OnboardingWindowController.h"
#include "velto/ui/settings/SettingsFixture.h"
#include "velto/ui/settings/SettingsRootView.h"
#include "velto/ui/settings/SettingsWindow.h"
#include "velto/ui/settings/hotkeys/CustomCaptureSheet.h"
#include "velto/ui/settings/hotkeys/HotkeysPane.h"
#include "velto/ui/settings/vocabulary/VocabularyPane.h"

using testsupport::eventually;

namespace {

constexpr int held = 1700;  // milliseconds, through the repeat delay and about 26 repeats

// X key symbols.
constexpr unsigned long space = 0x20, returnKey = 0xff0d, escape = 0xff1b, f5 = 0xffc2, f7 = 0xffc4, f8 = 0xffc5, f9 = 0xffc6,
                        shiftLeft = 0xffe1;
constexpr unsigned long letterA = 0x61, letterB = 0x62, letterC = 0x63, letterD = 0x64, letterE = 0x65, letterH = 0x68, letterI = 0x69,
                        letterT = 0x74;

// Notes how key events reach the application: as the server sends them, or
// as the copies an accessibility bridge hands on once the assistive
// technologies have had them.
class KeyEventOrigin : public QObject {
public:
    KeyEventOrigin() { qApp->installEventFilter(this); }
    bool direct = false;
    bool copied = false;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) {
            if (event->spontaneous())
                direct = true;
            else if (static_cast<QKeyEvent*>(event)->nativeScanCode() != 0)
                copied = true;
        }
        return false;
    }
};

// An assistive technology listening to the accessibility bus while it lives,
// as a screen reader does: to the windows' activations, and synchronously to
// every key, of which it consumes F7.
class ListeningTechnology {
public:
    // The listener's arguments: which keys it consumes, how late it answers;
    // none, and it listens to no key.
    explicit ListeningTechnology(const QStringList& arguments = {"--keys", QString::number(f7)}) {
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process_.start(ATSPI_LISTENER, arguments);
        listening_ = process_.waitForStarted(5000) && eventually([this] { return says("listening"); }, 10000);
    }
    ~ListeningTechnology() {
        process_.terminate();
        if (!process_.waitForFinished(5000)) process_.kill();
        process_.waitForFinished(5000);
    }
    bool listening() const { return listening_; }
    // Whether it heard the key (an X key symbol) go down and up.
    bool heard(unsigned long keysym) {
        const QByteArray name = QByteArray::number(qulonglong(keysym));
        return eventually([&] { return says("press " + name + "\n") && says("release " + name + "\n"); });
    }

private:
    bool says(const QByteArray& text) {
        output_ += process_.readAllStandardOutput();
        return output_.contains(text);
    }

    QProcess process_;
    bool listening_ = false;
    QByteArray output_;
};

// The assistive technology listening in the rows that run now, if one does.
ListeningTechnology* technology = nullptr;

// Whether a key tapped in a window of the application reaches it through the
// accessibility bridge (`bridged`) or straight from the server, once the
// bridge has taken or let go the keys.
bool keysArrive(KeyEventOrigin& origin, bool bridged) {
    QWidget window;
    window.resize(200, 100);
    testsupport::activate(window);
    return eventually(
        [&] {
            origin.direct = origin.copied = false;
            testsupport::tapKey(shiftLeft);
            return bridged ? origin.copied : origin.direct && !origin.copied;
        },
        20000);
}

// The settings window on a pane, its stores holding a few entries, with the keyboard.
struct PaneWindow {
    testsupport::SettingsFixture f;
    velto::SettingsServices services = f.services();
    std::unique_ptr<velto::SettingsWindow> window;

    explicit PaneWindow(velto::SettingsPane pane) {
        std::vector<velto::VocabularyEntry> vocabulary;
        for (int i = 0; i < 5; ++i)
            vocabulary.push_back(
                {platform::sys::Uuid::random(), "heard " + std::to_string(i), "written " + std::to_string(i), false, true, 0});
        f.vocabulary.setEntries(vocabulary);
        for (int i = 0; i < 5; ++i) f.transcripts.record("transcript " + std::to_string(i), 2, "Mail");
        window = std::make_unique<velto::SettingsWindow>(f.context(services), pane, [](velto::SettingsWindow&) {});
        window->resize(int(velto::SettingsWindowLayout::contentSize.width), int(velto::SettingsWindowLayout::contentSize.height));
        testsupport::activate(*window);
    }
    ~PaneWindow() {
        window->hide();
        window.reset();
        testsupport::deletePendingWidgets();
    }
    template <class Pane>
    Pane& pane() {
        return *static_cast<Pane*>(window->rootView().pane());
    }
    std::vector<std::string> vocabulary() const {
        std::vector<std::string> heard;
        for (const auto& entry : f.vocabulary.entries()) heard.push_back(entry.from);
        return heard;
    }
    std::size_t transcripts() const { return f.transcripts.entries().size(); }
};

// A letter typed next reaches the other application, once.
void expectKeyboardBack(testsupport::OtherApplication& other) {
    testsupport::tapKey(letterA);
    long got = 0;
    EXPECT_TRUE(eventually([&] {
        got += std::ranges::count(other.pressedKeys(), letterA);
        return got == 1;
    })) << "the keyboard is the other application's again";
}

// A clipboard whose writes take a while, as the real one's can when it waits
// on a busy X server.
struct SlowPasteboard : testsupport::FakePasteboard {
    void clearContents() override {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        FakePasteboard::clearContents();
    }
};

// The transcript popup over another application's window, which had the
// keyboard when the popup came.
struct PopupOverOther {
    testsupport::OtherApplication other;
    platform::desktop::QtTimerScheduler timers;
    SlowPasteboard pasteboard;
    velto::QtScreens screens;
    velto::TranscriptPopup popup{pasteboard, velto::Animator(timers), screens, [] { return true; }};

    // Shows the popup with the keyboard.
    bool shows() {
        if (!other.focus()) return false;
        popup.show("a transcript with nowhere to go");
        testsupport::activate(*popup.panel());
        return eventually([&] { return !popup.isFading() && popup.panel()->isActiveWindow(); });
    }
    bool closed() {
        return eventually([&] { return !popup.panel()->isVisible() && other.focused(); });
    }
    // The keys the other application got from now on, once `count` came.
    std::vector<unsigned long> keys(std::size_t count) {
        std::vector<unsigned long> got;
        eventually([&] {
            for (unsigned long key : other.pressedKeys()) got.push_back(key);
            return got.size() >= count;
        });
        testsupport::settle(200);
        for (unsigned long key : other.pressedKeys()) got.push_back(key);
        return got;
    }
};

// The menu bar's popover, a popup that has the keyboard while it shows, over
// another application's window, which had the keyboard before.
struct PopoverOverOther {
    testsupport::OtherApplication other;
    testsupport::MenuBarFixture f;
    velto::QtScreens screens;
    std::shared_ptr<velto::MenuBarController> controller;

    velto::MenuBarPopover& popover() { return controller->popover(); }
    // Opens it once the other application has the keyboard.
    bool opens() {
        if (!other.focus()) return false;
        f.screenSource = &screens;
        controller = f.controllerWith(nullptr);
        popover().open(std::nullopt);
        return eventually([&] { return popover().windowHandle() && popover().windowHandle()->isExposed(); });
    }
};

// The key held on a window of ours over another application's window, which
// had the keyboard before: the key closes our window, the keyboard goes back,
// and nothing of the key reaches the other application; keys typed after it do.
void expectHandsOnNothing(testsupport::OtherApplication& other, unsigned long key, QWidget& window) {
    other.presses();
    testsupport::holdKeyDown(key, held);
    EXPECT_FALSE(window.isVisible());
    EXPECT_TRUE(eventually([&] { return other.focused(); })) << "the keyboard went back";
    EXPECT_EQ(other.presses(), 0) << "the held key went on into the other application";
    expectKeyboardBack(other);
}

struct HeldRow {
    std::string name;
    unsigned long key;
    std::function<void(unsigned long key)> run;
};

std::vector<HeldRow> heldRows() {
    using velto::SettingsPane;
    // A row's delete button: exactly that entry goes.
    auto deletesOne = [](unsigned long key) {
        PaneWindow w(SettingsPane::vocabulary);
        QWidget* remove = w.pane<velto::VocabularyPane>().table().rowWidget(0)->findChild<QWidget*>("deleteButton");
        ASSERT_NE(remove, nullptr);
        remove->setFocus(Qt::TabFocusReason);
        std::vector<std::string> expected = w.vocabulary();
        expected.erase(expected.begin());
        testsupport::holdKeyDown(key, held);
        EXPECT_EQ(w.vocabulary(), expected);
    };
    // "Clear all": the alert it opens stays open through the repeats, and nothing goes.
    auto alertStaysOpen = [](unsigned long key) {
        PaneWindow w(SettingsPane::history);
        velto::MessageBoxAlertPresenter alerts(w.window.get());
        w.f.alerts.through = &alerts;
        auto* clear = w.window->findChild<QWidget*>("clearAllButton");
        ASSERT_NE(clear, nullptr);
        clear->setFocus(Qt::TabFocusReason);
        bool open = false;
        testsupport::holdKeyDown(key, held, [&open] {
            auto* alert = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            open = alert && alert->isVisible();
            if (alert) alert->reject();
        });
        EXPECT_TRUE(open) << "a repeat answered the alert";
        EXPECT_EQ(w.f.alerts.shown.size(), 1u);
        EXPECT_EQ(w.transcripts(), 5u);
    };
    auto onboardingOneStep = [](unsigned long key) {
        testsupport::SettingsFixture f;
        velto::OnboardingWindow window(std::make_unique<velto::OnboardingFlow>(f.permissions, f.defaults, f.timers, 0, [] {}),
                                       velto::Animator(f.timers, f.timers.monotonicClock()), [](velto::OnboardingWindow&) {});
        testsupport::activate(window);
        ASSERT_TRUE(eventually([&] { return QApplication::focusWidget() == static_cast<QWidget*>(window.view().mainButton()); }));
        testsupport::holdKeyDown(key, held);
        EXPECT_EQ(window.flow().step(), 1) << "one step on";
        EXPECT_TRUE(f.probes.requests.empty()) << "the next step's button was pressed too";
        window.hide();
    };
    // A capture sheet opened by the key: the rest of the key is not captured,
    // the sheet waits, and the next key pressed is.
    auto sheetWaits = [](velto::HotkeysPaneModel::CaptureTarget target, const char* row, const char* button) {
        return [=](unsigned long key) {
            PaneWindow w(SettingsPane::hotkeys);
            auto& pane = w.pane<velto::HotkeysPane>();
            QWidget* holder = row ? pane.findChild<QWidget*>(row) : &pane;
            ASSERT_NE(holder, nullptr);
            auto* opener = holder->findChild<QWidget*>(button);
            ASSERT_NE(opener, nullptr);
            opener->setFocus(Qt::TabFocusReason);
            const velto::Hotkey before = pane.model().current(target);
            testsupport::holdKeyDown(key, held);
            EXPECT_EQ(pane.model().current(target), before) << "the held key was captured";
            ASSERT_TRUE(pane.sheet() && pane.sheet()->isVisible()) << "the sheet waits";
            EXPECT_EQ(pane.model().captureTarget(), target);
            testsupport::tapKey(f5);
            EXPECT_TRUE(eventually([&] { return pane.model().current(target).keycode == 96; })) << "the next key is captured";
            EXPECT_TRUE(eventually([&] { return !pane.model().captureTarget(); }));
        };
    };
    using Target = velto::HotkeysPaneModel::CaptureTarget;
    // The transcript popup: Return copies once.
    auto popupHandsOnNothing = [](unsigned long key) {
        testsupport::OtherApplication other;
        ASSERT_TRUE(other.focus());
        platform::desktop::QtTimerScheduler timers;
        testsupport::FakePasteboard pasteboard;
        velto::QtScreens screens;
        velto::TranscriptPopup popup(pasteboard, velto::Animator(timers), screens, [] { return true; });
        popup.show("a transcript with nowhere to go");
        testsupport::activate(*popup.panel());
        ASSERT_TRUE(eventually([&] { return !popup.isFading() && popup.panel()->isActiveWindow(); }));
        const auto before = pasteboard.changeCount();
        expectHandsOnNothing(other, key, *popup.panel());
        if (key == returnKey) {
            EXPECT_EQ(pasteboard.changeCount() - before, 2u) << "copied once: cleared, then set";
        }
    };
    // The onboarding's last step: its button finishes the onboarding, which closes the window.
    auto onboardingFinishes = [](unsigned long key) {
        testsupport::OtherApplication other;
        ASSERT_TRUE(other.focus());
        testsupport::SettingsFixture f;
        velto::OnboardingWindow* shown = nullptr;
        int finished = 0;
        auto flow =
            std::make_unique<velto::OnboardingFlow>(f.permissions, f.defaults, f.timers, int(velto::OnboardingStep::count) - 1, [&] {
                ++finished;
                if (shown) shown->close();
            });
        velto::OnboardingWindow window(std::move(flow), velto::Animator(f.timers, f.timers.monotonicClock()),
                                       [](velto::OnboardingWindow&) {});
        shown = &window;
        testsupport::activate(window);
        ASSERT_TRUE(eventually([&] { return QApplication::focusWidget() == static_cast<QWidget*>(window.view().mainButton()); }));
        expectHandsOnNothing(other, key, window);
        EXPECT_EQ(finished, 1);
    };
    // The menu bar's popover, a popup that has the keyboard while it shows: Escape closes it.
    auto popoverHandsOnNothing = [](unsigned long key) {
        PopoverOverOther p;
        ASSERT_TRUE(p.opens());
        expectHandsOnNothing(p.other, key, p.popover());
    };
    // Quitting by a key (Quit pressed with it): the application goes only once
    // the key is up, so its repeats reach no application.
    auto quitWaitsForTheKey = [](unsigned long key) {
        // As the application has it: its windows closing at the quit make no second one.
        QApplication::setQuitOnLastWindowClosed(false);
        QWidget window;
        auto* quit = new QPushButton("Quit", &window);
        quit->setFocusPolicy(Qt::StrongFocus);
        QObject::connect(quit, &QPushButton::clicked, &window, [] { QCoreApplication::quit(); });
        testsupport::activate(window);
        quit->setFocus(Qt::TabFocusReason);
        QElapsedTimer quitting;
        testsupport::KeyPlayer keys({{key, true, 0}, {key, false, held}});
        quitting.start();
        QApplication::exec();
        EXPECT_GE(quitting.elapsed(), held - 100) << "it went while the key was down";
    };
    // Quitting by the mouse or a signal, with a key held in another
    // application: the application goes at once and keeps nothing of the key.
    auto quitTakesNoKey = [](unsigned long key) {
        testsupport::OtherApplication other;
        ASSERT_TRUE(other.focus());
        testsupport::KeyHeldDown down(key);
        ASSERT_TRUE(down.down());
        QElapsedTimer quitting;
        quitting.start();
        QObject row;  // the timer goes with the row, whenever the loop ends
        QTimer::singleShot(50, &row, [] { QCoreApplication::quit(); });
        QApplication::exec();
        EXPECT_LT(quitting.elapsed(), held / 2) << "it waited for another application's key";
        testsupport::settle(held);
        EXPECT_GT(other.presses(), 10) << "the key's repeats go on where it was pressed";
        down.letGo();
        expectKeyboardBack(other);
    };
    // The popup closed by a key still down (its hold goes on), then a quit
    // by the mouse: the application goes at once, waiting for no key.
    auto quitByTheMouseWaitsForNoKey = [](unsigned long key) {
        PopupOverOther p;
        ASSERT_TRUE(p.shows());
        testsupport::KeyHeldDown down(key);
        ASSERT_TRUE(down.down());
        ASSERT_TRUE(p.closed());
        QWidget window;
        auto* quit = new QPushButton("Quit", &window);
        QObject::connect(quit, &QPushButton::clicked, &window, [] { QCoreApplication::quit(); });
        window.resize(200, 100);
        window.show();
        ASSERT_TRUE(eventually([&] { return window.windowHandle() && window.windowHandle()->isExposed(); }));
        QElapsedTimer quitting;
        quitting.start();
        QTimer::singleShot(0, quit, [quit] { testsupport::click(*quit); });
        QTimer::singleShot(held, quit, [&down] { down.letGo(); });  // a quit that waits ends then
        QApplication::exec();
        EXPECT_LT(quitting.elapsed(), held / 2) << "it waited for the key that closed the popup";
        window.hide();
        down.letGo();
        QApplication::setQuitOnLastWindowClosed(true);
    };
    // A key held in another application while the popup comes, and the
    // popup closed by a tap of the key (Escape) or, with none, by a click:
    // what is typed next reaches the other application whole.
    auto closedWithAKeyHeldElsewhere = [](unsigned long key) {
        PopupOverOther p;
        ASSERT_TRUE(p.other.focus());
        testsupport::KeyHeldDown elsewhere(letterB);
        ASSERT_TRUE(p.shows());
        if (key)
            testsupport::tapKey(key);
        else
            testsupport::click(*p.popup.panel()->findChild<QWidget*>("closeButton"));
        ASSERT_TRUE(p.closed());
        p.other.pressedKeys();
        std::vector<testsupport::KeyStep> steps;
        for (unsigned long letter : {letterC, letterD, letterE})
            for (const auto& step : testsupport::typing(letter, 60)) steps.push_back(step);
        testsupport::playKeys(steps);
        elsewhere.letGo();
        std::vector<unsigned long> typed = p.keys(3);
        std::erase(typed, letterB);  // its repeats, until the next key stopped them
        EXPECT_EQ(typed, (std::vector<unsigned long>{letterC, letterD, letterE}));
    };
    // "hi the" typed with rollover right after a Return tap in the popup,
    // the h pressed after Return is up (`key` Return) or while it is down.
    auto rolloverArrivesWhole = [](unsigned long key) {
        PopupOverOther p;
        ASSERT_TRUE(p.shows());
        const bool afterRelease = key == returnKey;
        std::vector<testsupport::KeyStep> steps{{returnKey, true, 0}};
        if (afterRelease)
            steps.insert(steps.end(), {{returnKey, false, 40}, {letterH, true, 40}});
        else
            steps.insert(steps.end(), {{letterH, true, 40}, {returnKey, false, 20}});
        steps.insert(steps.end(), {{letterI, true, 30}, {letterH, false, 30}, {letterI, false, 30}});
        for (unsigned long letter : {space, letterT, letterH, letterE})
            for (const auto& step : testsupport::typing(letter, 40)) steps.push_back(step);
        testsupport::playKeys(steps);
        ASSERT_TRUE(p.closed());
        EXPECT_EQ(p.keys(6), (std::vector<unsigned long>{letterH, letterI, space, letterT, letterH, letterE}));
        EXPECT_EQ(p.pasteboard.changeCount(), 2u) << "copied once: cleared, then set";
    };
    // Return held in the popup: none of it reaches the other application, a
    // modifier pressed meanwhile does and the key is still held (it repeats on),
    // and so does a key pressed while it is still down, which ends it.
    auto heldReturnKeepsOnlyItself = [](unsigned long key) {
        PopupOverOther p;
        ASSERT_TRUE(p.shows());
        testsupport::playKeys({{key, true, 0},
                               {shiftLeft, true, 900},
                               {shiftLeft, false, 60},
                               {letterA, true, 300},
                               {letterA, false, 30},
                               {key, false, held - 1290}});
        ASSERT_TRUE(p.closed());
        EXPECT_EQ(p.keys(2), (std::vector<unsigned long>{shiftLeft, letterA}));
    };
    // Our own hotkey on the key (cancel on Escape, grabbed by the hotkey tap
    // while no recording runs): the key held in the popup is kept all the same.
    auto heldPastOurHotkey = [popupHandsOnNothing](unsigned long key) {
        platform::desktop::X11EventTapFactory taps;
        auto tap = taps.createActiveTap([](const platform::desktop::KeyEvent&) { return false; });
        ASSERT_TRUE(tap);
        tap->setInterceptedKeys({{53, 0}});
        popupHandsOnNothing(key);
        testsupport::OtherApplication other;
        ASSERT_TRUE(other.focus());
        testsupport::tapKey(key);
        std::vector<unsigned long> got;
        eventually([&] {
            for (unsigned long each : other.pressedKeys()) got.push_back(each);
            return !got.empty();
        });
        EXPECT_EQ(got, std::vector<unsigned long>{key}) << "the hotkey's grab came back";
    };
    // A capture sheet hears keys after the assistive technologies: one that
    // listens hears every key, and a key it consumes (F7) is not captured.
    auto sheetHearsAfterTechnologies = [](unsigned long) {
        PaneWindow w(SettingsPane::hotkeys);
        auto& pane = w.pane<velto::HotkeysPane>();
        const velto::Hotkey before = pane.model().current(Target::toggle);
        pane.model().openCapture(Target::toggle);
        ASSERT_TRUE(eventually([&] { return pane.sheet() && pane.sheet()->isActiveWindow(); }));
        testsupport::tapKey(f7);
        if (!technology) {
            EXPECT_TRUE(eventually([&] { return pane.model().current(Target::toggle).keycode == 98; })) << "F7 is captured";
            return;
        }
        EXPECT_TRUE(technology->heard(f7));
        testsupport::settle(200);
        EXPECT_EQ(pane.model().current(Target::toggle), before) << "a key the technology consumed was captured";
        ASSERT_TRUE(pane.sheet() && pane.sheet()->isVisible()) << "the sheet waits";
        testsupport::tapKey(f5);
        EXPECT_TRUE(technology->heard(f5));
        EXPECT_TRUE(eventually([&] { return pane.model().current(Target::toggle).keycode == 96; })) << "the next key is captured";
    };
    // Quitting by a key pressed on the popover's "Quit Ravik", which quits on
    // a later turn of the loop, as the application does: it goes once the key
    // is up, and no repeat reaches the other application.
    auto quitFromThePopoverWaitsForTheKey = [](unsigned long key) {
        PopoverOverOther p;
        p.f.application.onTerminate = [] { QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection); };
        ASSERT_TRUE(p.opens());
        auto* quit = p.popover().findChild<QWidget*>("quitRow");
        ASSERT_NE(quit, nullptr);
        quit->setFocus(Qt::TabFocusReason);
        p.other.presses();
        QElapsedTimer quitting;
        {
            testsupport::KeyPlayer keys({{key, true, 0}, {key, false, held}});
            quitting.start();
            QApplication::exec();
            EXPECT_GE(quitting.elapsed(), held - 100) << "it went while the key was down";
            p.popover().performClose();  // as the application's end takes it away
        }
        testsupport::settle(200);
        EXPECT_EQ(p.f.application.terminateCount, 1);
        EXPECT_EQ(p.other.presses(), 0) << "the key went on into the other application";
    };
    // A program connects to the accessibility bus while the popup shows (the
    // bridge then takes the keys before anything else again): Escape held on
    // the popup closes it, and none of it reaches the other application.
    auto escapeAfterANewcomer = [](unsigned long key) {
        PopupOverOther p;
        ASSERT_TRUE(p.shows());
        ListeningTechnology newcomer(QStringList{});
        ASSERT_TRUE(newcomer.listening());
        expectHandsOnNothing(p.other, key, *p.popup.panel());
    };
    // The user went to a second application while the popup showed, then
    // closes the popup: the keyboard goes to the second one.
    auto backToTheSecond = [](std::function<void(velto::TranscriptPopup&)> close) {
        return [close](unsigned long) {
            PopupOverOther p;
            ASSERT_TRUE(p.shows());
            testsupport::OtherApplication second(QPoint(840, 460));
            ASSERT_TRUE(p.other.focus());
            second.click();
            ASSERT_TRUE(eventually([&] { return second.focused(); }));
            close(p.popup);
            EXPECT_TRUE(eventually([&] { return !p.popup.panel()->isVisible(); }));
            EXPECT_TRUE(eventually([&] { return second.focused(); })) << "the keyboard went back to where the user was";
            second.presses();
            expectKeyboardBack(second);
            EXPECT_EQ(p.other.presses(), 0);
        };
    };
    auto clicks = [](const char* name) {
        return [name](velto::TranscriptPopup& popup) { testsupport::click(*popup.panel()->findChild<QWidget*>(name)); };
    };
    auto clickThenEscape = [](velto::TranscriptPopup& popup) {
        testsupport::click(*popup.panel()->findChild<QWidget*>("transcriptText"));
        // Once the window manager gave it the keyboard: the server's focus, which Qt learns of late.
        ASSERT_TRUE(eventually([&] {
            const auto focus = platform::desktop::X11InputFocus::current();
            return focus && focus->window == popup.panel()->winId() && popup.panel()->isActiveWindow();
        }));
        testsupport::tapKey(escape);
    };
    // Space held on Copy: the button clicks on a repeat, and the rest of the
    // key reaches nothing once the keyboard is back.
    auto leftOnARepeat = [](unsigned long key) {
        PopupOverOther p;
        ASSERT_TRUE(p.shows());
        p.popup.panel()->findChild<QWidget*>("copyButton")->setFocus(Qt::TabFocusReason);
        expectHandsOnNothing(p.other, key, *p.popup.panel());
        EXPECT_EQ(p.pasteboard.changeCount(), 2u) << "copied once: cleared, then set";
    };
    // Return held on the popup past the repeat delay, the keyboard back with
    // the other application: our hotkey (F8) or another client's shortcut
    // (F9, as a window manager's) pressed meanwhile acts, and the other
    // application gets none of it, nor the Return; typing after it reaches it.
    auto shortcutActsDuringTheHold = [](unsigned long meanwhile) {
        PopupOverOther p;
        platform::desktop::X11EventTapFactory taps;
        int fired = 0;
        auto tap = taps.createActiveTap([&fired](const platform::desktop::KeyEvent& event) {
            if (event.type == platform::desktop::KeyEventType::keyDown && !event.isRepeat) ++fired;
            return true;
        });
        ASSERT_TRUE(tap);
        tap->setInterceptedKeys({{100, 0}});  // F8
        testsupport::RootKeyGrab shortcut(f9);
        ASSERT_TRUE(p.shows());
        testsupport::playKeys({{returnKey, true, 0},
                               {meanwhile, true, 900},
                               {meanwhile, false, 60},
                               {letterA, true, 60},
                               {letterA, false, 60},
                               {returnKey, false, 400}});
        ASSERT_TRUE(p.closed());
        testsupport::settle(200);
        EXPECT_EQ(fired, meanwhile == f8 ? 1 : 0) << "our hotkey";
        EXPECT_EQ(shortcut.presses(), meanwhile == f9 ? 1 : 0) << "the other client's shortcut";
        EXPECT_EQ(p.keys(1), std::vector<unsigned long>{letterA});
    };
    // The popup's keys reach the assistive technologies first: one that
    // consumes Escape and Return keeps the popup from closing and copying.
    auto popupKeysHeardFirst = [](unsigned long) {
        if (!technology) return;
        ListeningTechnology consuming({"--keys", QString::number(escape) + "," + QString::number(returnKey)});
        ASSERT_TRUE(consuming.listening());
        PopupOverOther p;
        ASSERT_TRUE(p.shows());
        for (unsigned long key : {escape, returnKey}) {
            testsupport::tapKey(key);
            EXPECT_TRUE(consuming.heard(key));
        }
        testsupport::settle(300);
        EXPECT_TRUE(p.popup.panel()->isVisible()) << "a consumed key closed the popup";
        EXPECT_EQ(p.pasteboard.changeCount(), 0u) << "a consumed Return copied";
        p.popup.hide();
    };
    // With an assistive technology that answers late, a key pressed just
    // after the Return that opens a capture sheet, while the sheet is not
    // there yet, is the sheet's.
    auto capturedThoughTheSheetCameLate = [](unsigned long key) {
        if (!technology) return;
        ListeningTechnology slow({"--keys", "0", "--slow", "80"});
        ASSERT_TRUE(slow.listening());
        PaneWindow w(SettingsPane::hotkeys);
        auto& pane = w.pane<velto::HotkeysPane>();
        auto* opener = pane.findChild<QWidget*>("customTile");
        ASSERT_NE(opener, nullptr);
        opener->setFocus(Qt::TabFocusReason);
        testsupport::playKeys({{key, true, 0}, {f5, true, 50}, {key, false, 30}, {f5, false, 30}});
        EXPECT_TRUE(eventually([&] { return pane.model().current(Target::ptt).keycode == 96; }, 10000)) << "F5 was not captured";
        EXPECT_TRUE(eventually([&] { return !pane.model().captureTarget(); }));
    };
    return {
        {"vocabulary: a row's delete", space, deletesOne},
        {"history: Clear all", returnKey, alertStaysOpen},
        {"onboarding: the main button", space, onboardingOneStep},
        {"hotkeys: push-to-talk's Custom", returnKey, sheetWaits(Target::ptt, nullptr, "customTile")},
        {"hotkeys: Toggle dictation's Change", space, sheetWaits(Target::toggle, "actionRow toggle", "changeButton")},
        {"transcript popup over another application", returnKey, popupHandsOnNothing},
        {"transcript popup over another application", escape, popupHandsOnNothing},
        {"onboarding: the last step's button over another application", returnKey, onboardingFinishes},
        {"onboarding: the last step's button over another application", space, onboardingFinishes},
        {"menu bar popover over another application", escape, popoverHandsOnNothing},
        {"quitting by a key", returnKey, quitWaitsForTheKey},
        {"quitting with a key held in another application", letterB, quitTakesNoKey},
        {"quitting by the mouse while the key that closed the popup is down", returnKey, quitByTheMouseWaitsForNoKey},
        {"transcript popup closed by a tap, a key held in another application", escape, closedWithAKeyHeldElsewhere},
        {"transcript popup closed by a click, a key held in another application", 0, closedWithAKeyHeldElsewhere},
        {"transcript popup: rollover typing after a Return tap, h after Return's release", returnKey, rolloverArrivesWhole},
        {"transcript popup: rollover typing after a Return tap, h before Return's release", letterH, rolloverArrivesWhole},
        {"transcript popup: Return held, a modifier and a key pressed meanwhile", returnKey, heldReturnKeepsOnlyItself},
        {"transcript popup over another application, our cancel hotkey on the key", escape, heldPastOurHotkey},
        {"hotkeys: a sheet hears keys after the assistive technologies", f7, sheetHearsAfterTechnologies},
        {"quitting by a key held on the popover's Quit", returnKey, quitFromThePopoverWaitsForTheKey},
        {"transcript popup: Escape held after a program connects to the accessibility bus", escape, escapeAfterANewcomer},
        {"transcript popup closed by its close button after a second application was clicked", 0, backToTheSecond(clicks("closeButton"))},
        {"transcript popup closed by Copy after a second application was clicked", 0, backToTheSecond(clicks("copyButton"))},
        {"transcript popup clicked and closed by Escape after a second application was clicked", 0, backToTheSecond(clickThenEscape)},
        {"transcript popup: Space held on Copy, which clicks on a repeat", space, leftOnARepeat},
        {"transcript popup: Return held, our hotkey pressed meanwhile", f8, shortcutActsDuringTheHold},
        {"transcript popup: Return held, another client's shortcut pressed meanwhile", f9, shortcutActsDuringTheHold},
        {"transcript popup: a technology consuming Escape and Return", 0, popupKeysHeardFirst},
        {"hotkeys: a key pressed just after the Return that opens a sheet, the technologies slow", returnKey, capturedThoughTheSheetCameLate},
    };
}

}  // namespace

// Space, Return and Enter held on the real server with its key repeat on act
// once per press, whether an assistive technology listens (the accessibility
// bridge then hands the application copies of the key events, without the
// server's times) or not; a key held into a capture sheet is not captured,
// and a key that closes a window stops there.
TEST(HeldKeysX11, ActOncePerPressWhetherOrNotAnAssistiveTechnologyListens) {
    testsupport::WindowManager manager;
    ASSERT_TRUE(manager.running());
    testsupport::setKeyRepeat(660, 25);
    KeyEventOrigin origin;
    for (const bool listening : {false, true}) {
        SCOPED_TRACE(listening ? "an assistive technology listening" : "nothing listening");
        std::optional<ListeningTechnology> listener;
        if (listening) {
            listener.emplace();
            ASSERT_TRUE(listener->listening());
        }
        technology = listener ? &*listener : nullptr;
        ASSERT_TRUE(keysArrive(origin, listening)) << "the keys " << (listening ? "go" : "do not go") << " through the bridge";
        for (const HeldRow& row : heldRows()) {
            SCOPED_TRACE(row.name + " " + std::to_string(row.key));
            row.run(row.key);
        }
    }
}
