#include <gtest/gtest.h>

#include "IndicatorFixture.h"
#include "support/qt/UiHarness.h"
#include "velto/core/indicators/OrbLayout.h"
#include "velto/ui/indicators/OrbView.h"
#include "velto/ui/indicators/OverlayOrb.h"
#include "velto/ui/indicators/OverlayPanel.h"

using namespace std::chrono_literals;
using velto::OrbLayout;
using velto::OrbState;
using velto::OverlayOrb;
using velto::OverlayPhase;

TEST(OrbLayout, LevelScaleForBarsAndHalo) {
    struct Case {
        float input;
        double bar, haloScale, haloOpacity;
    };
    const Case cases[] = {{0, 4, 1, 0.18}, {0.1f, 5.4, 1.0525, 0.24}, {2.0f / 3, 36, 1.35, 0.58}, {1, 36, 1.35, 0.58}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        const float level = OrbLayout::scaledLevel(c.input);
        EXPECT_NEAR(OrbLayout::barHeight(level), c.bar, 1e-5);
        EXPECT_NEAR(OrbLayout::haloScale(level), c.haloScale, 1e-6);
        EXPECT_NEAR(OrbLayout::haloOpacity(OverlayPhase::recording, level), c.haloOpacity, 1e-6);
        EXPECT_EQ(OrbLayout::haloOpacity(OverlayPhase::transcribing, level), 0.1);
    }
    EXPECT_EQ(OrbLayout::barRect(0, 36), (velto::Rect{97 - 13.5, 97 - 18, 3, 36})) << "five bars centred in the 194-point view";
    EXPECT_EQ(OrbLayout::barRect(4, 4).maxX(), 97 + 13.5);
}

TEST(OverlayOrb, OperationsInEveryPhase) {
    testsupport::IndicatorFixture f;
    OverlayOrb orb(f.context);
    orb.update(0.5f);
    EXPECT_FLOAT_EQ(orb.state().level(), 0.75f) << "levels enter while hidden";
    EXPECT_FLOAT_EQ(orb.state().levels().back(), 0.75f);

    orb.showRecording();
    EXPECT_EQ(orb.state().phase(), OverlayPhase::recording);
    EXPECT_EQ(orb.state().level(), 0);
    EXPECT_EQ(orb.state().levels(), OrbState::initialLevels());
    orb.update(0.2f);
    orb.update(1);
    EXPECT_EQ(orb.state().level(), 1);
    EXPECT_EQ(orb.state().levels(), (OrbState::Levels{0.1f, 0.1f, 0.1f, 0.3f, 1}));

    orb.updatePartial("words");
    orb.adoptSessionStart(f.now() - 5s);
    orb.showTranscribing();
    EXPECT_EQ(orb.state().level(), 0);
    EXPECT_EQ(orb.state().levels(), (OrbState::Levels{0.1f, 0.1f, 0.1f, 0.3f, 1})) << "history kept";
    auto& view = *static_cast<velto::OrbView*>(orb.panel()->view());
    EXPECT_TRUE(view.isSpinning());

    orb.hide();
    EXPECT_FALSE(view.isSpinning());
    f.timers.advance(200ms);
    EXPECT_FALSE(orb.panel()->isVisible());
    EXPECT_EQ(f.timers.pendingCount(), 0u);
}

TEST(OverlayOrb, ShowsInTheTopRightCornerOfThePointersScreen) {
    testsupport::IndicatorFixture f;
    OverlayOrb orb(f.context);
    f.screens.pointer = {100, 100};
    orb.showRecording();
    EXPECT_EQ(orb.panel()->size(), (velto::Size{194, 194})) << "the view's ideal size, with room for the halo";
    // The padded frame 24 in from the edges puts the halo's room past the
    // screen's inset, where the clamp stops it.
    EXPECT_EQ(orb.panel()->frame().maxX(), 1440 - 8);
    EXPECT_EQ(orb.panel()->frame().maxY(), 875 - 8) << "below the panel bar";

    orb.hide();
    f.screens.pointer = {2000, 0};
    orb.showRecording();
    EXPECT_EQ(orb.panel()->frame().maxX(), 3360 - 8);
    EXPECT_EQ(orb.panel()->frame().maxY(), 900 - 8);

    // Beyond every screen and no main screen: it stays where it was.
    orb.hide();
    f.screens.pointer = {-500, -500};
    f.screens.mainIndex.reset();
    orb.showRecording();
    EXPECT_EQ(orb.panel()->frame().maxX(), 3360 - 8);
}

TEST(OrbView, PaintsSphereBarsAndSpinnerByPhase) {
    testsupport::IndicatorFixture f;
    OrbState state;
    velto::OrbView view(state, f.context.animator);
    view.resize(view.sizeHint());
    state.setLevels({1, 1, 1, 1, 1});
    auto sphereAt = [&](QPointF at) { return OrbLayout::sonic.colorAt({54, 54, 86, 86}, {at.x(), at.y()}); };
    const QPointF barPoint(97 - 13.5 + 1.5, 97 + 10), beside(74, 97), centre(97, 97);
    for (auto phase : {OverlayPhase::recording, OverlayPhase::transcribing, OverlayPhase::hidden}) {
        SCOPED_TRACE(int(phase));
        state.setPhase(phase);
        const QImage image = testsupport::render(view);
        EXPECT_TRUE(testsupport::looksLike(image, beside, sphereAt(beside), 3));
        if (phase == OverlayPhase::recording) {
            EXPECT_TRUE(testsupport::looksLike(image, barPoint, velto::over(OrbLayout::barFill, sphereAt(barPoint)), 3));
        } else {
            EXPECT_TRUE(testsupport::looksLike(image, barPoint, sphereAt(barPoint), 3));
        }
        if (phase == OverlayPhase::transcribing) {
            EXPECT_TRUE(testsupport::looksLike(image, centre, sphereAt(centre), 3)) << "the spinner's hollow middle";
        }
    }

    // The halo swells with the level: in a corner, 82 points from the centre,
    // it lies past the quiet ring (59 to 65 points) and on the loudest one,
    // which still ends inside the view.
    state.setPhase(OverlayPhase::recording);
    const QPointF haloPoint(39, 39);
    const int quiet = testsupport::probe(testsupport::render(view), haloPoint).red();
    state.setLevel(1);
    const QImage loud = testsupport::render(view);
    EXPECT_GT(testsupport::probe(loud, haloPoint).red(), quiet + 40);
    for (QPointF edge : {QPointF(97, 0.5), QPointF(0.5, 97), QPointF(193.5, 97), QPointF(97, 193.5)})
        EXPECT_TRUE(testsupport::looksLike(loud, edge, velto::VeltoStyle::bg0)) << "nothing at the edge at " << edge.x() << "," << edge.y();
}
