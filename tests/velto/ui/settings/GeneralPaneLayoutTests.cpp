#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "velto/core/settings/ApplicationVersion.h"
#include "velto/core/settings/general/ConcentricSineRing.h"
#include "velto/core/settings/general/GeneralPaneLayout.h"
#include "velto/core/settings/general/IndicatorCardLayout.h"
#include "velto/core/settings/general/OverlayVariantTexts.h"

using velto::EnginePreference;
using velto::IndicatorCardLayout;
using velto::OverlayVariant;

TEST(GeneralPaneLayout, VersionStringWithAndWithoutItsParts) {
    using velto::GeneralPaneLayout;
    EXPECT_EQ(GeneralPaneLayout::versionString("1.4", "27", "Version 14.5 (Build 23F79)"),
              "Ravik 1.4 \u00B7 build 27 \u00B7 Version 14.5 (Build 23F79)");
    EXPECT_EQ(GeneralPaneLayout::versionString(std::nullopt, std::nullopt, "Debian GNU/Linux 12 (bookworm)"),
              "Ravik 0.0.0 \u00B7 build 0 \u00B7 Debian GNU/Linux 12 (bookworm)");
    EXPECT_EQ(GeneralPaneLayout::versionString("0.1.0", std::nullopt, ""), "Ravik 0.1.0 \u00B7 build 0 \u00B7 ");
    if (auto build = velto::applicationBuildNumber()) {
        EXPECT_FALSE(build->empty());
        EXPECT_EQ(build->find_first_not_of("0123456789"), std::string::npos) << *build;
    }
}

TEST(OverlayVariantTexts, TitleAndDescriptionPerVariant) {
    struct Case {
        OverlayVariant variant;
        const char* title;
        const char* description;
    } cases[] = {
        {OverlayVariant::pill, "Pill", "Capsule near the cursor with a coral pulse, RMS waveform, and live partial transcript."},
        {OverlayVariant::orb, "Orb", "Floating gradient sphere with a halo that breathes with your voice. Sits at the top-right."},
        {OverlayVariant::transcriptBar, "Transcript bar", nullptr},
        {OverlayVariant::menuBarSwap, "Menu-bar swap", "No floating panel. The tray icon itself reacts to recording state and level."},
        {OverlayVariant::statusHud, "Status HUD", "Slim HUD across the top with time, engine, duration, and a level meter."},
        {OverlayVariant::inlineGhost, "Inline ghost",
         "Faded preview text near the focused text field - uses the accessibility caret position when available."},
        {OverlayVariant::floatingPill, "Floating pill",
         "Slim bottom-center pill with a live sine waveform, duration counter, and partial preview."},
        {OverlayVariant::sonicOrb, "Sonic orb", "Small bottom-right circle with concentric soundwave rings that breathe with your voice."},
        {OverlayVariant::cornerHud, "Corner HUD", "Compact top-right panel - dictation label, pulsing dot, timer, and speech preview."},
    };
    ASSERT_EQ(std::size(cases), velto::allOverlayVariants.size());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        EXPECT_EQ(velto::variantTitle(c.variant), c.title);
        const std::string_view description = velto::variantDescription(c.variant);
        if (c.description) {
            EXPECT_EQ(description, c.description);
        } else {  // a remark of our own on the bar's style follows
            const std::string_view start = "Wide bar near the bottom of the screen - large live transcript, ";
            EXPECT_TRUE(description.starts_with(start)) << description;
            EXPECT_GT(description.size(), start.size() + 1);
            EXPECT_TRUE(description.ends_with(".")) << description;
        }
        EXPECT_EQ(IndicatorCardLayout::variantSubtitle(c.variant),
                  "Choose how Ravik shows that it's listening: " + std::string(description));
    }
}

