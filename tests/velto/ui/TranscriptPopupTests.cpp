#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

#include "support/desktop/FakePasteboard.h"
#include "support/desktop/ManualTimerScheduler.h"
#include "support/qt/UiHarness.h"
#include "support/velto/FakeScreens.h"
#include "velto/core/TranscriptPopupLayout.h"
#include "velto/core/kit/Animator.h"
#include "velto/ui/TranscriptPopup.h"
#include "velto/ui/TranscriptView.h"
#include "velto/ui/kit/Paint.h"
#include "velto/ui/kit/TextView.h"

using testsupport::FakePasteboard;
using testsupport::FakeScreens;
using testsupport::ManualTimerScheduler;
using velto::TranscriptPopup;

namespace {

using namespace std::chrono_literals;

struct Fixture {
    FakePasteboard pasteboard;
    ManualTimerScheduler timers;
    velto::Animator animator{timers, timers.monotonicClock()};
    FakeScreens screens = FakeScreens::standard();
    bool compositing = true;
    TranscriptPopup popup{pasteboard, animator, screens, [this] { return compositing; }};
};

// A widget of the application that notes the keys it receives.
class KeyTarget : public QWidget {
public:
    std::vector<int> keys;

protected:
    void keyPressEvent(QKeyEvent* event) override { keys.push_back(event->key()); }
};

void press(QWidget* target, int key) {
    QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(target, &event);
}

}  // namespace

TEST(TranscriptPopup, EmptyTextShowsNoSpeechButCopiesTheEmptyString) {
    Fixture f;
    auto& pasteboard = f.pasteboard;
    auto& popup = f.popup;
    pasteboard.copyFromElsewhere("earlier");
    popup.show("");
    EXPECT_EQ(popup.hostingView()->shownText(), "(no speech detected)");
    popup.hostingView()->copy();
    EXPECT_EQ(pasteboard.contents(), (std::vector<platform::desktop::PasteboardItem>{{{{FakePasteboard::stringType, ""}}}}));
    EXPECT_FALSE(popup.hasEscapeMonitor()) << "copying closes the popup";
}

TEST(TranscriptPopup, ShowingAgainReusesThePanelAndOneMonitor) {
    Fixture f;
    auto& popup = f.popup;
    popup.hide();
    EXPECT_EQ(popup.panel(), nullptr) << "hiding with nothing shown makes nothing";

    popup.show("first");
    QWidget* panel = popup.panel();
    popup.show("second");
    EXPECT_EQ(popup.panel(), panel);
    EXPECT_EQ(popup.hostingView()->text(), "second");
    EXPECT_TRUE(popup.hasEscapeMonitor());
    EXPECT_TRUE(panel->isVisible());
}

