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

// Characters of the first window fittingPieces measures: several times the model's width.
constexpr std::size_t firstWindow = 4 * static_cast<std::size_t>(Supertonic3Constants::textTFixed);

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
    // Offsets of the characters' starts in a window of at most `limit` characters from `from`,
    // then the window's end: only the part a piece is looked for in, never the whole text. What
    // the last window read from `from` on is kept, and reading goes on after it.
    std::vector<std::size_t> bounds;
    const auto readWindow = [&](std::size_t from, std::size_t limit) {
        const auto kept = std::lower_bound(bounds.begin(), bounds.end(), from);
        if (kept == bounds.end() || *kept != from) {
            bounds.assign(1, from);
        } else {
            bounds.erase(bounds.begin(), kept);
        }
        if (bounds.size() > limit + 1) bounds.resize(limit + 1);
        if (const std::size_t after = bounds.back(); bounds.size() <= limit && after < text.size())
            platform::text::forEachGraphemeBoundary(text.substr(after), [&](std::size_t boundary) {
                bounds.push_back(after + boundary);
                return bounds.size() <= limit;
            });
        return bounds.size() - 1;
    };
    const auto character = [&](std::size_t i) { return text.substr(bounds[i], bounds[i + 1] - bounds[i]); };
    const auto joined = [&](std::size_t from, std::size_t to) {
        return TextTrimming::trimmingWhitespaceAndNewlines(text.substr(bounds[from], bounds[to] - bounds[from]));
    };
    const auto isBreak = [&](std::size_t i) {
        return platform::text::isWhiteSpace(character(i)) || platform::text::isPunctuation(character(i));
    };
    std::vector<std::string> pieces;
    std::size_t from = 0;
    while (from < text.size()) {
        std::size_t count = readWindow(from, firstWindow);
        std::size_t start = 0;
        while (start < count && TextTrimming::trimmingWhitespaceAndNewlines(character(start)).empty()) ++start;
        from = bounds[start];
        if (start == count) continue;
        if (start > 0) count = readWindow(from, firstWindow);
        // Whether text lies past the window's first `end` characters.
        const auto more = [&](std::size_t end) { return end < count || bounds[count] < text.size(); };
        // The piece lies within the first window that does not fit; windows double from a few
        // times the model's width, so a long run costs time in proportion to its length.
        std::size_t end = count;
        while (more(end) && fits(joined(0, end))) end = count = readWindow(from, 2 * end);
        if (!more(end)) {
            if (std::string rest = joined(0, end); fits(rest)) {
                pieces.push_back(std::move(rest));
                break;
            }
        }
        // The longest prefix that fits; normalisation only grows with the text, near enough for a
        // bisection, and the cut below is checked again.
        std::size_t low = 1, high = end - 1;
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
        from = bounds[cut];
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
