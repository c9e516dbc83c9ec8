#include <gtest/gtest.h>

#include "velto/core/settings/ApplicationVersion.h"
#include "velto/core/settings/SettingsPane.h"
#include "velto/core/settings/SettingsSidebarLayout.h"
#include "velto/core/settings/SettingsSidebarSection.h"
#include "velto/ui/kit/Symbols.h"

using velto::EnginePreference;
using velto::SettingsPane;
using velto::SettingsSidebarLayout;
using velto::SettingsSidebarSection;
using velto::SidebarCounts;
using velto::SidebarEngineLine;

TEST(SettingsPane, RawValuesTitlesSymbolsAndSections) {
    struct Case {
        SettingsPane pane;
        const char* raw;
        const char* title;
        const char* symbol;
        SettingsSidebarSection section;
    } cases[] = {
        {SettingsPane::history, "history", "History", "clock", SettingsSidebarSection::dictation},
        {SettingsPane::engines, "engines", "Engines", "cpu", SettingsSidebarSection::dictation},
        {SettingsPane::benchmark, "benchmark", "Benchmark", "speedometer", SettingsSidebarSection::dictation},
        {SettingsPane::actions, "actions", "Actions", "bolt", SettingsSidebarSection::customize},
        {SettingsPane::vocabulary, "vocabulary", "Vocabulary", "book", SettingsSidebarSection::customize},
        {SettingsPane::shortcuts, "shortcuts", "Shortcuts", "keyboard", SettingsSidebarSection::customize},
        {SettingsPane::hotkeys, "hotkeys", "Hotkeys", "keycap", SettingsSidebarSection::customize},
        {SettingsPane::formatting, "formatting", "Formatting", "wand.and.stars", SettingsSidebarSection::customize},
        {SettingsPane::settings, "settings", "Settings", "gearshape", SettingsSidebarSection::app},
        {SettingsPane::developer, "developer", "Developer", "hammer", SettingsSidebarSection::app},
    };
    ASSERT_EQ(std::size(cases), velto::allSettingsPanes.size());
    std::vector<SettingsPane> listed;
    for (SettingsSidebarSection section : velto::allSettingsSidebarSections)
        for (SettingsPane pane : velto::panes(section, true)) listed.push_back(pane);
    EXPECT_EQ(listed, std::vector<SettingsPane>(velto::allSettingsPanes.begin(), velto::allSettingsPanes.end()))
        << "the sections list every pane once, in sidebar order";

    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.raw);
        EXPECT_EQ(velto::allSettingsPanes[i], c.pane);
        EXPECT_EQ(velto::rawValue(c.pane), c.raw);
        EXPECT_EQ(velto::settingsPaneFromRawValue(c.raw), c.pane);
        EXPECT_EQ(velto::title(c.pane), c.title);
        EXPECT_EQ(velto::systemImage(c.pane), c.symbol);
        EXPECT_TRUE(velto::kit::hasSymbol(c.symbol));
        const auto inSection = velto::panes(c.section, true);
        EXPECT_NE(std::find(inSection.begin(), inSection.end(), c.pane), inSection.end());
    }
}

TEST(SettingsPane, ParsesOnlyExactRawValues) {
    for (const char* text : {"History", " history", "history ", "general", "", "developer\n", "HISTORY"}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(velto::settingsPaneFromRawValue(text), std::nullopt);
    }
}

TEST(SettingsSidebarSection, TitlesAndTheDeveloperRow) {
    EXPECT_EQ(SettingsSidebarLayout::sectionTitleText(SettingsSidebarSection::dictation), "DICTATION");
    EXPECT_EQ(SettingsSidebarLayout::sectionTitleText(SettingsSidebarSection::customize), "CUSTOMIZE");
    EXPECT_EQ(SettingsSidebarLayout::sectionTitleText(SettingsSidebarSection::app), "APP");
    EXPECT_EQ(velto::panes(SettingsSidebarSection::app, false), std::vector<SettingsPane>{SettingsPane::settings});
    EXPECT_EQ(velto::panes(SettingsSidebarSection::app, true),
              (std::vector<SettingsPane>{SettingsPane::settings, SettingsPane::developer}));
}

TEST(SettingsSidebarLayout, BadgesPerPane) {
    const SidebarCounts empty{};
    const SidebarCounts some{.history = 50, .actions = 4, .vocabulary = 14, .shortcuts = 10};
    struct Case {
        SettingsPane pane;
        std::optional<std::string> whenEmpty, withSome;
    } cases[] = {
        {SettingsPane::history, std::nullopt, "50"},
        {SettingsPane::engines, std::nullopt, std::nullopt},
        {SettingsPane::benchmark, std::nullopt, std::nullopt},
        {SettingsPane::actions, "0", "4"},
        {SettingsPane::vocabulary, "0", "14"},
        {SettingsPane::shortcuts, "0", "10"},
        {SettingsPane::hotkeys, std::nullopt, std::nullopt},
        {SettingsPane::formatting, std::nullopt, std::nullopt},
        {SettingsPane::settings, std::nullopt, std::nullopt},
        {SettingsPane::developer, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(velto::rawValue(c.pane)));
        EXPECT_EQ(SettingsSidebarLayout::badge(c.pane, empty), c.whenEmpty);
        EXPECT_EQ(SettingsSidebarLayout::badge(c.pane, some), c.withSome);
    }
    EXPECT_EQ(SettingsSidebarLayout::badge(SettingsPane::history, {.history = 1}), "1");
}

TEST(SettingsSidebarLayout, EngineLines) {
    using E = EnginePreference;
    const SidebarEngineLine pendingV3{"arrow.down.circle", "Pending \u00B7 Parakeet TDT v3"};
    const SidebarEngineLine nextStreaming{"clock", "Next dictation \u00B7 Parakeet Streaming"};
    struct Case {
        const char* name;
        E live, selected;
        std::optional<E> pending;
        std::optional<SidebarEngineLine> line;
    } cases[] = {
        {"all the same", E::appleSpeech, E::appleSpeech, std::nullopt, std::nullopt},
        {"pending equal to live", E::appleSpeech, E::appleSpeech, E::appleSpeech, std::nullopt},
        {"next dictation", E::appleSpeech, E::parakeetStreaming, std::nullopt, nextStreaming},
        {"pending equal to live yields to the next dictation", E::appleSpeech, E::parakeetStreaming, E::appleSpeech, nextStreaming},
        {"pending wins over the next dictation", E::appleSpeech, E::parakeetStreaming, E::parakeetTdtV3, pendingV3},
        {"pending while selected is live", E::appleSpeech, E::appleSpeech, E::parakeetTdtV3, pendingV3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SettingsSidebarLayout::engineLine(c.live, c.selected, c.pending), c.line);
    }
    EXPECT_EQ(SettingsSidebarLayout::activeEngineName(E::appleSpeech), "On-device (PocketSphinx)");
    EXPECT_EQ(SettingsSidebarLayout::activeEngineName(E::parakeetTdtV3), "Parakeet TDT v3");
    EXPECT_EQ(SettingsSidebarLayout::activeEngineName(E::parakeetStreaming), "Parakeet Streaming");
}

TEST(SettingsSidebarLayout, VersionTextFallsBack) {
    EXPECT_EQ(SettingsSidebarLayout::versionText(std::nullopt), "0.0.0");
    EXPECT_EQ(SettingsSidebarLayout::versionText("1.4"), "1.4");
    const auto built = velto::applicationShortVersion();
    ASSERT_TRUE(built.has_value()) << "the build sets the project version";
    EXPECT_FALSE(built->empty());
}
