#include <gtest/gtest.h>

#include "DataHome.h"
#include "velto/core/KeystrokePreset.h"
#include "velto/core/ModifierFlags.h"
#include "velto/core/SpokenShortcuts.h"

using velto::InjectionSegment;
using velto::ModifierFlags;
using velto::SpokenShortcut;
using velto::SpokenShortcuts;

namespace {
const char* const storedShortcuts =
    "[\n"
    "  {\n"
    "    \"displayName\" : \"⌘ ⇧ Z\",\n"
    "    \"enabled\" : false,\n"
    "    \"hits\" : 12,\n"
    "    \"id\" : \"6F9619FF-8B86-D011-B42D-00C04FC964FF\",\n"
    "    \"keycode\" : 65535,\n"
    "    \"modifiers\" : 18446744073709551615,\n"
    "    \"phrases\" : [\n"
    "      \"redo / again\"\n"
    "    ]\n"
    "  }\n"
    "]";

InjectionSegment text(const char* t) {
    return InjectionSegment::text(t);
}
InjectionSegment key(std::uint16_t code, std::uint64_t modifiers = 0) {
    return InjectionSegment::key(code, modifiers);
}

SpokenShortcut shortcut(std::vector<std::string> phrases, std::uint16_t keycode, bool enabled = true) {
    return {platform::sys::Uuid::random(), std::move(phrases), keycode, 0, "k", enabled, 0};
}
}  // namespace

TEST(SpokenShortcuts, SplitsTranscriptsWithTheBuiltInShortcuts) {
    DataHome home;
    SpokenShortcuts shortcuts;
    struct Case {
        const char* transcript;
        std::vector<InjectionSegment> segments;
        const char* display;
    } cases[] = {
        {"hello   press tab world", {text("hello"), key(48), text("world")}, "hello [⇥] world"},
        {"Press TAB", {key(48)}, "[⇥]"},
        {"presstab", {text("presstab")}, "presstab"},
        {"press tabs or press tab2 or _press tab", {text("press tabs or press tab2 or _press tab")}, ""},
        {"press tab  x", {key(48), text(" x")}, "[⇥]  x"},
        {"line one\npress enter", {text("line one\n"), key(36)}, "line one\n [⏎]"},
        {"a\t press tab", {text("a\t"), key(48)}, "a\t [⇥]"},
        {"press tab key", {key(48), text("key")}, "[⇥] key"},
        {"select all", {key(0, ModifierFlags::command)}, "[Ctrl A]"},
        {"ok press redo, then save file.",
         {text("ok"), key(6, ModifierFlags::command | ModifierFlags::shift), text(", then"), key(1, ModifierFlags::command), text(".")},
         "ok [Ctrl Shift Z] , then [Ctrl S] ."},
        {"", {}, ""},
    };
    for (const auto& c : cases) {
        auto segments = shortcuts.tokenize(c.transcript);
        EXPECT_EQ(segments, c.segments) << c.transcript;
        if (*c.display) {
            EXPECT_EQ(SpokenShortcuts::displayForm(segments), c.display) << c.transcript;
        }
    }
    EXPECT_EQ(SpokenShortcuts::displayForm({key(123)}), "[←]");
    EXPECT_EQ(SpokenShortcuts::displayForm({key(110)}), "[Key 0x6E]");
}

TEST(SpokenShortcuts, TheLongerPhraseWinsAtOneStartAndOverlapsAreDropped) {
    DataHome home;
    SpokenShortcuts shortcuts;
    shortcuts.setShortcuts({shortcut({"go"}, 1), shortcut({" go home\t"}, 2), shortcut({"home run"}, 3)});
    EXPECT_EQ(shortcuts.tokenize("go home run"), (std::vector<InjectionSegment>{key(2), text("run")}));
    EXPECT_EQ(shortcuts.tokenize("go go"), (std::vector<InjectionSegment>{key(1), key(1)}));
}

TEST(SpokenShortcuts, CountsHitsAndSavesOnlyWhenOneFired) {
    DataHome home;
    SpokenShortcuts shortcuts;
    home.remove("shortcuts.json");
    shortcuts.setShortcuts({shortcut({"x"}, 7, false), shortcut({}, 8), shortcut({"y"}, 9)});
    EXPECT_EQ(shortcuts.tokenize("x and nothing"), std::vector<InjectionSegment>{text("x and nothing")});
    EXPECT_FALSE(home.exists("shortcuts.json"));

    int changes = 0;
    QObject::connect(&shortcuts, &SpokenShortcuts::shortcutsChanged, [&] { ++changes; });
    EXPECT_EQ(shortcuts.tokenize("y y"), (std::vector<InjectionSegment>{key(9), key(9)}));
    EXPECT_EQ(shortcuts.shortcuts()[2].hits, 2);
    EXPECT_EQ(SpokenShortcuts().shortcuts()[2].hits, 2);
    EXPECT_GE(changes, 1);

    shortcuts.setShortcuts({shortcut({"x"}, 7, false)});
    EXPECT_EQ(shortcuts.tokenize("x"), std::vector<InjectionSegment>{text("x")});
}

TEST(SpokenShortcuts, WithoutAFileHoldsTheBuiltInsAndWritesThem) {
    DataHome home;
    SpokenShortcuts shortcuts;
    ASSERT_EQ(shortcuts.shortcuts().size(), 10u);
    EXPECT_EQ(shortcuts.shortcuts(), SpokenShortcuts::defaults());
    EXPECT_EQ(SpokenShortcuts().shortcuts(), SpokenShortcuts::defaults());
    EXPECT_EQ(velto::KeystrokePreset::all().size(), 18u);
}

