#include <gtest/gtest.h>

#include "velto/core/menubar/MenuBarControllerLayout.h"
#include "velto/core/menubar/MenuBarIconLayout.h"

using velto::EnginePreference;
using velto::MenuBarButtonLook;
using velto::MenuBarClickAction;
using velto::MenuBarControllerLayout;
using velto::MenuBarImage;
using velto::StatusItemClick;
using Phase = velto::MenuBarViewState::Phase;

TEST(MenuBarControllerLayout, LookPerPhase) {
    const struct {
        Phase phase;
        MenuBarButtonLook look;
    } cases[] = {
        {Phase::idle(), {MenuBarImage::brandIcon, std::nullopt, "Ravik - hold right Super to dictate"}},
        {Phase::preparing(), {MenuBarImage::brandIcon, std::nullopt, "Ravik - preparing engine, hold on\u2026"}},
        {Phase::recording(), {MenuBarImage::brandIcon, std::nullopt, "Ravik - recording\u2026"}},
        {Phase::transcribing(), {MenuBarImage::brandIcon, std::nullopt, "Ravik - transcribing\u2026"}},
        {Phase::error("transcription failed"),
         {MenuBarImage::warningSymbol, velto::MenuBarIconLayout::systemYellow, "Ravik - transcription failed"}},
        {Phase::error("<b>markup</b> stays text"),
         {MenuBarImage::warningSymbol, velto::MenuBarIconLayout::systemYellow, "Ravik - <b>markup</b> stays text"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.look.toolTip);
        EXPECT_EQ(MenuBarControllerLayout::look(c.phase), c.look);
    }
}

TEST(MenuBarControllerLayout, ContextOrControlClicksOpenTheMenu) {
    EXPECT_EQ(MenuBarControllerLayout::route(StatusItemClick::primary, false), MenuBarClickAction::togglePopover);
    EXPECT_EQ(MenuBarControllerLayout::route(StatusItemClick::primary, true), MenuBarClickAction::showFallbackMenu);
    EXPECT_EQ(MenuBarControllerLayout::route(StatusItemClick::context, false), MenuBarClickAction::showFallbackMenu);
    EXPECT_EQ(MenuBarControllerLayout::route(StatusItemClick::context, true), MenuBarClickAction::showFallbackMenu);
}

TEST(MenuBarControllerLayout, EngineCycleWithItsLabelsAndQuestion) {
    const struct {
        EnginePreference from, to;
        const char* label;
    } cases[] = {
        {EnginePreference::appleSpeech, EnginePreference::parakeetTdtV3, "Parakeet TDT v3  (open-source \u00B7 ~600 MB)"},
        {EnginePreference::parakeetTdtV3, EnginePreference::parakeetStreaming, "Parakeet Streaming  (Nemotron 0.6B \u00B7 ~600 MB)"},
        {EnginePreference::parakeetStreaming, EnginePreference::appleSpeech, "On-device (PocketSphinx, no download)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(MenuBarControllerLayout::nextEngine(c.from), c.to);
        EXPECT_EQ(MenuBarControllerLayout::longLabel(c.to), c.label);
    }
    const velto::Alert alert = MenuBarControllerLayout::restartAlert(EnginePreference::parakeetTdtV3);
    EXPECT_EQ(alert.style, velto::Alert::Style::informational);
    EXPECT_EQ(alert.messageText, "Engine changed to Parakeet TDT v3  (open-source \u00B7 ~600 MB)");
    EXPECT_EQ(alert.informativeText,
              "Ravik will use the new engine after restart. It then downloads its models (about 600 MB) unless they are already on this "
              "computer.");
    EXPECT_EQ(alert.buttons, (std::vector<std::string>{"Restart Ravik", "Later"}));
    EXPECT_EQ(MenuBarControllerLayout::restartAlert(EnginePreference::appleSpeech).informativeText,
              "Ravik will use the new engine after restart. The on-device engine is installed with Ravik: nothing downloads.");
}
