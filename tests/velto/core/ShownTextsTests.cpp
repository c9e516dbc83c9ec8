#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "velto/core/Hotkey.h"
#include "velto/core/HotkeyFormatter.h"
#include "velto/core/KeystrokePreset.h"
#include "velto/core/ModifierFlags.h"
#include "velto/core/SpokenShortcuts.h"
#include "velto/core/onboarding/OnboardingStep.h"
#include "velto/core/settings/engines/EngineCatalogue.h"

namespace {

// Names and key glyphs of another platform, and engine claims that do not hold
// here: none of them may reach the screen.
const std::vector<std::pair<std::string, std::regex>>& forbidden() {
    static const std::vector<std::pair<std::string, std::regex>> table = [] {
        std::vector<std::pair<std::string, std::regex>> rows;
        for (const char* pattern :
             {R"(\bmacOS\b)", R"(\bMac\b)", "Apple Silicon", R"(\bFinder\b)", R"(\bDock\b)", "System Settings", "Privacy & Security",
              R"(\.app\b)", R"(Speech\.framework)", "Neural Engine", "NSAppleScript", "NSWorkspace", "LSUIElement", "CoreML", "CGEvent",
              "AVAudioEngine", "Library/Application Support", "Apple Speech", "\u2318", "\u2325", "\u2303", R"(\bWhisper\b)",
              R"(Touch[- ]?Bar)", R"(\bAX\b)", R"(\bstatus[- ]item\b)",
              // the symbol drawn as the command key's glyph
              "^command$"})
            rows.emplace_back(pattern, std::regex(pattern));
        return rows;
    }();
    return table;
}

// Stored values that are never shown as they are: the labels kept with stored
// hotkeys and key strokes, application identifiers, and the default
// vocabulary's spelling of a product name (text it writes, not a claim).
const std::set<std::string>& storedValues() {
    static const std::set<std::string> values{
        "Right \u2318", "Right \u2325", "\u2303 Space", "\u2318 \u21E7 Space", "\u2318 \u21E7 R", "\u2318 A", "\u2318 Z",
        "\u2318 \u21E7 Z", "\u2318 S", "\u2318 F", "\u2318 N", "\u2318 T", "\u2318 W", "com.readdle.smartemail-Mac", "CoreML"};
    return values;
}

std::string forbiddenIn(const std::string& text) {
    for (const auto& [name, pattern] : forbidden())
        if (std::regex_search(text, pattern)) return name;
    return {};
}

void appendUtf8(std::string& out, unsigned code) {
    if (code < 0x80) {
        out += char(code);
    } else if (code < 0x800) {
        out += char(0xC0 | (code >> 6));
        out += char(0x80 | (code & 0x3F));
    } else {
        out += char(0xE0 | (code >> 12));
        out += char(0x80 | ((code >> 6) & 0x3F));
        out += char(0x80 | (code & 0x3F));
    }
}

struct Literal {
    int line;
    std::string text;
};

// The string literals of a C++ source, comments skipped and \u escapes
// decoded, so that an escaped glyph is caught like a written one.
std::vector<Literal> literals(const std::string& source) {
    std::vector<Literal> found;
    int line = 1;
    for (std::size_t i = 0; i < source.size(); ++i) {
        const char c = source[i];
        if (c == '\n') ++line;
        if (c == '/' && i + 1 < source.size() && source[i + 1] == '/') {
            while (i < source.size() && source[i] != '\n') ++i;
            ++line;
        } else if (c == '/' && i + 1 < source.size() && source[i + 1] == '*') {
            for (i += 2; i + 1 < source.size() && !(source[i] == '*' && source[i + 1] == '/'); ++i)
                if (source[i] == '\n') ++line;
            ++i;
        } else if (c == '\'') {
            for (++i; i < source.size() && source[i] != '\''; ++i)
                if (source[i] == '\\') ++i;
        } else if (c == 'R' && i + 2 < source.size() && source[i + 1] == '"') {
            const std::size_t open = source.find('(', i);
            const std::string end = ")" + source.substr(i + 2, open - i - 2) + "\"";
            const std::size_t close = source.find(end, open);
            found.push_back({line, source.substr(open + 1, close - open - 1)});
            for (std::size_t k = i; k < close; ++k)
                if (source[k] == '\n') ++line;
            i = close + end.size() - 1;
        } else if (c == '"') {
            Literal literal{line, {}};
            for (++i; i < source.size() && source[i] != '"'; ++i) {
                if (source[i] == '\\' && i + 5 < source.size() && source[i + 1] == 'u') {
                    appendUtf8(literal.text, unsigned(std::stoul(source.substr(i + 2, 4), nullptr, 16)));
                    i += 5;
                } else if (source[i] == '\\') {
                    literal.text += source[++i];
                } else {
                    literal.text += source[i];
                }
            }
            found.push_back(std::move(literal));
        }
    }
    return found;
}

std::string contents(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

}  // namespace

TEST(ShownTexts, NoStringOfTheApplicationNamesAnotherPlatform) {
    const std::filesystem::path sources = std::filesystem::path(RAVIK_SOURCE_DIR) / "src" / "velto";
    std::vector<std::string> offences;
    int scanned = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(sources)) {
        const auto extension = entry.path().extension();
        if (extension != ".cpp" && extension != ".h") continue;
        ++scanned;
        for (const Literal& literal : literals(contents(entry.path()))) {
            if (storedValues().contains(literal.text)) continue;
            if (auto name = forbiddenIn(literal.text); !name.empty())
                offences.push_back(entry.path().lexically_relative(RAVIK_SOURCE_DIR).string() + ":" + std::to_string(literal.line) +
                                   " [" + name + "] \"" + literal.text + "\"");
        }
    }
    EXPECT_GT(scanned, 100) << "the application's sources were found";
    for (const std::string& offence : offences) ADD_FAILURE() << offence;
}

