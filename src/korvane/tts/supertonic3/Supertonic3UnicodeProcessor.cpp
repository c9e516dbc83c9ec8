#include "korvane/tts/supertonic3/Supertonic3UnicodeProcessor.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <utility>

#include "korvane/shared/DecodingError.h"
#include "korvane/shared/TextTrimming.h"
#include "korvane/tts/supertonic3/Supertonic3Constants.h"
#include "korvane/tts/supertonic3/Supertonic3Error.h"
#include "korvane/tts/supertonic3/Supertonic3Files.h"
#include "korvane/tts/supertonic3/Supertonic3Patterns.h"
#include "platform/text/CharacterProperties.h"
#include "platform/text/Normalization.h"
#include "platform/text/TextBreaks.h"
#include "platform/text/Unicode.h"
#include "platform/text/Utf8Encoding.h"

namespace korvane {

namespace {

using Pair = std::pair<std::string_view, std::string_view>;

constexpr std::array<Pair, 17> symbolReplacements = {{
    {"\u2013", "-"},
    {"\u2011", "-"},
    {"\u2014", "-"},
    {"_", " "},
    {"\u201C", "\""},
    {"\u201D", "\""},
    {"\u2018", "'"},
    {"\u2019", "'"},
    {"\u00B4", "'"},
    {"`", "'"},
    {"[", " "},
    {"]", " "},
    {"|", " "},
    {"/", " "},
    {"#", " "},
    {"\u2192", " "},
    {"\u2190", " "},
}};

constexpr std::array<std::string_view, 5> decorativeSymbols = {"\u2665", "\u2606", "\u2661", "\u00A9", "\\"};

constexpr std::array<Pair, 3> expressionReplacements = {{{"@", " at "}, {"e.g.,", "for example, "}, {"i.e.,", "that is, "}}};

constexpr std::array<Pair, 7> blankBeforePunctuation = {
    {{" ,", ","}, {" .", "."}, {" !", "!"}, {" ?", "?"}, {" ;", ";"}, {" :", ":"}, {" '", "'"}}};

// Highest scalar value plus one: indexer entries at or past it are never read.
constexpr std::size_t scalarLimit = 0x110000;

bool isEmoji(char32_t c) {
    return (c >= 0x1F300 && c <= 0x1F64F) || (c >= 0x1F680 && c <= 0x1F6FF) || (c >= 0x1F700 && c <= 0x1F7FF) ||
           (c >= 0x1F800 && c <= 0x1F9FF) || (c >= 0x1FA00 && c <= 0x1FAFF) || (c >= 0x2600 && c <= 0x26FF) ||
           (c >= 0x2700 && c <= 0x27BF) || (c >= 0x1F1E6 && c <= 0x1F1FF);
}

void replaceAll(std::string& text, std::string_view from, std::string_view to) {
    std::string result;
    std::size_t start = 0;
    for (auto found = text.find(from); found != std::string::npos; found = text.find(from, start)) {
        result.append(text, start, found - start).append(to);
        start = found + from.size();
    }
    if (start == 0) return;
    result.append(text, start);
    text = std::move(result);
}

const std::optional<platform::text::TextRegex>& whitespaceRun() {
    static const auto regex = Supertonic3Patterns::compiled(u"\\s+");
    return regex;
}

const std::optional<platform::text::TextRegex>& closingMark() {
    static const auto regex = Supertonic3Patterns::compiled(
        u"[.!?;:,'\"\\u201C\\u201D\\u2018\\u2019)\\]}\u2026\u3002\u300D\u300F\u3011\u3009\u300B\u203A\u00BB]$");
    return regex;
}

// Reads the list without building a document: only integers at the top level are kept.
class IndexerReader : public nlohmann::json_sax<nlohmann::json> {
public:
    std::vector<std::int64_t> values;
    bool corrupted = false;

