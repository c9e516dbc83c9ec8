#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

#include "support/desktop/FakePasteboard.h"
#include "velto/ui/TranscriptPopup.h"
#include "velto/ui/TranscriptView.h"

using testsupport::FakePasteboard;
using velto::TranscriptPopup;

namespace {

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
    FakePasteboard pasteboard;
    pasteboard.copyFromElsewhere("earlier");
    TranscriptPopup popup(pasteboard);
    popup.show("");
    EXPECT_EQ(popup.hostingView()->shownText(), "(no speech detected)");
    popup.hostingView()->copy();
    EXPECT_EQ(pasteboard.contents(), (std::vector<platform::desktop::PasteboardItem>{{{{FakePasteboard::stringType, ""}}}}));
    EXPECT_FALSE(popup.hasEscapeMonitor()) << "copying closes the popup";
}

TEST(TranscriptPopup, ShowingAgainReusesThePanelAndOneMonitor) {
    FakePasteboard pasteboard;
    TranscriptPopup popup(pasteboard);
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

TEST(TranscriptPopup, LongTextGrowsTallerNotWider) {
    FakePasteboard pasteboard;
    TranscriptPopup popup(pasteboard);
    popup.show("short");
    QSize small = popup.panel()->size();
    std::string longText;
    for (int i = 0; i < 300; ++i) longText += "word ";
    popup.show(longText);
    QSize large = popup.panel()->size();
    EXPECT_EQ(small.width(), 480);
    EXPECT_EQ(large.width(), 480);
    EXPECT_GT(large.height(), small.height());
}

TEST(TranscriptPopup, EscapeClosesItAndReachesNoOtherWindow) {
    FakePasteboard pasteboard;
    TranscriptPopup popup(pasteboard);
    KeyTarget other;
    popup.show("text");
    press(&other, Qt::Key_A);
    press(&other, Qt::Key_Escape);
    EXPECT_EQ(other.keys, std::vector<int>{Qt::Key_A});
    EXPECT_FALSE(popup.hasEscapeMonitor());
    press(&other, Qt::Key_Escape);
    EXPECT_EQ(other.keys, (std::vector<int>{Qt::Key_A, Qt::Key_Escape})) << "once hidden, Escape passes again";
}