TEST(TranscriptPopup, LongTextGrowsTallerNotWiderAndScrollsOnceItReachesTheBottomOfTheScreen) {
    Fixture f;
    auto& popup = f.popup;
    popup.show("short");
    QSize small = popup.panel()->size();
    std::string longText;
    for (int i = 0; i < 100; ++i) longText += "word ";
    popup.show(longText);
    QSize large = popup.panel()->size();
    EXPECT_EQ(small.width(), 480);
    EXPECT_EQ(large.width(), 480);
    EXPECT_GT(large.height(), small.height());
    testsupport::layOut(*popup.panel());
    EXPECT_FALSE(popup.hostingView()->transcript().scrolls());

    // 200 KB: from 28 % below the top of the visible frame (25 points of
    // panel, then 875) down to its bottom, the rest scrolling in the card.
    std::string huge;
    while (huge.size() < 200'000) huge += "the quarterly numbers look better than expected. ";
    popup.show(huge);
    QWidget* panel = popup.panel();
    EXPECT_EQ(panel->width(), 480);
    EXPECT_EQ(panel->height(), 630);
    EXPECT_EQ(panel->pos(), QPoint(480, 270));
    velto::kit::TextView& transcript = popup.hostingView()->transcript();
    testsupport::layOut(*panel);
    EXPECT_TRUE(transcript.scrolls());
    EXPECT_EQ(popup.hostingView()->text(), huge);
    EXPECT_EQ(transcript.text().toStdString(), huge);
    EXPECT_GT(transcript.height(), 400) << "the transcript has what the header and footer leave";
}

TEST(TranscriptPopup, EscapeClosesItAndReachesNoOtherWindow) {
    Fixture f;
    auto& popup = f.popup;
    KeyTarget other;
    popup.show("text");
    press(&other, Qt::Key_A);
    press(&other, Qt::Key_Escape);
    EXPECT_EQ(other.keys, std::vector<int>{Qt::Key_A});
    EXPECT_FALSE(popup.hasEscapeMonitor());
    press(&other, Qt::Key_Escape);
    EXPECT_EQ(other.keys, (std::vector<int>{Qt::Key_A, Qt::Key_Escape})) << "once hidden, Escape passes again";
}

TEST(TranscriptPopup, ReturnInItCopiesAndElsewherePasses) {
    Fixture f;
    auto& popup = f.popup;
    KeyTarget other;
    popup.show("text");
    press(&other, Qt::Key_Return);
    EXPECT_EQ(other.keys, std::vector<int>{Qt::Key_Return});
    EXPECT_EQ(f.pasteboard.changeCount(), 0u);
    press(popup.hostingView(), Qt::Key_Return);
    EXPECT_EQ(f.pasteboard.changeCount(), 2u) << "copied: cleared, then set";
    EXPECT_FALSE(popup.hasEscapeMonitor());
}

// However the user left the focus last time, a showing starts on the transcript.
TEST(TranscriptPopup, EachShowingStartsOnTheTranscript) {
    Fixture f;
    auto& popup = f.popup;
    popup.show("first");
    popup.panel()->findChild<QWidget*>("copyButton")->setFocus(Qt::TabFocusReason);
    popup.hide();
    popup.show("second");
    EXPECT_EQ(popup.panel()->focusWidget(), popup.panel()->findChild<QWidget*>("transcriptText"));
}

TEST(TranscriptPopup, FadesInAndOutOnTheSchedulerAndStaysCentredBelowTheTop) {
    Fixture f;
    f.popup.show("text");
    QWidget* panel = f.popup.panel();
    EXPECT_EQ(panel->windowOpacity(), 0);
    f.timers.advance(90ms);
    EXPECT_GT(panel->windowOpacity(), 0.5) << "ease-out: well past half way at half the time";
    EXPECT_LT(panel->windowOpacity(), 1);
    f.timers.advance(110ms);
    EXPECT_EQ(panel->windowOpacity(), 1);
    EXPECT_FALSE(f.popup.isFading());

    // Main screen: 1440 x 900 with 25 points of panel on top, so the card's
    // top is 25 + 28 % of 875 from the top, centred.
    EXPECT_EQ(panel->pos(), QPoint(480, 270));

    f.popup.hide();
    f.timers.advance(119ms);
    EXPECT_TRUE(panel->isVisible());
    f.timers.advance(20ms);
    EXPECT_FALSE(panel->isVisible());
    EXPECT_EQ(f.timers.pendingCount(), 0u);
}

TEST(TranscriptPopup, ShowDuringTheFadeOutKeepsThePanel) {
    Fixture f;
    f.popup.show("first");
    f.timers.advance(200ms);
    f.popup.hide();
    f.timers.advance(60ms);
    f.popup.show("second");
    f.timers.advance(500ms);
    EXPECT_TRUE(f.popup.panel()->isVisible());
    EXPECT_EQ(f.popup.panel()->windowOpacity(), 1);
}

TEST(TranscriptPopup, WithoutACompositorThePanelIsCutToTheCard) {
    Fixture f;
    f.compositing = false;
    f.popup.show("text");
    const QWidget* panel = f.popup.panel();
    using L = velto::TranscriptPopupLayout;
    const QRegion mask = panel->mask();
    const int margin = int(L::outerPadding);
    EXPECT_TRUE(mask.contains(panel->rect().center()));
    EXPECT_TRUE(mask.contains(QPoint(margin + 1, panel->height() / 2)));
    EXPECT_FALSE(mask.contains(QPoint(margin + 1, margin + 1))) << "the rounded corner is cut";
    EXPECT_FALSE(mask.contains(QPoint(margin - 2, panel->height() / 2))) << "the shadow's margin is cut";

    // A compositor that came since blends the margin and the shadow again.
    f.compositing = true;
    f.popup.show("text");
    EXPECT_TRUE(panel->mask().isEmpty());
}

TEST(TranscriptPopup, CardIsPaintedWithItsColoursAndShadow) {
    velto::TranscriptView view;
    view.setContent("hello", {}, {});
    view.resize(view.sizeHint());
    QImage image = testsupport::render(view);
    using L = velto::TranscriptPopupLayout;
    EXPECT_TRUE(testsupport::looksLike(image, {L::outerPadding + 4, 60}, L::cardFill));
    const QColor below = testsupport::probe(image, {view.width() / 2.0, view.height() - 3.0});
    EXPECT_LT(below.lightness(), velto::kit::color(velto::VeltoStyle::bg0).lightness()) << "the shadow falls below the card";
}