TEST(SpokenShortcuts, RoundTripsItsFileByteForByte) {
    DataHome home;
    home.write("shortcuts.json", storedShortcuts);
    SpokenShortcuts shortcuts;
    ASSERT_EQ(shortcuts.shortcuts().size(), 1u);
    EXPECT_EQ(shortcuts.shortcuts()[0].modifiers, UINT64_MAX);
    shortcuts.save();
    EXPECT_EQ(home.read("shortcuts.json"), storedShortcuts);
}

TEST(SpokenShortcuts, ReadsElementsTolerantly) {
    DataHome home;
    home.write("shortcuts.json", R"([{"phrases": ["a"], "keycode": 0, "modifiers": 1048576},
                                     {"id": 3, "phrases": ["b"], "keycode": 6, "modifiers": -1, "displayName": 1, "enabled": "no", "hits": "many"}])");
    SpokenShortcuts shortcuts;
    ASSERT_EQ(shortcuts.shortcuts().size(), 2u);
    const auto& first = shortcuts.shortcuts()[0];
    EXPECT_EQ(first.displayName, "Ctrl A") << "named by the keys it presses here";
    EXPECT_TRUE(first.enabled);
    EXPECT_EQ(first.hits, 0);
    const auto& second = shortcuts.shortcuts()[1];
    EXPECT_EQ(second.modifiers, 0u);
    EXPECT_EQ(second.displayName, "Z");
    EXPECT_NE(first.id, second.id);
}

TEST(SpokenShortcuts, AnUnusableElementSetsTheFileAsideBeforeTheBuiltInsReplaceIt) {
    for (const char* bad :
         {R"([{"phrases": ["a"]}])", R"([{"phrases": ["a"], "keycode": "48"}])", R"([{"phrases": ["a"], "keycode": 65536}])",
          R"([{"phrases": ["a"], "keycode": -1}])", R"([{"phrases": "a", "keycode": 1}])", R"([{"keycode": 1}])", "[{"}) {
        DataHome home;
        home.write("shortcuts.json", bad);
        SpokenShortcuts shortcuts(clockAt(1700000004.5));
        EXPECT_EQ(shortcuts.shortcuts(), SpokenShortcuts::defaults()) << bad;
        EXPECT_EQ(home.read("shortcuts.json.corrupt-1700000004"), bad);
        EXPECT_EQ(SpokenShortcuts().shortcuts(), SpokenShortcuts::defaults());
    }
}

TEST(SpokenShortcuts, UpdateReplacesByIdAndSaves) {
    DataHome home;
    SpokenShortcuts shortcuts;
    home.remove("shortcuts.json");
    shortcuts.update(shortcut({"unknown"}, 1));
    EXPECT_FALSE(home.exists("shortcuts.json"));

    auto edited = shortcuts.shortcuts()[5];
    edited.phrases = {"everything"};
    shortcuts.update(edited);
    EXPECT_EQ(SpokenShortcuts().shortcuts()[5], edited);
}

TEST(SpokenShortcuts, AddRemoveAndRestoreDefaultsEachSaveTheList) {
    DataHome home;
    SpokenShortcuts shortcuts;
    int changes = 0;
    QObject::connect(&shortcuts, &SpokenShortcuts::shortcutsChanged, [&] { ++changes; });

    auto added = shortcut({"new phrase"}, 48);
    shortcuts.add(added);
    EXPECT_EQ(shortcuts.shortcuts().back(), added);
    EXPECT_EQ(SpokenShortcuts().shortcuts().back(), added) << "written";

    // Every element with the id goes; the others keep their order.
    shortcuts.add(added);
    auto expected = SpokenShortcuts::defaults();
    expected.erase(expected.begin() + 2);
    shortcuts.remove(shortcuts.shortcuts()[2].id);
    shortcuts.remove(added.id);
    EXPECT_EQ(shortcuts.shortcuts(), expected);
    EXPECT_EQ(SpokenShortcuts().shortcuts(), expected);

    home.remove("shortcuts.json");
    shortcuts.remove(added.id);
    EXPECT_TRUE(home.exists("shortcuts.json")) << "saved also when nothing was removed";

    shortcuts.restoreDefaults();
    EXPECT_EQ(shortcuts.shortcuts(), SpokenShortcuts::defaults());
    EXPECT_EQ(SpokenShortcuts().shortcuts(), SpokenShortcuts::defaults());
    EXPECT_EQ(changes, 6);
}

TEST(SpokenShortcuts, CountsThatWouldMakeTheFileTooLargeAreNotKeptButTheKeysArePressed) {
    DataHome home{DataHome::InMemory{}};
    SpokenShortcuts shortcuts;
    auto counted = shortcut({"press tab"}, 48);
    counted.hits = 9;  // a tenth hit takes one more byte
    const auto fill = [&](std::size_t n) {
        shortcuts.setShortcuts({counted, shortcut({std::string(n, 'p')}, 49, false)});
        shortcuts.save();
    };
    fill(0);
    fill(std::size_t(SpokenShortcuts::maxFileBytes - std::filesystem::file_size(home.file("shortcuts.json"))));
    const auto stored = shortcuts.shortcuts();
    const std::string before = home.read("shortcuts.json");

    EXPECT_EQ(shortcuts.tokenize("name press tab age"), (std::vector<InjectionSegment>{text("name"), key(48), text("age")}));
    EXPECT_EQ(shortcuts.shortcuts(), stored);
    EXPECT_EQ(home.read("shortcuts.json"), before);
}