TEST(IndicatorCardLayout, StreamingFollowsTheEngineInUseAndTheSidecar) {
    const std::string start = "Stream live words into the overlay as they're recognized. ";
    struct Case {
        EnginePreference live;
        bool onDisk;
        bool available;
        std::string description;
    } cases[] = {
        {EnginePreference::appleSpeech, false, true, start + "The on-device recognizer streams partials directly."},
        {EnginePreference::appleSpeech, true, true, start + "The on-device recognizer streams partials directly."},
        {EnginePreference::parakeetStreaming, false, true, start + "Parakeet Streaming (Nemotron) emits cache-aware partials."},
        {EnginePreference::parakeetTdtV3, true, true,
         start + "Parakeet TDT v3 is file-based, but Nemotron is loaded as a partials side-car (hybrid mode)."},
        {EnginePreference::parakeetTdtV3, false, false,
         start + "Parakeet TDT v3 is file-based - add Parakeet Streaming in the Engines pane to enable partials (hybrid mode)."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(velto::rawValue(c.live)) + (c.onDisk ? " with" : " without") + " the streaming model");
        EXPECT_EQ(IndicatorCardLayout::streamingAvailable(c.live, c.onDisk), c.available);
        EXPECT_EQ(IndicatorCardLayout::partialsDescription(c.live, c.onDisk), c.description);
        for (OverlayVariant variant : velto::allOverlayVariants) {
            const bool needsStreaming = variant == OverlayVariant::transcriptBar || variant == OverlayVariant::inlineGhost;
            EXPECT_EQ(IndicatorCardLayout::tileDisabled(variant, c.available), needsStreaming && !c.available) << velto::rawValue(variant);
        }
    }
}

TEST(IndicatorCardLayout, TilesFillThreeColumnsAndCentreInTheirRows) {
    // 620 wide: (620 - 28 - 20) / 3 = 190.67 per column.
    const auto placed = IndicatorCardLayout::placeTiles(620, {100, 120, 110, 90, 90, 90, 130});
    ASSERT_EQ(placed.tiles.size(), 7u);
    const double column = (620.0 - 28 - 20) / 3;
    EXPECT_DOUBLE_EQ(IndicatorCardLayout::gridColumnWidth(620), column);
    EXPECT_EQ(placed.tiles[0], (velto::Rect{14, 24, column, 100})) << "centred in a row of 120";
    EXPECT_EQ(placed.tiles[1], (velto::Rect{14 + column + 10, 14, column, 120}));
    EXPECT_EQ(placed.tiles[2], (velto::Rect{14 + 2 * (column + 10), 19, column, 110}));
    EXPECT_EQ(placed.tiles[3], (velto::Rect{14, 144, column, 90}));
    EXPECT_EQ(placed.tiles[6], (velto::Rect{14, 244, column, 130})) << "a row of its own";
    EXPECT_DOUBLE_EQ(placed.height, 14 + 120 + 10 + 90 + 10 + 130 + 14);
    EXPECT_DOUBLE_EQ(IndicatorCardLayout::gridColumnWidth(40), 10) << "columns keep their minimum";
}

TEST(ConcentricSineRing, SixtySegmentsSwingingAroundTheMeanRadius) {
    const velto::Rect frame{5, 7, 22, 22};
    const double cx = 16, cy = 18;
    const velto::ConcentricSineRing ring{6, 0};
    const auto points = ring.points(frame);
    ASSERT_EQ(points.size(), 61u);
    EXPECT_DOUBLE_EQ(points[0].x, cx + 9.5);
    EXPECT_DOUBLE_EQ(points[0].y, cy);
    for (std::size_t i = 0; i < points.size(); ++i) {
        const double t = double(i) / 60 * 2 * std::numbers::pi;
        const double radius = std::hypot(points[i].x - cx, points[i].y - cy);
        EXPECT_NEAR(radius, 9.5 + 1.5 * std::sin(6 * t), 1e-9) << i;
        EXPECT_TRUE(points[i].x >= frame.x && points[i].x <= frame.maxX() && points[i].y >= frame.y && points[i].y <= frame.maxY()) << i;
    }
    EXPECT_NEAR(points[60].x, points[0].x, 1e-9) << "a full turn comes back to the start";

    const velto::ConcentricSineRing flat{0, std::numbers::pi / 3};
    for (const velto::Point& p : flat.points({0, 0, 16, 16}))
        EXPECT_NEAR(std::hypot(p.x - 8, p.y - 8), 6.5 + 1.5 * std::sin(std::numbers::pi / 3), 1e-9) << "a 60-sided circle";
}
