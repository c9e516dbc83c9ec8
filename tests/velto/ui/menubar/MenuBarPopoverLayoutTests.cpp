#include <gtest/gtest.h>

#include "support/velto/FakeScreens.h"
#include "velto/core/menubar/MenuBarPopoverLayout.h"

using velto::MenuBarPopoverAction;
using velto::MenuBarPopoverLayout;
using velto::VeltoStyle;
using Phase = velto::MenuBarViewState::Phase;
using namespace std::chrono_literals;

TEST(MenuBarPopoverLayout, BadgePerPhase) {
    const struct {
        Phase phase;
        velto::MenuBarBadgeStyle style;
    } cases[] = {
        {Phase::idle(), {"Ready", VeltoStyle::ok, VeltoStyle::ok.opacity(0.14)}},
        {Phase::preparing(), {"Preparing", VeltoStyle::warn, VeltoStyle::warn.opacity(0.18)}},
        {Phase::recording(), {"Recording", VeltoStyle::live, VeltoStyle::live.opacity(0.18)}},
        {Phase::transcribing(), {"Transcribing", VeltoStyle::sonicAccent, VeltoStyle::sonicAccent.opacity(0.18)}},
        {Phase::error("Input Monitoring required"), {"Needs setup", VeltoStyle::warn, VeltoStyle::warn.opacity(0.18)}},
        {Phase::error(""), {"Needs setup", VeltoStyle::warn, VeltoStyle::warn.opacity(0.18)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.style.text);
        EXPECT_EQ(MenuBarPopoverLayout::badgeStyle(c.phase), c.style);
    }
}

TEST(MenuBarPopoverLayout, EngineFamilyAndDetail) {
    const struct {
        const char* name;
        const char* family;
        const char* detail;
    } cases[] = {
        {"Apple Speech (on-device)", "Apple Speech", "on-device"},
        {"Parakeet TDT v3", "Parakeet TDT v3", "Local"},
        {"Parakeet Streaming", "Parakeet Streaming", "Local"},
        {"On-device (PocketSphinx, no download)", "On-device", "PocketSphinx, no download"},
        {"Parakeet TDT v3  (open-source \u00B7 ~600 MB)", "Parakeet TDT v3", "open-source \u00B7 ~600 MB"},
        {"Parakeet Streaming  (Nemotron 0.6B \u00B7 ~600 MB)", "Parakeet Streaming", "Nemotron 0.6B \u00B7 ~600 MB"},
        // Only spaces and tabs are trimmed; parentheses keep their inside as it is.
        {"\tEngine \u00B7  fast\t", "Engine", "fast"},
        {"Engine\n\u00B7 fast", "Engine\n", "fast"},
        {"Engine ( spaced )", "Engine", " spaced "},
        {"Engine (unclosed", "Engine", "Local"},
        // A ")" before the "(" closes nothing.
        {"a) b (c) d", "a) b", "c"},
        {"a) b (c", "a) b", ""},
        {"", "", "Local"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(MenuBarPopoverLayout::engineFamily(c.name), c.family);
        EXPECT_EQ(MenuBarPopoverLayout::engineDetail(c.name), c.detail);
    }
}

TEST(MenuBarPopoverLayout, AgeTexts) {
    const auto now = std::chrono::system_clock::time_point(std::chrono::seconds(1714557600));  // 2024-05-01 10:00 UTC
    const struct {
        std::chrono::seconds age;
        const char* text;
    } cases[] = {
        {-30s, "just now"},  {0s, "just now"},    {59s, "just now"},     {61s, "1 min ago"},           {3599s, "59 min ago"},
        {3600s, "1 hr ago"}, {7200s, "2 hr ago"}, {86399s, "23 hr ago"}, {86400s, "4/30/24 10:00 AM"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(MenuBarPopoverLayout::relativeTime(now - c.age, now), c.text);
    }
}

TEST(MenuBarPopoverLayout, MetaLine) {
    velto::TranscriptStore::Entry entry;
    entry.appName = "Notes";
    entry.duration = 75.9;
    EXPECT_EQ(MenuBarPopoverLayout::transcriptMeta(entry), "Notes \u00B7 1:15");
    entry.appName.reset();
    entry.duration = 5;
    EXPECT_EQ(MenuBarPopoverLayout::transcriptMeta(entry), "- \u00B7 0:05");
    entry.duration = 3600.5;
    EXPECT_EQ(MenuBarPopoverLayout::transcriptMeta(entry), "- \u00B7 60:00");
    entry.duration = 1e300;  // a stored duration out of any range still gives a text
    EXPECT_FALSE(MenuBarPopoverLayout::transcriptMeta(entry).empty());
}

TEST(MenuBarPopoverLayout, PermissionRowOnlyWhileAGrantIsMissing) {
    auto actions = [](bool allGranted) {
        std::vector<MenuBarPopoverAction> result;
        for (const auto& row : MenuBarPopoverLayout::menuRows(allGranted)) result.push_back(row.action);
        return result;
    };
    EXPECT_EQ(actions(true), (std::vector{MenuBarPopoverAction::openSettings, MenuBarPopoverAction::restart, MenuBarPopoverAction::quit}));
    const auto rows = MenuBarPopoverLayout::menuRows(false);
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0].action, MenuBarPopoverAction::openOnboarding);
    EXPECT_EQ(rows[0].title, "Setup permissions\u2026");
    EXPECT_EQ(rows[0].tint, VeltoStyle::warn);
    EXPECT_TRUE(rows[0].dividerAfter);
    EXPECT_EQ(rows[0].keys, "");
    for (std::size_t i = 1; i < rows.size(); ++i) {
        EXPECT_FALSE(rows[i].dividerAfter);
        EXPECT_EQ(rows[i].tint, VeltoStyle::fg2);
    }
    EXPECT_EQ(rows[1].keys, "Ctrl+,");
    EXPECT_EQ(rows[3].title, "Quit Ravik");
}

TEST(MenuBarPopoverLayout, PlacedBelowTheTrayIconOrInTheCorner) {
    auto screens = testsupport::FakeScreens::standard();  // "main": visible frame 0...875 high, a panel above
    const velto::Size size{320, 300};
    const struct {
        const char* name;
        std::optional<velto::Rect> icon;
        velto::Point pointer;
        velto::Point origin;
    } cases[] = {
        {"below the icon, centred", velto::Rect{1000, 875, 22, 22}, {}, {1011 - 160, 875 - 300}},
        {"kept inside the right edge", velto::Rect{1410, 875, 22, 22}, {}, {1440 - 320, 875 - 300}},
        {"above an icon in a bottom panel", velto::Rect{500, 0, 22, 22}, {}, {511 - 160, 22}},
        {"no icon: the corner of the pointer's screen", std::nullopt, {2000, 100}, {1440 + 1920 - 320 - 8, 900 - 300 - 8}},
        {"no icon, pointer off every screen: the main one", std::nullopt, {-50, -50}, {1440 - 320 - 8, 875 - 300 - 8}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        screens.pointer = c.pointer;
        EXPECT_EQ(MenuBarPopoverLayout::origin(size, c.icon, screens), c.origin);
    }
}
