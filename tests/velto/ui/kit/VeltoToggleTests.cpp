#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>

#include "support/desktop/ManualTimerScheduler.h"
#include "support/qt/UiHarness.h"
#include "velto/core/kit/VeltoToggleLayout.h"
#include "velto/ui/kit/VeltoToggle.h"

using namespace std::chrono_literals;
using testsupport::ManualTimerScheduler;
using velto::VeltoStyle;
using velto::VeltoToggle;
using velto::VeltoToggleLayout;

namespace {

struct Fixture {
    ManualTimerScheduler timers;
    velto::Animator animator{timers, timers.monotonicClock()};
    VeltoToggle toggle{animator};
    QSignalSpy clicks{&toggle, &QAbstractButton::clicked};

    Fixture() {
        toggle.resize(toggle.sizeHint());
        toggle.show();
    }
};

}  // namespace

TEST(VeltoToggle, ClickFlipsTheValueAndSlidesTheKnob) {
    Fixture f;
    EXPECT_EQ(f.toggle.sizeHint(), QSize(32, 18));
    QTest::mouseClick(&f.toggle, Qt::LeftButton, {}, QPoint(3, 9));
    EXPECT_TRUE(f.toggle.isChecked());
    ASSERT_EQ(f.clicks.count(), 1);
    EXPECT_EQ(f.clicks.at(0).at(0).toBool(), true);

    f.timers.advance(64ms);
    EXPECT_GT(f.toggle.knobPosition(), 0.5) << "ease-out";
    EXPECT_LT(f.toggle.knobPosition(), 1);
    f.timers.advance(100ms);
    EXPECT_EQ(f.toggle.knobPosition(), 1);
    EXPECT_EQ(f.timers.pendingCount(), 0u);

    // On: the knob rests 2 points from the trailing end; the track shows the gradient.
    QImage image = testsupport::render(f.toggle);
    const double knobCentre = VeltoToggleLayout::knobX(1) + VeltoToggleLayout::knobDiameter / 2;
    EXPECT_EQ(knobCentre, 23);
    EXPECT_TRUE(testsupport::looksLike(image, {knobCentre, 9}, VeltoToggleLayout::knob));
    EXPECT_TRUE(testsupport::looksLike(image, {6, 9}, VeltoStyle::sonic.colorAt({0, 0, 32, 18}, {6, 9}), 3));
}

TEST(VeltoToggle, OffLooksAndTwoQuickClicksReturnToTheStart) {
    Fixture f;
    QImage off = testsupport::render(f.toggle);
    EXPECT_TRUE(testsupport::looksLike(off, {9, 9}, VeltoToggleLayout::knob));
    EXPECT_TRUE(testsupport::looksLike(off, {26, 9}, VeltoToggleLayout::offTrack));

    QTest::mouseClick(&f.toggle, Qt::LeftButton);
    f.timers.advance(48ms);
    QTest::mouseClick(&f.toggle, Qt::LeftButton);
    f.timers.advance(300ms);
    EXPECT_FALSE(f.toggle.isChecked());
    EXPECT_EQ(f.toggle.knobPosition(), 0);
    EXPECT_EQ(f.clicks.count(), 2);
}

TEST(VeltoToggle, OwnerChangesMoveTheKnobTooButAreNoClicks) {
    Fixture f;
    f.toggle.setChecked(true);
    EXPECT_EQ(f.toggle.knobPosition(), 0);
    f.timers.advance(VeltoToggleLayout::motion.duration + 16ms);
    EXPECT_EQ(f.toggle.knobPosition(), 1);
    EXPECT_EQ(f.clicks.count(), 0);

    // Before it is shown a toggle simply takes the value.
    VeltoToggle hidden(f.animator);
    hidden.setChecked(true);
    EXPECT_EQ(hidden.knobPosition(), 1);
    EXPECT_EQ(f.timers.pendingCount(), 0u);
}
