#include <gtest/gtest.h>

#include <set>

#include "platform/desktop/InMemoryUserDefaults.h"
#include "platform/desktop/X11KeyTable.h"
#include "support/velto/ApplicationKeyCodes.h"
#include "velto/core/Hotkey.h"
#include "velto/core/HotkeyFormatter.h"
#include "velto/core/ModifierFlags.h"

using platform::desktop::InMemoryUserDefaults;
using platform::desktop::UserDefaultsValue;
using velto::Hotkey;
using velto::HotkeyFormatter;
using velto::ModifierFlags;

TEST(HotkeyFormatter, KeyNames) {
    struct Case {
        std::int64_t code;
        const char* name;
    } cases[] = {
        {0, "A"},        {6, "Z"},  {29, "0"},  {25, "9"},   {49, "Space"},    {36, "⏎"},         {48, "⇥"},
        {53, "esc"},     {51, "⌫"}, {117, "⌦"}, {122, "F1"}, {90, "F20"},      {54, "Right Super"}, {55, "Super"},
        {61, "Right Alt"}, {59, "Ctrl"}, {123, "←"}, {63, "fn"}, {57, "⇪"},   {10, "Key 0x0A"}, {110, "Key 0x6E"}, {0x1234, "Key 0x1234"},
        {115, "Home"},   {121, "PgDn"}, {42, "\\"}, {50, "`"}, {89, "Num7"},   {76, "NumEnter"},
    };
    for (const auto& c : cases) EXPECT_EQ(HotkeyFormatter::keyName(c.code), c.name) << c.code;
}

TEST(HotkeyFormatter, NamesEachKeyOfAUsPcKeyboardOnce) {
    std::set<std::string> names;
    int named = 0;
    for (std::int64_t code = 0; code < 256; ++code) {
        auto name = HotkeyFormatter::keyName(code);
        if (name.rfind("Key 0x", 0) == 0) continue;
        ++named;
        names.insert(name);
    }
    // Letters, digits, US punctuation, editing and arrow keys, the keypad, F1-F20, modifiers.
    EXPECT_EQ(named, 108);
    EXPECT_EQ(names.size(), 108u);
}

// What the application names, offers or stores is what it can send and capture.
TEST(HotkeyFormatter, EveryKeyTheApplicationUsesHasAnX11Symbol) {
    namespace keys = platform::desktop::x11keys;
    const auto codes = testsupport::applicationKeyCodes();
    EXPECT_EQ(codes.size(), 108u) << "the presets and defaults use named keys only";
    for (std::int64_t code : codes) {
        SCOPED_TRACE(HotkeyFormatter::keyName(code));
        const auto keysym = keys::keysymForVirtualKey(code);
        if (code == 63) {
            EXPECT_FALSE(keysym) << "fn never reaches X11";
            continue;
        }
        ASSERT_TRUE(keysym);
        EXPECT_EQ(keys::virtualKeyForKeysym(*keysym), code);
    }
}

TEST(HotkeyFormatter, DisplayNamesOrderModifiersAndIgnoreOtherBits) {
    constexpr std::uint64_t capsLock = 0x10000, function = 0x800000, keypad = 0x200000, device = 0x8;
    struct Case {
        std::int64_t code;
        std::uint64_t modifiers;
        const char* label;
    } cases[] = {
        {49, ModifierFlags::shift | ModifierFlags::command, "Shift Super Space"},
        {15, ModifierFlags::option | ModifierFlags::control, "Ctrl Alt R"},
        {0, ModifierFlags::mask, "Ctrl Alt Shift Super A"},
        {53, 0, "esc"},
        {110, 0, "Key 0x6E"},
        {54, 0, "Right Super"},
        {0, capsLock | function | keypad | device, "A"},
        {0, ModifierFlags::command | capsLock, "Super A"},
    };
    for (const auto& c : cases) EXPECT_EQ(HotkeyFormatter::displayName(c.code, c.modifiers), c.label) << c.label;
}

TEST(Hotkey, EqualityIncludesTheLabel) {
    Hotkey a{Hotkey::Kind::keyCombo, 49, 0x120000, "⌘ ⇧ Space"};
    Hotkey b = a;
    EXPECT_EQ(a, b);
    b.displayName = "⇧ ⌘ Space";
    EXPECT_NE(a, b);
}

TEST(Hotkey, WritesCompactJsonData) {
    InMemoryUserDefaults defaults;
    velto::encodeHotkey(defaults, Hotkey::pushToTalkDefault(), velto::pushToTalkHotkeyKey);
    auto data = defaults.data(velto::pushToTalkHotkeyKey);
    ASSERT_TRUE(data);
    EXPECT_EQ(std::string(data->begin(), data->end()), R"({"kind":"modifierOnly","keycode":54,"modifiers":0,"displayName":"Right ⌘"})");
}

