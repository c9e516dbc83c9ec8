#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QMessageBox>
#include <QProcess>
#include <QWindow>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/desktop/QtTimerScheduler.h"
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
constexpr unsigned long space = 0x20, returnKey = 0xff0d, escape = 0xff1b, f5 = 0xffc2, shiftLeft = 0xffe1, letterA = 0x61;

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

// An assistive technology listening to the accessibility bus while it lives.
class ListeningTechnology {
public:
    ListeningTechnology() {
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process_.start(ATSPI_LISTENER, {});
        listening_ = process_.waitForStarted(5000) && eventually([this] { return says("listening"); }, 10000);
    }
    ~ListeningTechnology() {
        process_.terminate();
        if (!process_.waitForFinished(5000)) process_.kill();
        process_.waitForFinished(5000);
    }
    bool listening() const { return listening_; }

private:
    bool says(const char* text) {
        output_ += process_.readAllStandardOutput();
        return output_.contains(text);
    }

    QProcess process_;
    bool listening_ = false;
    QByteArray output_;
};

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

// The key held on a window of ours over another application's window, which
// had the keyboard before: the key closes our window, the keyboard goes back,
// and nothing of the key reaches the other application; keys typed after it do.
void expectHandsOnNothing(testsupport::OtherApplication& other, unsigned long key, QWidget& window) {
    other.presses();
    testsupport::holdKeyDown(key, held);
    EXPECT_FALSE(window.isVisible());
    EXPECT_TRUE(eventually([&] { return other.focused(); })) << "the keyboard went back";
    EXPECT_EQ(other.presses(), 0) << "the held key went on into the other application";
    testsupport::tapKey(letterA);
    int got = 0;
    EXPECT_TRUE(eventually([&] {
        got += other.presses();
        return got == 1;
    })) << "the keyboard is the other application's again";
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
        testsupport::OtherApplication other;
        ASSERT_TRUE(other.focus());
        testsupport::MenuBarFixture f;
        velto::QtScreens screens;
        f.screenSource = &screens;
        auto controller = f.controllerWith(nullptr);
        auto& popover = controller->popover();
        popover.open(std::nullopt);
        ASSERT_TRUE(eventually([&] { return popover.windowHandle() && popover.windowHandle()->isExposed(); }));
        expectHandsOnNothing(other, key, popover);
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
        std::optional<ListeningTechnology> technology;
        if (listening) {
            technology.emplace();
            ASSERT_TRUE(technology->listening());
        }
        ASSERT_TRUE(keysArrive(origin, listening)) << "the keys " << (listening ? "go" : "do not go") << " through the bridge";
        for (const HeldRow& row : heldRows()) {
            SCOPED_TRACE(row.name + " " + std::to_string(row.key));
            row.run(row.key);
        }
    }
}
