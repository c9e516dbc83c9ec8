#include "korvane/tts/kokoro/g2p/mandarin/MandarinBopomofoMap.h"

#include <array>

namespace korvane::MandarinBopomofoMap {

namespace {

// Two-letter initials first, so "zh" is not read as "z".
constexpr std::array<std::string_view, 21> initialPrefixes = {"zh", "ch", "sh", "b", "p", "m", "f", "d", "t", "n", "l",
                                                              "g",  "k",  "h",  "j", "q", "x", "r", "z", "c", "s"};

// Whole syllables written with y or w, respelled before the initial is split off.
const std::unordered_map<std::string_view, std::string_view>& lookupSpellings() {
    static const std::unordered_map<std::string_view, std::string_view> spellings = {
        {"yi", "i"},      {"ya", "ia"},     {"ye", "ie"},    {"yao", "iao"},   {"you", "iou"}, {"yan", "ian"},
        {"yin", "in"},    {"yang", "iang"}, {"ying", "ing"}, {"yong", "iong"}, {"wu", "u"},    {"wa", "ua"},
        {"wo", "uo"},     {"wai", "uai"},   {"wei", "uei"},  {"wan", "uan"},   {"wen", "uen"}, {"wang", "uang"},
        {"weng", "ueng"}, {"yu", "v"},      {"yue", "ve"},   {"yuan", "van"},  {"yun", "vn"},
    };
    return spellings;
}

bool isOneOf(std::string_view value, std::initializer_list<std::string_view> options) {
    for (const auto option : options)
        if (value == option) return true;
    return false;
}

}  // namespace

const std::unordered_map<std::string, std::string>& initialMap() {
    static const std::unordered_map<std::string, std::string> map = {
        {"b", "ㄅ"},  {"p", "ㄆ"},  {"m", "ㄇ"},  {"f", "ㄈ"}, {"d", "ㄉ"}, {"t", "ㄊ"}, {"n", "ㄋ"},
        {"l", "ㄌ"},  {"g", "ㄍ"},  {"k", "ㄎ"},  {"h", "ㄏ"}, {"j", "ㄐ"}, {"q", "ㄑ"}, {"x", "ㄒ"},
        {"zh", "ㄓ"}, {"ch", "ㄔ"}, {"sh", "ㄕ"}, {"r", "ㄖ"}, {"z", "ㄗ"}, {"c", "ㄘ"}, {"s", "ㄙ"},
    };
    return map;
}

const std::unordered_map<std::string, std::string>& finalMap() {
    static const std::unordered_map<std::string, std::string> map = {
        {"a", "ㄚ"},   {"o", "ㄛ"},    {"e", "ㄜ"},    {"ie", "ㄝ"},  {"ai", "ㄞ"},  {"ei", "ㄟ"},   {"ao", "ㄠ"},  {"ou", "ㄡ"},
        {"an", "ㄢ"},  {"en", "ㄣ"},   {"ang", "ㄤ"},  {"eng", "ㄥ"}, {"er", "ㄦ"},  {"i", "ㄧ"},    {"u", "ㄨ"},   {"v", "ㄩ"},
        {"ii", "ㄭ"},  {"iii", "十"},  {"ve", "月"},   {"ia", "压"},  {"ian", "言"}, {"iang", "阳"}, {"iao", "要"}, {"in", "阴"},
        {"ing", "应"}, {"iong", "用"}, {"iou", "又"},  {"ong", "中"}, {"ua", "穵"},  {"uai", "外"},  {"uan", "万"}, {"uang", "王"},
        {"uei", "为"}, {"uen", "文"},  {"ueng", "瓮"}, {"uo", "我"},  {"van", "元"}, {"vn", "云"},
    };
    return map;
}

const std::unordered_set<std::string>& allowedPunctuation() {
    static const std::unordered_set<std::string> set = {";", ":", ",", ".", "!", "?", "/", "—", "…", "\"", "(", ")", "“", "”", " "};
    return set;
}

std::optional<std::string> encode(std::string_view syllable, int tone, bool erhua) {
    if (syllable.empty()) return std::nullopt;
    std::string_view spelling = syllable;
    if (const auto respelled = lookupSpellings().find(spelling); respelled != lookupSpellings().end()) spelling = respelled->second;

    std::string_view initial;
    for (const auto prefix : initialPrefixes) {
        if (spelling.starts_with(prefix)) {
            initial = prefix;
            break;
        }
    }
    std::string final(spelling.substr(initial.size()));
    if (final == "i") {
        if (isOneOf(initial, {"z", "c", "s"})) final = "ii";
        if (isOneOf(initial, {"zh", "ch", "sh", "r"})) final = "iii";
    }
    if (isOneOf(initial, {"j", "q", "x"}) && final.starts_with('u')) final[0] = 'v';

    std::string out;
    if (!initial.empty()) {
        if (final == "ui") final = "uei";
        if (final == "un") final = "uen";
        if (final == "iu") final = "iou";
        out = initialMap().at(std::string(initial));
    }
    if (!final.empty()) {
        const auto symbol = finalMap().find(final);
        if (symbol == finalMap().end()) return std::nullopt;
        out += symbol->second;
    }
    if (erhua) out += finalMap().at("er");
    if (tone >= 1 && tone <= 5) out += static_cast<char>('0' + tone);
    if (out.empty()) return std::nullopt;
    return out;
}

}  // namespace korvane::MandarinBopomofoMap
