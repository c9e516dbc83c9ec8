#include "korvane/tts/ssml/SayAsInterpreter.h"

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "korvane/shared/TextTrimming.h"
#include "platform/text/CharacterProperties.h"
#include "platform/text/NumberParsing.h"
#include "platform/text/SpellOut.h"
#include "platform/text/Split.h"
#include "platform/text/Unicode.h"

namespace korvane::SayAsInterpreter {

namespace {

using platform::text::parseInteger;

constexpr std::array<std::string_view, 10> digitWords = {"zero", "one", "two", "three", "four", "five", "six", "seven", "eight", "nine"};

constexpr std::array<std::string_view, 20> ordinalWords = {
    "",      "first",    "second",  "third",      "fourth",     "fifth",     "sixth",     "seventh",     "eighth",     "ninth",
    "tenth", "eleventh", "twelfth", "thirteenth", "fourteenth", "fifteenth", "sixteenth", "seventeenth", "eighteenth", "nineteenth",
};

constexpr std::array<std::string_view, 13> monthNames = {"",     "January", "February",  "March",   "April",    "May",     "June",
                                                         "July", "August",  "September", "October", "November", "December"};

// The maximal runs of decimal digits (general category Nd, the "\d+" of a pattern), left to
// right, found in one pass over valid UTF-8.
std::vector<std::string_view> digitRuns(std::string_view text) {
    std::vector<std::string_view> runs;
    std::size_t runStart = std::string_view::npos;
    for (std::size_t at = 0; at < text.size();) {
        const auto lead = static_cast<unsigned char>(text[at]);
        const std::size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
        const auto scalar = platform::text::firstScalar(text.substr(at, length));  // whole: the text is valid
        const bool digit = scalar && platform::text::isDecimalDigit(*scalar);
        if (digit && runStart == std::string_view::npos) runStart = at;
        if (!digit && runStart != std::string_view::npos) {
            runs.push_back(text.substr(runStart, at - runStart));
            runStart = std::string_view::npos;
        }
        at += length;
    }
    if (runStart != std::string_view::npos) runs.push_back(text.substr(runStart));
    return runs;
}

std::optional<std::int64_t> parseInt(std::string_view text) {
    return parseInteger<std::int64_t>(text);
}

bool endsWith(std::string_view text, std::string_view ending) {
    return text.size() >= ending.size() && text.substr(text.size() - ending.size()) == ending;
}

std::string joined(const std::vector<std::string>& words) {
    std::string result;
    for (const auto& word : words) {
        if (!result.empty()) result += ' ';
        result += word;
    }
    return result;
}

// The characters of the text that pass the test, in order.
std::string keeping(std::string_view text, const std::function<bool(const std::string&)>& keep) {
    std::string kept;
    for (const auto& character : platform::text::graphemeClusters(text))
        if (keep(character)) kept += character;
    return kept;
}

bool isNumberCharacter(const std::string& character) {
    return platform::text::isNumber(character);
}

// The spelled integer; the formatter has always had English rules here, but should it fail the
// digits stand in, as the cardinal rule's give-up would leave them.
std::string cardinalWords(std::int64_t value) {
    return platform::text::spellOut(value).value_or(std::to_string(value));
}

std::string ordinalWord(std::int64_t n) {
    if (n >= 1 && n <= 19) return std::string(ordinalWords[static_cast<std::size_t>(n)]);
    const auto spelled = platform::text::spellOut(n);
    if (!spelled) return std::to_string(n) + "th";
    std::string words = *spelled;

    struct Ending {
        std::string_view ending;
        std::string_view replacement;
    };
    const std::int64_t lastTwo = n % 100;
    if (lastTwo >= 11 && lastTwo <= 13) {
        constexpr std::array<Ending, 3> teens{{{"eleven", "eleventh"}, {"twelve", "twelfth"}, {"thirteen", "thirteenth"}}};
        const Ending& teen = teens[static_cast<std::size_t>(lastTwo - 11)];
        if (endsWith(words, teen.ending)) return words.substr(0, words.size() - teen.ending.size()) + std::string(teen.replacement);
    } else {
        // By the last digit; digits 4, 6 and 7 take a plain "th".
        constexpr std::array<Ending, 10> byLastDigit{{{"y", "ieth"},
                                                      {"one", "first"},
                                                      {"two", "second"},
                                                      {"three", "third"},
                                                      {"", ""},
                                                      {"five", "fifth"},
                                                      {"", ""},
                                                      {"", ""},
                                                      {"eight", "eighth"},
                                                      {"nine", "ninth"}}};
        const Ending& rule = byLastDigit[static_cast<std::size_t>(n % 10)];
        if (!rule.ending.empty() && endsWith(words, rule.ending))
            return words.substr(0, words.size() - rule.ending.size()) + std::string(rule.replacement);
    }
    return words + "th";
}

std::optional<std::string> cardinal(std::string_view text) {
    const std::string kept = keeping(text, [](const std::string& c) { return c == "-" || isNumberCharacter(c); });
    const auto value = parseInt(kept);
    if (!value) return std::nullopt;
    return platform::text::spellOut(*value);
}

std::optional<std::string> ordinal(std::string_view text) {
    const auto value = parseInt(keeping(text, isNumberCharacter));
    if (!value) return std::nullopt;
    return ordinalWord(*value);
}

std::string digits(std::string_view text) {
    std::vector<std::string> words;
    for (const auto& character : platform::text::graphemeClusters(text))
        if (character.size() == 1 && character[0] >= '0' && character[0] <= '9') words.emplace_back(digitWords[character[0] - '0']);
    return joined(words);
}

std::string characters(std::string_view text) {
    return joined(platform::text::graphemeClusters(text));
}

std::string yearWords(std::int64_t year) {
    if (year < 1000 || year > 9999) return cardinalWords(year);
    const std::int64_t century = year / 100;
    const std::int64_t lastTwo = year % 100;
    if (lastTwo == 0) return year == 2000 ? "two thousand" : cardinalWords(century) + " hundred";
    if (year >= 2001 && year <= 2009) return "two thousand " + cardinalWords(year % 10);
    if (lastTwo >= 10) return cardinalWords(century) + " " + cardinalWords(lastTwo);
    return cardinalWords(century) + " oh " + cardinalWords(lastTwo);
}

std::optional<std::string> date(std::string_view text, std::optional<std::string_view> format) {
    std::vector<std::int64_t> components;
    const std::string valid = platform::text::repairUtf8(text);
    for (const auto run : digitRuns(valid))
        if (auto value = parseInt(run)) components.push_back(*value);
    if (components.empty()) return std::nullopt;

    enum Part { month, day, year };
    const std::string order = format ? platform::text::lowercased(*format) : "mdy";
    std::vector<Part> parts;
    if (order == "dmy") {
        parts = {day, month, year};
    } else if (order == "ymd") {
        parts = {year, month, day};
    } else if (order == "md") {
        parts = {month, day};
    } else if (order == "dm") {
        parts = {day, month};
    } else if (order == "y") {
        parts = {year};
    } else if (order == "m") {
        parts = {month};
    } else if (order == "d") {
        parts = {day};
    } else {
        parts = {month, day, year};
    }
    if (components.size() < parts.size()) return std::nullopt;

    std::vector<std::string> words;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const std::int64_t value = components[i];
        switch (parts[i]) {
            case month:
                if (value < 1 || value > 12) return std::nullopt;
                words.emplace_back(monthNames[static_cast<std::size_t>(value)]);
                break;
            case day:
                words.push_back(ordinalWord(value));
                break;
            case year:
                words.push_back(yearWords(value));
                break;
        }
    }
    return joined(words);
}

// The value of the first run of digits followed by `mark`, 0 when none is or it does not parse
// (the first match of "(\d+)" and the mark). The text is valid UTF-8.
std::int64_t firstCountBefore(std::string_view text, char mark) {
    for (const auto run : digitRuns(text)) {
        const std::size_t end = static_cast<std::size_t>(run.data() - text.data()) + run.size();
        if (end < text.size() && text[end] == mark) return parseInt(run).value_or(0);
    }
    return 0;
}

std::optional<std::string> duration(std::string_view text) {
    const std::string valid = platform::text::repairUtf8(text);
    const std::int64_t minutes = firstCountBefore(valid, '\'');
    const std::int64_t seconds = firstCountBefore(valid, '"');
    std::vector<std::string> words;
    if (minutes >= 1) words.push_back(cardinalWords(minutes) + (minutes == 1 ? " minute" : " minutes"));
    if (seconds >= 1) words.push_back(cardinalWords(seconds) + (seconds == 1 ? " second" : " seconds"));
    if (words.empty()) return std::nullopt;
    return joined(words);
}

std::optional<std::string> clock(std::string_view text) {
    std::vector<std::int64_t> values;
    for (auto piece : platform::text::splitOmittingEmpty(text, ':'))
        if (auto value = parseInt(TextTrimming::trimmingWhitespace(piece))) values.push_back(*value);
    if (values.size() < 2) return std::nullopt;
    const std::int64_t hours = values[0];
    const std::int64_t minutes = values[1];
    if (minutes == 0) return cardinalWords(hours) + " o'clock";
    if (minutes >= 10) return cardinalWords(hours) + " " + cardinalWords(minutes);
    return cardinalWords(hours) + " oh " + cardinalWords(minutes);
}

std::optional<std::string> time(std::string_view text) {
    if (text.find_first_of("'\"") != std::string_view::npos) return duration(text);
    if (text.find(':') != std::string_view::npos) return clock(text);
    return std::nullopt;
}

bool isPowerOfTen(std::int64_t value) {
    while (value >= 10 && value % 10 == 0) value /= 10;
    return value == 1;
}

// A hundred, a thousand or a million as a denominator loses its "one": two hundredths.
std::string denominatorWord(std::int64_t denominator) {
    std::string word = ordinalWord(denominator);
    constexpr std::string_view one = "one ";
    if (denominator >= 100 && isPowerOfTen(denominator) && word.starts_with(one)) word.erase(0, one.size());
    return word;
}

std::optional<std::string> simpleFraction(std::string_view text) {
    const auto parts = platform::text::splitOmittingEmpty(text, '/');
    if (parts.size() != 2) return std::nullopt;
    const auto numerator = parseInt(TextTrimming::trimmingWhitespace(parts[0]));
    const auto denominator = parseInt(TextTrimming::trimmingWhitespace(parts[1]));
    if (!numerator || !denominator || *denominator < 1) return std::nullopt;
    const std::int64_t n = *numerator;
    if (*denominator == 2) return n == 1 ? "one half" : cardinalWords(n) + " halves";
    if (*denominator == 4) return n == 1 ? "one quarter" : cardinalWords(n) + " quarters";
    return cardinalWords(n) + " " + denominatorWord(*denominator) + (n == 1 ? "" : "s");
}

std::optional<std::string> fraction(std::string_view text) {
    std::string spaced(text);
    for (char& c : spaced)
        if (c == '+') c = ' ';
    const auto parts = platform::text::splitOmittingEmpty(spaced, ' ');
    if (parts.size() == 2) {
        const auto whole = parseInt(parts[0]);
        const auto part = simpleFraction(parts[1]);
        if (whole && part) return cardinalWords(*whole) + " and " + *part;
    }
    return simpleFraction(text);
}

}  // namespace

std::string interpret(std::string_view content, std::string_view interpretAs, std::optional<std::string_view> format) {
    const std::string key = TextTrimming::trimmingWhitespace(platform::text::lowercased(interpretAs));
    const std::string text = TextTrimming::trimmingWhitespace(content);

    std::optional<std::string> result;
    if (key == "characters" || key == "spell-out") {
        result = characters(text);
    } else if (key == "cardinal" || key == "number") {
        result = cardinal(text);
    } else if (key == "ordinal") {
        result = ordinal(text);
    } else if (key == "digits") {
        result = digits(text);
    } else if (key == "date") {
        result = date(text, format);
    } else if (key == "time") {
        result = time(text);
    } else if (key == "telephone") {
        result = digits(keeping(text, isNumberCharacter));
    } else if (key == "fraction") {
        result = fraction(text);
    } else {
        return std::string(content);
    }
    return result ? *result : text;
}

}  // namespace korvane::SayAsInterpreter