TEST(Hotkey, RoundTripsThroughTheDefaults) {
    InMemoryUserDefaults defaults;
    for (const Hotkey& hotkey : {Hotkey::pushToTalkDefault(), Hotkey{Hotkey::Kind::keyCombo, 15, 0x120000, "⌘ ⇧ R"},
                                 Hotkey{Hotkey::Kind::keyCombo, -1, 0xFFFFFFFFFFFFFFFF, "\"odd\" / \\ label\n"}}) {
        velto::encodeHotkey(defaults, hotkey, "dictation.toggle.v1");
        EXPECT_EQ(velto::decodeHotkey(defaults, "dictation.toggle.v1"), hotkey) << hotkey.displayName;
    }
}

TEST(Hotkey, ReadsAnyKeyOrderAndIgnoresUnknownKeys) {
    InMemoryUserDefaults defaults;
    defaults.setValue("k", UserDefaultsValue::data(R"({"extra":[1],"displayName":"esc","modifiers":0,"keycode":53,"kind":"keyCombo"})"));
    EXPECT_EQ(velto::decodeHotkey(defaults, "k"), (Hotkey{Hotkey::Kind::keyCombo, 53, 0, "esc"}));
}

TEST(Hotkey, UnreadableStoredValuesReadAsNothing) {
    const std::string valid = R"({"kind":"modifierOnly","keycode":54,"modifiers":0,"displayName":"Right ⌘"})";
    struct Case {
        const char* why;
        std::optional<UserDefaultsValue> stored;
    } cases[] = {
        {"missing", std::nullopt},
        {"text, not data", UserDefaultsValue::string(valid)},
        {"a Boolean", UserDefaultsValue::boolean(true)},
        {"empty data", UserDefaultsValue::data(std::string_view())},
        {"not JSON", UserDefaultsValue::data("Right ⌘")},
        {"an array", UserDefaultsValue::data("[\"modifierOnly\",54,0,\"Right ⌘\"]")},
        {"no label", UserDefaultsValue::data(R"({"kind":"modifierOnly","keycode":54,"modifiers":0})")},
        {"no kind", UserDefaultsValue::data(R"({"keycode":54,"modifiers":0,"displayName":"x"})")},
        {"no key code", UserDefaultsValue::data(R"({"kind":"modifierOnly","modifiers":0,"displayName":"x"})")},
        {"no modifiers", UserDefaultsValue::data(R"({"kind":"modifierOnly","keycode":54,"displayName":"x"})")},
        {"kind in other case", UserDefaultsValue::data(R"({"kind":"ModifierOnly","keycode":54,"modifiers":0,"displayName":"x"})")},
        {"unknown kind", UserDefaultsValue::data(R"({"kind":"chord","keycode":54,"modifiers":0,"displayName":"x"})")},
        {"kind not text", UserDefaultsValue::data(R"({"kind":0,"keycode":54,"modifiers":0,"displayName":"x"})")},
        {"key code as text", UserDefaultsValue::data(R"({"kind":"keyCombo","keycode":"54","modifiers":0,"displayName":"x"})")},
        {"fractional key code", UserDefaultsValue::data(R"({"kind":"keyCombo","keycode":54.5,"modifiers":0,"displayName":"x"})")},
        {"negative modifiers", UserDefaultsValue::data(R"({"kind":"keyCombo","keycode":54,"modifiers":-1,"displayName":"x"})")},
        {"label not text", UserDefaultsValue::data(R"({"kind":"keyCombo","keycode":54,"modifiers":0,"displayName":null})")},
        {"not UTF-8", UserDefaultsValue::data("{\"kind\":\"keyCombo\",\"keycode\":54,\"modifiers\":0,\"displayName\":\"\xFF\"}")},
    };
    for (const auto& c : cases) {
        InMemoryUserDefaults defaults;
        if (c.stored) defaults.setValue(velto::pushToTalkHotkeyKey, *c.stored);
        EXPECT_FALSE(velto::decodeHotkey(defaults, velto::pushToTalkHotkeyKey)) << c.why;
    }
}

TEST(Hotkey, UnencodableHotkeyStoresNothing) {
    InMemoryUserDefaults defaults;
    velto::encodeHotkey(defaults, Hotkey::pushToTalkDefault(), "k");
    velto::encodeHotkey(defaults, Hotkey{Hotkey::Kind::keyCombo, 0, 0, "bad \xC3"}, "k");
    EXPECT_EQ(velto::decodeHotkey(defaults, "k"), Hotkey::pushToTalkDefault());
}
