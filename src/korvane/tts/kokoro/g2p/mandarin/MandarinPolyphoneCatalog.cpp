#include "korvane/tts/kokoro/g2p/mandarin/MandarinPolyphoneCatalog.h"

#include <algorithm>
#include <set>

#include "korvane/shared/StringUtils.h"
#include "korvane/tts/kokoro/g2p/mandarin/MandarinAssetFile.h"
#include "korvane/tts/kokoro/g2p/mandarin/MandarinCharacters.h"
#include "platform/text/CharacterProperties.h"
#include "platform/text/Unicode.h"

namespace korvane {

namespace {

bool isSpaceOrTab(char32_t c) {
    return platform::text::isSpaceOrTab(c);
}

// The lines between CR and LF characters, empty ones left out.
std::vector<std::string_view> lines(std::string_view text) {
    std::vector<std::string_view> out;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= text.size(); ++i) {
        if (i < text.size() && text[i] != '\r' && text[i] != '\n') continue;
        if (i > start) out.push_back(text.substr(start, i - start));
        start = i + 1;
    }
    return out;
}

}  // namespace

MandarinPolyphoneCatalog::LoadError::LoadError(std::string message)
    : Error("POLYPHONIC_CHARS.txt parse error: " + message), message_(std::move(message)) {}

MandarinPolyphoneCatalog::LoadError MandarinPolyphoneCatalog::LoadError::malformed(const std::string& message) {
    return LoadError(message);
}

MandarinPolyphoneCatalog::MandarinPolyphoneCatalog(std::string_view text) {
    if (!platform::text::isValidUtf8(text)) throw LoadError::malformed("text is not valid UTF-8");
    std::vector<std::vector<std::string>> readingsByChar;
    std::set<std::string> readings;
    for (const auto rawLine : lines(text)) {
        const auto line = MandarinCharacters::trimmed(rawLine, isSpaceOrTab);
        if (line.empty() || MandarinCharacters::firstCharacter(line) == "#") continue;
        const auto bounds = MandarinCharacters::boundaries(line);
        std::size_t separator = 0;
        while (separator + 1 < bounds.size()) {
            const auto character = line.substr(bounds[separator], bounds[separator + 1] - bounds[separator]);
            if (character == "\t" || character == " ") break;
            ++separator;
        }
        if (separator + 1 == bounds.size())
            throw LoadError::malformed("expected '<hanzi><sep><bopomofo>', got " + StringUtils::quotedExcerpt(line));
        const auto column1 = line.substr(0, bounds[separator]);
        if (separator != 1) throw LoadError::malformed("expected single hanzi in column 1, got " + StringUtils::quotedExcerpt(column1));
        const auto reading = MandarinCharacters::key(MandarinCharacters::trimmed(line.substr(bounds[separator + 1]), isSpaceOrTab));
        auto character = MandarinCharacters::key(column1);
        auto [index, added] = charIndex_.try_emplace(character, static_cast<std::int64_t>(chars_.size()));
        if (added) {
            chars_.push_back(std::move(character));
            readingsByChar.emplace_back();
        }
        readingsByChar[static_cast<std::size_t>(index->second)].push_back(reading);
        readings.insert(reading);
    }
    labels_.assign(readings.begin(), readings.end());
    for (std::size_t c = 0; c < chars_.size(); ++c) {
        auto& ids = candidatesByChar_[chars_[c]];
        for (const auto& reading : readingsByChar[c]) {
            const auto id = static_cast<std::int64_t>(std::lower_bound(labels_.begin(), labels_.end(), reading) - labels_.begin());
            if (std::find(ids.begin(), ids.end(), id) == ids.end()) ids.push_back(id);
        }
    }
}

MandarinPolyphoneCatalog MandarinPolyphoneCatalog::load(const std::filesystem::path& file) {
    return MandarinPolyphoneCatalog(MandarinAssetFile::readText(file));
}

std::optional<std::vector<std::int64_t>> MandarinPolyphoneCatalog::candidates(std::string_view character) const {
    const auto found = candidatesByChar_.find(MandarinCharacters::key(character));
    if (found == candidatesByChar_.end()) return std::nullopt;
    return found->second;
}

std::optional<std::string> MandarinPolyphoneCatalog::bopomofo(std::int64_t label) const {
    if (label < 0 || label >= static_cast<std::int64_t>(labels_.size())) return std::nullopt;
    return labels_[static_cast<std::size_t>(label)];
}

std::optional<std::string> MandarinPolyphoneCatalog::bopomofoDigitForm(std::int64_t label) const {
    const auto reading = bopomofo(label);
    if (!reading) return std::nullopt;
    return toneDigitForm(*reading);
}

std::string MandarinPolyphoneCatalog::toneDigitForm(std::string_view reading) {
    if (reading.empty()) return std::string(reading);
    static constexpr std::pair<std::string_view, char> marks[] = {{"ˊ", '2'}, {"ˇ", '3'}, {"ˋ", '4'}, {"˙", '5'}};
    const auto bounds = MandarinCharacters::boundaries(reading);
    const auto last = reading.substr(bounds[bounds.size() - 2]);
    for (const auto& [mark, digit] : marks)
        if (last == mark) return std::string(reading.substr(0, bounds[bounds.size() - 2])) + digit;
    return std::string(reading) + '1';
}

}  // namespace korvane