    bool null() override { return mismatch(); }
    bool boolean(bool) override { return mismatch(); }
    bool number_integer(number_integer_t value) override { return add(value); }
    bool number_unsigned(number_unsigned_t value) override {
        if (value > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return mismatch();
        return add(static_cast<std::int64_t>(value));
    }
    bool number_float(number_float_t value, const string_t&) override {
        // A whole number written with a fraction part (3.0) still reads as an integer.
        if (value != std::trunc(value) || !(value >= -0x1p63 && value < 0x1p63)) return mismatch();
        return add(static_cast<std::int64_t>(value));
    }
    bool string(string_t&) override { return mismatch(); }
    bool binary(binary_t&) override { return mismatch(); }
    bool start_object(std::size_t) override { return mismatch(); }
    bool key(string_t&) override { return mismatch(); }
    bool end_object() override { return mismatch(); }
    bool start_array(std::size_t) override {
        if (opened_) return mismatch();
        opened_ = true;
        return true;
    }
    bool end_array() override { return true; }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
        corrupted = true;
        return false;
    }

private:
    bool add(std::int64_t value) {
        if (!opened_) return mismatch();
        if (values.size() < scalarLimit) values.push_back(value);
        return true;
    }
    bool mismatch() {
        mismatched_ = true;
        return false;
    }
    bool opened_ = false;
    bool mismatched_ = false;
};

}  // namespace

std::vector<std::int64_t> Supertonic3UnicodeProcessor::decodeIndexer(std::string_view json) {
    IndexerReader reader;
    const bool parsed = nlohmann::json::sax_parse(json, &reader);
    if (reader.corrupted) throw DecodingError::dataCorrupted();
    if (!parsed) throw DecodingError::typeMismatch("");
    return std::move(reader.values);
}

std::vector<std::int64_t> Supertonic3UnicodeProcessor::loadIndexer(const std::filesystem::path& file) {
    try {
        return decodeIndexer(Supertonic3Files::read(file));
    } catch (const std::exception& error) {
        throw Supertonic3Error::unicodeIndexerLoadFailed(platform::describe(error));
    }
}

std::string Supertonic3UnicodeProcessor::preprocess(std::string_view input, std::string_view lang) {
    std::string text;
    for (char32_t c : platform::text::scalars(platform::text::compatibilityDecomposed(input)))
        if (!isEmoji(c)) platform::text::appendUtf8(text, c);
    for (const auto& [from, to] : symbolReplacements) replaceAll(text, from, to);
    for (auto symbol : decorativeSymbols) replaceAll(text, symbol, "");
    for (const auto& [from, to] : expressionReplacements) replaceAll(text, from, to);
    for (const auto& [from, to] : blankBeforePunctuation) replaceAll(text, from, to);
    while (text.find("\"\"") != std::string::npos) replaceAll(text, "\"\"", "\"");
    while (text.find("''") != std::string::npos) replaceAll(text, "''", "'");
    if (whitespaceRun()) text = whitespaceRun()->replaceAll(std::string_view(text), std::string_view(" "));
    text = TextTrimming::trimmingWhitespaceAndNewlines(text);
    if (!text.empty() && closingMark() && !closingMark()->contains(std::string_view(text))) text += ".";
    const std::string tag(lang);
    return "<" + tag + ">" + text + "</" + tag + ">";
}

std::vector<std::string> Supertonic3UnicodeProcessor::fittingPieces(std::string_view text, std::string_view lang) {
    const auto fits = [&](std::string_view candidate) {
        return platform::text::scalars(preprocess(candidate, lang)).size() <= static_cast<std::size_t>(Supertonic3Constants::textTFixed);
    };
    if (!Supertonic3Constants::isAvailable(lang) || fits(text)) return {std::string(text)};

    std::string repaired;
    if (!platform::text::isValidUtf8(text)) text = repaired = platform::text::repairUtf8(text);
    // The text is read a unit at a time: a character, or a run of scalars of a longer one, so a
    // character of many combining marks is cut between them into pieces that fit.
    platform::text::BoundedCharacters units(text, Supertonic3Constants::longestCharacter);
    // Where the units from `from` end: only those a piece is looked for in, never the whole text.
    std::vector<std::size_t> bounds;
    // How many units past `from` there are, up to `count`.
    const auto reach = [&](std::size_t count) {
        while (bounds.size() <= count && bounds.back() < text.size()) bounds.push_back(units.endOf(bounds.back()));
        return std::min(count, bounds.size() - 1);
    };
    const auto unit = [&](std::size_t i) { return text.substr(bounds[i], bounds[i + 1] - bounds[i]); };
    const auto joined = [&](std::size_t from, std::size_t to) {
        return TextTrimming::trimmingWhitespaceAndNewlines(text.substr(bounds[from], bounds[to] - bounds[from]));
    };
    const auto isBreak = [&](std::size_t i) { return platform::text::isWhiteSpace(unit(i)) || platform::text::isPunctuation(unit(i)); };
    std::vector<std::string> pieces;
    bounds.assign(1, 0);
    while (bounds.front() < text.size()) {
        std::size_t start = 0;
        while (reach(start + 1) > start && TextTrimming::trimmingWhitespaceAndNewlines(unit(start)).empty()) ++start;
        bounds.erase(bounds.begin(), bounds.begin() + std::ptrdiff_t(start));
        if (reach(1) == 0) break;
        // The piece ends within the first prefix, doubling from one unit, that does not fit; only
        // about twice the piece is read, whatever follows.
        std::size_t fitting = 0, failing = 0;
        for (std::size_t probe = 1;; probe *= 2) {
            const std::size_t count = reach(probe);
            if (!fits(joined(0, count))) {
                failing = count;
                break;
            }
            fitting = count;
            if (count < probe || bounds[count] == text.size()) break;
        }
        if (failing == 0) {
            pieces.push_back(joined(0, fitting));
            break;
        }
        // The longest prefix that fits, one unit at least; normalisation only grows with the text,
        // near enough for a bisection, and the cut below is checked again.
        std::size_t low = std::max<std::size_t>(fitting, 1), high = failing - 1;
        while (low < high) {
            const std::size_t middle = low + (high - low + 1) / 2;
            if (fits(joined(0, middle))) {
                low = middle;
            } else {
                high = middle - 1;
            }
        }
        std::size_t cut = low;
        for (std::size_t stop = low; stop > 1; --stop) {
            if (isBreak(stop - 1) && fits(joined(0, stop))) {
                cut = stop;
                break;
            }
        }
        pieces.push_back(joined(0, cut));
        bounds.erase(bounds.begin(), bounds.begin() + std::ptrdiff_t(cut));
    }
    return pieces;
}

std::vector<std::vector<float>> Supertonic3UnicodeProcessor::mask(const std::vector<std::int64_t>& lengths, std::int64_t maxLen) {
    std::vector<std::vector<float>> rows;
    rows.reserve(lengths.size());
    const auto width = static_cast<std::size_t>(std::max<std::int64_t>(maxLen, 0));
    for (std::int64_t length : lengths) {
        if (length < 0) throw std::invalid_argument("mask: negative length " + std::to_string(length));
        auto& row = rows.emplace_back(width, 0.0f);
        std::fill_n(row.begin(), std::min(static_cast<std::size_t>(length), width), 1.0f);
    }
    return rows;
}

Supertonic3UnicodeProcessor::Encoded Supertonic3UnicodeProcessor::encode(const std::vector<std::string>& texts,
                                                                         const std::vector<std::string>& languages) const {
    constexpr auto width = static_cast<std::size_t>(Supertonic3Constants::textTFixed);
    Encoded encoded;
    std::vector<std::int64_t> lengths;
    for (std::size_t i = 0; i < texts.size() && i < languages.size(); ++i) {
        if (!Supertonic3Constants::isAvailable(languages[i])) throw Supertonic3Error::unsupportedLanguage(languages[i]);
        const std::u32string scalars = platform::text::scalars(preprocess(texts[i], languages[i]));
        const std::size_t used = std::min(scalars.size(), width);
        auto& row = encoded.ids.emplace_back(width, 0);
        for (std::size_t position = 0; position < used; ++position) {
            const auto value = static_cast<std::size_t>(scalars[position]);
            row[position] = value < indexer_.size() ? indexer_[value] : -1;
        }
        lengths.push_back(static_cast<std::int64_t>(used));
    }
    encoded.mask = mask(lengths, Supertonic3Constants::textTFixed);
    return encoded;
}

}  // namespace korvane
