#include "korvane/tts/kokoro/g2p/mandarin/MandarinNumberNormalizer.h"

#include <array>
#include <functional>
#include <utility>
#include <vector>

#include "korvane/shared/AppLogger.h"
#include "platform/text/CharacterProperties.h"
#include "platform/text/NumberParsing.h"
#include "platform/text/TextRegex.h"
#include "platform/text/TextRegexError.h"
#include "platform/text/Unicode.h"

namespace korvane::MandarinNumberNormalizer {

namespace {

constexpr std::array<std::string_view, 10> digits = {"零", "一", "二", "三", "四", "五", "六", "七", "八", "九"};
constexpr std::array<std::string_view, 4> groupUnits = {"", "万", "亿", "兆"};

std::string digit(std::uint64_t value) {
    return std::string(digits[value]);
}

// One group of four digits; tens of a leading group below 20 drop their 一 (十五, but 一万零一十五).
std::string fourDigitChunk(std::uint64_t value, bool isHighest) {
    const std::uint64_t q = value / 1000;
    const std::uint64_t h = value / 100 % 10;
    const std::uint64_t t = value / 10 % 10;
    const std::uint64_t o = value % 10;
    std::string out;
    enum class Place { hundreds, tens, ones, done };
    Place place = Place::done;
    if (value == 0) return out;
    if (value >= 1000) {
        out += digit(q) + "千";
        if (h >= 1) {
            place = Place::hundreds;
        } else if (t >= 1) {
            out += "零";
            place = Place::tens;
        } else if (o >= 1) {
            out += "零";
            place = Place::ones;
        }
    } else {
        place = h >= 1 ? Place::hundreds : t >= 1 ? Place::tens : Place::ones;
    }
    if (place == Place::hundreds) {
        out += digit(h) + "百";
        if (t >= 1) {
            place = Place::tens;
        } else if (o >= 1) {
            out += "零";
            place = Place::ones;
        } else {
            place = Place::done;
        }
    }
    if (place == Place::tens) {
        out += (value >= 10 && value <= 19 && isHighest) ? std::string("十") : digit(t) + "十";
        place = Place::ones;
    }
    if (place == Place::ones && o >= 1) out += digit(o);
    return out;
}

// integer(…) of the rules: the text itself when it is not a 64-bit integer.
std::string intToHanzi(const std::string& text) {
    if (text.empty()) return text;
    const auto value = platform::text::parseInteger<std::int64_t>(text);
    return value ? cardinal(*value) : text;
}

using Groups = std::vector<std::string>;
struct Rule {
    platform::text::TextRegex pattern;
    std::function<std::string(const Groups&)> transform;
};

const std::vector<Rule>& pipeline() {
    // The patterns are constants; compiling them once serves every call.
    static const std::vector<Rule> rules = [] {
        auto rule = [](std::string_view pattern, std::function<std::string(const Groups&)> transform) {
            return Rule{platform::text::TextRegex(pattern), std::move(transform)};
        };
        auto date = [](const Groups& g) { return digitString(g[1]) + "年" + intToHanzi(g[2]) + "月" + intToHanzi(g[3]) + "日"; };
        auto money = [](std::string unit) { return [unit](const Groups& g) { return decimal(g[1]) + unit; }; };
        std::vector<Rule> list;
        list.push_back(rule(R"((\d{4})年(\d{1,2})月(\d{1,2})[日号])", date));
        list.push_back(rule(R"((\d{4})年(\d{1,2})月)", [](const Groups& g) { return digitString(g[1]) + "年" + intToHanzi(g[2]) + "月"; }));
        list.push_back(rule(R"((\d{4})[-/](\d{1,2})[-/](\d{1,2})\b)", date));
        list.push_back(rule(R"((\d{4})年)", [](const Groups& g) { return digitString(g[1]) + "年"; }));
        list.push_back(rule(R"((\d{1,2}):(\d{2}):(\d{2}))",
                            [](const Groups& g) { return intToHanzi(g[1]) + "点" + intToHanzi(g[2]) + "分" + intToHanzi(g[3]) + "秒"; }));
        list.push_back(rule(R"((\d{1,2}):(\d{2}))", [](const Groups& g) { return intToHanzi(g[1]) + "点" + intToHanzi(g[2]) + "分"; }));
        list.push_back(rule(R"([¥￥](\d+(?:\.\d+)?))", money("元")));
        list.push_back(rule(R"(\$(\d+(?:\.\d+)?))", money("美元")));
        list.push_back(rule(R"(€(\d+(?:\.\d+)?))", money("欧元")));
        list.push_back(rule(R"(£(\d+(?:\.\d+)?))", money("英镑")));
        // A match that could start inside a run of digits starts at the run's first digit as well,
        // so the look-behind only spares the search from trying every digit of a long run (which
        // took time quadratic in its length).
        list.push_back(rule(R"((?<!\d)(\d+(?:\.\d+)?)%)", [](const Groups& g) { return "百分之" + decimal(g[1]); }));
        // The denominator is said first.
        list.push_back(rule(R"((?<!\d)(\d+)/(\d+))", [](const Groups& g) { return intToHanzi(g[2]) + "分之" + intToHanzi(g[1]); }));
        list.push_back(rule(R"((?<!\d)\d+\.\d+)", [](const Groups& g) { return decimal(g[0]); }));
        list.push_back(rule(R"(\d+)", [](const Groups& g) { return intToHanzi(g[0]); }));
        return list;
    }();
    return rules;
}

const AppLogger& logger() {
    static const AppLogger instance("MandarinNumberNormalizer");
    return instance;
}

std::string applyRules(std::string_view text) {
    std::string result(text);
    for (const auto& rule : pipeline()) {
        try {
            result =
                rule.pattern.replaceAll(result, [&](const platform::text::TextRegexMatch& match) { return rule.transform(match.texts()); });
        } catch (const platform::text::TextRegexError& error) {
            // Only a text beyond what ICU can search gets here; its numbers stay as written.
            logger().warning("Number rule skipped: " + error.description());
        }
    }
    return result;
}

// The length of the UTF-8 scalar at the offset and whether it is a decimal digit; a byte that
// starts no well-formed scalar counts as one non-digit.
std::pair<std::size_t, bool> scalarAt(std::string_view text, std::size_t at) {
    const auto lead = static_cast<unsigned char>(text[at]);
    if (lead < 0x80) return {1, lead >= '0' && lead <= '9'};
    const std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    if (length == 1 || at + length > text.size()) return {1, false};
    char32_t scalar = lead & (0x7F >> length);
    for (std::size_t k = 1; k < length; ++k) {
        const auto next = static_cast<unsigned char>(text[at + k]);
        if ((next & 0xC0) != 0x80) return {1, false};
        scalar = (scalar << 6) | (next & 0x3F);
    }
    return {length, platform::text::isDecimalDigit(scalar)};
}

}  // namespace

// The rules run between the runs too long to read, so no search holds more than such a run and
// ICU's backtracking never runs out of room on a long one.
std::string normalize(std::string_view text) {
    std::string result;
    std::size_t pieceStart = 0;
    std::size_t runStart = 0;
    std::size_t runDigits = 0;
    auto endRun = [&](std::size_t at) {
        if (runDigits > longestReadRun) {
            result += applyRules(text.substr(pieceStart, runStart - pieceStart));
            result += text.substr(runStart, at - runStart);
            pieceStart = at;
        }
        runDigits = 0;
    };
    for (std::size_t at = 0; at < text.size();) {
        const auto [length, isDigit] = scalarAt(text, at);
        if (isDigit) {
            if (runDigits++ == 0) runStart = at;
        } else {
            endRun(at);
        }
        at += length;
    }
    endRun(text.size());
    return result + applyRules(text.substr(pieceStart));
}

std::string cardinal(std::int64_t value) {
    if (value == 0) return "零";
    // The magnitude as unsigned, so the smallest value needs no negation of its own.
    const bool negative = value < 0;
    const std::uint64_t magnitude = negative ? std::uint64_t{0} - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
    const std::string sign = negative ? "负" : "";

    std::vector<std::uint64_t> groups;
    for (std::uint64_t rest = magnitude; rest > 0; rest /= 10000) groups.push_back(rest % 10000);
    if (groups.size() > groupUnits.size()) return sign + digitString(std::to_string(magnitude));

    std::string out;
    bool written = false;
    for (std::size_t index = groups.size(); index-- > 0;) {
        const std::uint64_t group = groups[index];
        if (group == 0) continue;
        if (written && group < 1000) out += "零";
        out += fourDigitChunk(group, !written);
        out += groupUnits[index];
        written = true;
    }
    return sign + out;
}

std::string decimal(std::string_view text) {
    const std::size_t dot = text.find('.');
    const std::string_view integerPart = text.substr(0, dot);
    const auto value = platform::text::parseInteger<std::int64_t>(integerPart);
    const std::string integerReading = value ? cardinal(*value) : digitString(integerPart);
    if (dot == std::string_view::npos) return integerReading;
    std::string_view fraction = text.substr(dot + 1);
    while (fraction.size() > 1 && fraction.back() == '0') fraction.remove_suffix(1);
    if (fraction.empty() || fraction == "0") return integerReading;
    return integerReading + "点" + digitString(fraction);
}

std::string digitString(std::string_view text) {
    std::string out;
    for (const auto& character : platform::text::graphemeClusters(text)) {
        if (const auto number = platform::text::numericValue(character);
            number && *number >= 0 && *number <= 9 && *number == static_cast<int>(*number)) {
            out += digits[static_cast<std::size_t>(*number)];
        } else if (character == "-") {
            out += "负";
        } else if (character == ".") {
            out += "点";
        }
    }
    return out;
}

}  // namespace korvane::MandarinNumberNormalizer
