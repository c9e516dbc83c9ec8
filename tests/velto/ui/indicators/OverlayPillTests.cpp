#include <gtest/gtest.h>

#include "IndicatorFixture.h"
#include "velto/core/indicators/PillLayout.h"
#include "velto/ui/indicators/OverlayPanel.h"
#include "velto/ui/indicators/OverlayPill.h"
#include "velto/ui/indicators/PillView.h"

using namespace std::chrono_literals;
using velto::OverlayPhase;
using velto::OverlayPill;
using velto::PillLayout;
using velto::PillState;

namespace {

struct PillFixture : testsupport::IndicatorFixture {
    OverlayPill pill{context};
    velto::PillView& view() const { return *static_cast<velto::PillView*>(pill.panel()->view()); }
};

}  // namespace

TEST(OverlayPill, RecordingCountsTheElapsedTimeUntilTranscribing) {
    PillFixture f;
    f.pill.update(0.5f);
    f.pill.updatePartial("earlier");
    f.pill.showRecording();
    EXPECT_EQ(f.pill.state().phase(), OverlayPhase::recording);
    EXPECT_EQ(f.pill.state().levels(), PillState::initialLevels());
    EXPECT_EQ(f.pill.state().partialText(), "") << "a show starts without the last partial";
    EXPECT_EQ(f.view().label(), "0:00");
    ASSERT_TRUE(f.pill.panel());
    EXPECT_TRUE(f.pill.panel()->isVisible());

    f.timers.advance(250ms);
    EXPECT_EQ(f.pill.state().duration(), 0.25);
    f.timers.advance(65750ms);
    EXPECT_EQ(f.pill.state().duration(), 66);
    EXPECT_EQ(f.view().label(), "1:06");

    f.pill.updatePartial("hello there");
    EXPECT_EQ(f.view().label(), "hello there");
    f.pill.updatePartial("");
    EXPECT_EQ(f.view().label(), "1:06") << "an empty partial brings the time back";

    f.pill.showTranscribing();
    EXPECT_FALSE(f.pill.isCounting());
    f.pill.updatePartial("later words");
    f.timers.advance(1s);
    EXPECT_EQ(f.pill.state().duration(), 66) << "frozen at the last tick";
    EXPECT_EQ(f.pill.state().partialText(), "later words");
    EXPECT_EQ(f.view().label(), "Transcribing\u2026");
}

TEST(OverlayPill, HidingStopsEverythingAndKeepsLevelsAndText) {
    PillFixture f;
    f.pill.hide();
    EXPECT_FALSE(f.pill.panel()) << "hiding before any show makes no panel";

    f.pill.showRecording();
    f.pill.updatePartial("words");
    f.timers.advance(300ms);
    f.pill.hide();
    EXPECT_EQ(f.pill.state().phase(), OverlayPhase::hidden);
    EXPECT_FALSE(f.pill.isCounting());
    EXPECT_EQ(f.view().label(), "");
    f.pill.update(0.5f);
    f.timers.advance(200ms);
    EXPECT_FALSE(f.pill.panel()->isVisible());
    EXPECT_EQ(f.timers.pendingCount(), 0u) << "nothing runs while hidden";
    EXPECT_FLOAT_EQ(f.pill.state().levels().back(), 0.8f) << "levels flow in while hidden";
    EXPECT_EQ(f.pill.state().partialText(), "words");

    velto::OverlayPanel* panel = f.pill.panel();
    f.pill.showRecording();
    EXPECT_EQ(f.pill.panel(), panel) << "one panel, reused";
    EXPECT_EQ(f.pill.state().levels(), PillState::initialLevels());
}

TEST(OverlayPill, AdoptedStartContinuesTheCount) {
    PillFixture f;
    f.pill.adoptSessionStart(f.now() - 5s);
    EXPECT_EQ(f.pill.state().duration(), 0) << "a hidden pill adopts nothing";
    EXPECT_FALSE(f.pill.isCounting());

    f.pill.showRecording();
    f.pill.adoptSessionStart(f.now() - 5s);
    EXPECT_EQ(f.pill.state().duration(), 5);
    EXPECT_EQ(f.view().label(), "0:05");
    f.timers.advance(250ms);
    EXPECT_EQ(f.pill.state().duration(), 5.25);
}

TEST(OverlayPill, ShowsBesideThePointerInsideItsScreen) {
    PillFixture f;
    f.screens.pointer = {500, 400};
    f.pill.showRecording();
    const velto::Size size = f.pill.panel()->size();
    EXPECT_EQ(size.width, f.view().sizeHint().width()) << "the panel takes the view's ideal size";
    EXPECT_EQ(f.pill.panel()->frame().x, 518);
    EXPECT_EQ(f.pill.panel()->frame().maxY(), 386) << "top-left corner 18 right of and 14 below the pointer";

    // Near the bottom-right corner of the side screen, and the pill widens there.
    f.pill.hide();
    f.timers.advance(200ms);
    f.screens.pointer = {3350, -170};
    f.pill.showRecording();
    EXPECT_EQ(f.pill.panel()->frame().maxX(), 3360 - 8);
    EXPECT_EQ(f.pill.panel()->frame().y, -180 + 8);
    f.pill.updatePartial("a partial text long enough to widen the pill a lot");
    testsupport::IndicatorFixture::deliverLayoutRequests();
    EXPECT_GT(f.pill.panel()->size().width, size.width + 100);
    EXPECT_EQ(f.pill.panel()->frame().maxX(), 3360 - 8) << "clamped again";
}

TEST(OverlayPill, AReleasedPillIsNeverTouchedByItsTicksOrFade) {
    PillFixture f;
    auto pill = std::make_unique<OverlayPill>(f.context);
    pill->showRecording();
    f.timers.advance(100ms);
    pill->hide();
    pill.reset();
    f.timers.advance(1s);
    EXPECT_EQ(f.timers.pendingCount(), 0u);

    pill = std::make_unique<OverlayPill>(f.context);
    pill->showRecording();
    pill.reset();
    f.timers.advance(1s);
    EXPECT_EQ(f.timers.pendingCount(), 0u);
}
