#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "korvane/tts/kokoro/g2p/mandarin/MandarinBopomofoMap.h"

namespace Map = korvane::MandarinBopomofoMap;
using Table = std::unordered_map<std::string, std::string>;

TEST(MandarinBopomofoMap, Tables) {
    const Table initials = {{"b", "ㄅ"},  {"p", "ㄆ"},  {"m", "ㄇ"},  {"f", "ㄈ"}, {"d", "ㄉ"}, {"t", "ㄊ"}, {"n", "ㄋ"},
                            {"l", "ㄌ"},  {"g", "ㄍ"},  {"k", "ㄎ"},  {"h", "ㄏ"}, {"j", "ㄐ"}, {"q", "ㄑ"}, {"x", "ㄒ"},
                            {"zh", "ㄓ"}, {"ch", "ㄔ"}, {"sh", "ㄕ"}, {"r", "ㄖ"}, {"z", "ㄗ"}, {"c", "ㄘ"}, {"s", "ㄙ"}};
    EXPECT_EQ(Map::initialMap(), initials);
    const Table finals = {{"a", "ㄚ"},    {"o", "ㄛ"},   {"e", "ㄜ"},   {"ie", "ㄝ"},   {"ai", "ㄞ"},   {"ei", "ㄟ"},  {"ao", "ㄠ"},
                          {"ou", "ㄡ"},   {"an", "ㄢ"},  {"en", "ㄣ"},  {"ang", "ㄤ"},  {"eng", "ㄥ"},  {"er", "ㄦ"},  {"i", "ㄧ"},
                          {"u", "ㄨ"},    {"v", "ㄩ"},   {"ii", "ㄭ"},  {"iii", "十"},  {"ve", "月"},   {"ia", "压"},  {"ian", "言"},
                          {"iang", "阳"}, {"iao", "要"}, {"in", "阴"},  {"ing", "应"},  {"iong", "用"}, {"iou", "又"}, {"ong", "中"},
                          {"ua", "穵"},   {"uai", "外"}, {"uan", "万"}, {"uang", "王"}, {"uei", "为"},  {"uen", "文"}, {"ueng", "瓮"},
                          {"uo", "我"},   {"van", "元"}, {"vn", "云"}};
    EXPECT_EQ(Map::finalMap(), finals);
    const std::unordered_set<std::string> punctuation = {";",      ":",  ",", ".", "!",      "?",      "/", "\u2014",
                                                         "\u2026", "\"", "(", ")", "\u201c", "\u201d", " "};
    EXPECT_EQ(Map::allowedPunctuation(), punctuation);
}

TEST(MandarinBopomofoMap, EncodesSyllables) {
    const struct {
        std::string base;
        int tone;
        bool erhua;
        std::optional<std::string> expected;
    } cases[] = {
        {"zhong", 1, false, "ㄓ中1"},
        {"shi", 4, false, "ㄕ十4"},
        {"zi", 3, false, "ㄗㄭ3"},
        {"ju", 4, false, "ㄐㄩ4"},
        {"yuan", 2, false, "元2"},
        {"dui", 4, false, "ㄉ为4"},
        {"hua", 1, true, "ㄏ穵ㄦ1"},
        {"er", 2, false, "ㄦ2"},
        // Two-letter initials are tried first; apical and retroflex vowels.
        {"zha", 1, false, "ㄓㄚ1"},
        {"ci", 2, false, "ㄘㄭ2"},
        {"si", 1, false, "ㄙㄭ1"},
        {"chi", 1, false, "ㄔ十1"},
        {"ri", 4, false, "ㄖ十4"},
        {"ji", 1, false, "ㄐㄧ1"},
        // u after j, q, x; abbreviated finals after an initial only.
        {"que", 4, false, "ㄑ月4"},
        {"xuan", 1, false, "ㄒ元1"},
        {"jun", 4, false, "ㄐ云4"},
        {"jiu", 3, false, "ㄐ又3"},
        {"lun", 2, false, "ㄌ文2"},
        {"lv", 4, false, "ㄌㄩ4"},
        {"lve", 4, false, "ㄌ月4"},
        {"nu", 3, false, "ㄋㄨ3"},
        {"iu", 1, false, std::nullopt},
        // A bare initial is written alone; tones outside 1 to 5 add no digit.
        {"m", 2, false, "ㄇ2"},
        {"ma", 0, false, "ㄇㄚ"},
        {"ma", 6, true, "ㄇㄚㄦ"},
        {"", 1, false, std::nullopt},
        {"hm", 1, false, std::nullopt},
        {"yo", 1, false, std::nullopt},
        {"ng", 2, false, std::nullopt},
        {"Zhong", 1, false, std::nullopt},
        {"jui", 4, false, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Map::encode(c.base, c.tone, c.erhua), c.expected) << c.base << c.tone;
    }
}

TEST(MandarinBopomofoMap, RespellsYAndW) {
    const std::pair<std::string, std::string> spellings[] = {
        {"yi", "i"},      {"ya", "ia"},     {"ye", "ie"},    {"yao", "iao"},   {"you", "iou"}, {"yan", "ian"},
        {"yin", "in"},    {"yang", "iang"}, {"ying", "ing"}, {"yong", "iong"}, {"wu", "u"},    {"wa", "ua"},
        {"wo", "uo"},     {"wai", "uai"},   {"wei", "uei"},  {"wan", "uan"},   {"wen", "uen"}, {"wang", "uang"},
        {"weng", "ueng"}, {"yu", "v"},      {"yue", "ve"},   {"yuan", "van"},  {"yun", "vn"},
    };
    for (const auto& [spelling, final] : spellings) {
        EXPECT_EQ(Map::encode(spelling, 1, false), Map::finalMap().at(final) + "1") << spelling;
    }
    // Only whole syllables are respelled.
    EXPECT_EQ(Map::encode("yia", 1, false), std::nullopt);
}

TEST(MandarinBopomofoMap, EveryInitialSplitsOff) {
    for (const auto& [initial, symbol] : Map::initialMap()) {
        EXPECT_EQ(Map::encode(initial + "a", 4, false), symbol + "ㄚ4") << initial;
    }
}