TEST(ShownTexts, TheReadmeSpeaksOfThisPlatformOnly) {
    std::istringstream readme(contents(std::filesystem::path(RAVIK_SOURCE_DIR) / "README.md"));
    int number = 0;
    for (std::string line; std::getline(readme, line);) {
        ++number;
        if (auto name = forbiddenIn(line); !name.empty()) ADD_FAILURE() << "README.md:" << number << " [" << name << "] " << line;
    }
    EXPECT_GT(number, 20);
}

// Labels made at run time: keys, key strokes, onboarding steps, engine cards.
TEST(ShownTexts, LabelsMadeAtRunTimeUseTheKeyNamesOfThisPlatform) {
    std::vector<std::string> shown;
    for (const velto::Hotkey& preset : velto::Hotkey::presets()) shown.push_back(preset.label());
    for (const auto& preset : velto::KeystrokePreset::all()) shown.push_back(preset.label());
    for (const auto& shortcut : velto::SpokenShortcuts::defaults()) shown.push_back(shortcut.label());
    for (const auto& step : velto::OnboardingStep::all())
        for (const std::string& text : {step.title, step.body, step.detail.value_or(""), step.cta, step.missingDetail.value_or("")})
            shown.push_back(text);
    for (const auto& engine : velto::engineDescriptors()) {
        for (const std::string& text : {engine.familyName, engine.vendor, engine.runtime, engine.langs, engine.summary}) shown.push_back(text);
        for (const auto& badge : engine.badges) shown.push_back(badge.label);
    }
    for (const std::string& text : shown) EXPECT_EQ(forbiddenIn(text), "") << text;

    using velto::ModifierFlags;
    EXPECT_EQ(velto::Hotkey::pushToTalkDefault().label(), "Right Super");
    EXPECT_EQ(velto::HotkeyFormatter::displayName(49, ModifierFlags::control | ModifierFlags::option | ModifierFlags::shift |
                                                          ModifierFlags::command),
              "Ctrl Alt Shift Super Space");
    EXPECT_EQ(velto::HotkeyFormatter::strokeName(6, ModifierFlags::command | ModifierFlags::shift), "Ctrl Shift Z")
        << "a posted command stroke presses Ctrl";
    EXPECT_EQ(velto::HotkeyFormatter::strokeName(0, ModifierFlags::command | ModifierFlags::control), "Ctrl A");
}

TEST(ShownTexts, AStoredHotkeyKeepsItsLabelButShowsTheNamesOfThisPlatform) {
    const auto stored = velto::Hotkey::fromJson(R"({"kind":"keyCombo","keycode":49,"modifiers":1179648,"displayName":"\u2318 \u21E7 Space"})");
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->displayName, "\u2318 \u21E7 Space");
    EXPECT_EQ(stored->label(), "Shift Super Space");
    EXPECT_EQ(stored->toJson(), R"({"kind":"keyCombo","keycode":49,"modifiers":1179648,"displayName":"⌘ ⇧ Space"})");
}
