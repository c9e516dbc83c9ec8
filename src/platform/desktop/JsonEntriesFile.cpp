#include "platform/desktop/JsonEntriesFile.h"

#include <algorithm>
#include <cerrno>
#include <nlohmann/json.hpp>
#include <string_view>
#include <system_error>
#include <vector>

#include "platform/log/Log.h"
#include "platform/sys/Error.h"
#include "platform/sys/FileIO.h"
#include "platform/text/Unicode.h"

namespace platform::desktop {

namespace {

using nlohmann::json;

constexpr std::string_view blanks = " \t\n\r";

// The texts of the entries of a top-level array or object that opens with `open`, found by
// brackets and strings alone; a cut-off last entry is kept as it is. Nothing when the text does
// not start that way.
std::vector<std::string_view> topLevelEntries(std::string_view text, char open) {
    std::size_t at = std::min(text.find_first_not_of(blanks), text.size());
    if (at == text.size() || text[at] != open) return {};
    ++at;
    std::vector<std::string_view> entries;
    std::size_t start = at;
    int depth = 0;
    bool inString = false;
    for (; at < text.size(); ++at) {
        const char c = text[at];
        if (inString) {
            if (c == '\\') {
                ++at;
            } else if (c == '"') {
                inString = false;
            }
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            ++depth;
        } else if ((c == ']' || c == '}') && depth > 0) {
            --depth;
        } else if (depth == 0 && (c == ',' || c == ']' || c == '}')) {
            std::string_view entry = text.substr(start, at - start);
            if (c == ',' || entry.find_first_not_of(blanks) != std::string_view::npos) entries.push_back(entry);
            start = at + 1;
            if (c != ',') return entries;
        }
    }
    if (std::string_view rest = text.substr(std::min(start, text.size())); rest.find_first_not_of(blanks) != std::string_view::npos)
        entries.push_back(rest);
    return entries;
}

// Where the name of an object's member ends: the first colon outside a string.
std::size_t nameEnd(std::string_view member) {
    bool inString = false;
    for (std::size_t at = 0; at < member.size(); ++at) {
        const char c = member[at];
        if (inString && c == '\\') {
            ++at;
        } else if (c == '"') {
            inString = !inString;
        } else if (!inString && c == ':') {
            return at;
        }
    }
    return std::string_view::npos;
}

// An entry named in a log line: its key, cut short, or its place.
std::string entryName(const std::string& key, std::size_t index) {
    if (key.empty()) return "at index " + std::to_string(index);
    constexpr std::size_t longest = 80;
    if (key.size() <= longest) return "\"" + key + "\"";
    std::size_t cut = longest;
    while (cut > 0 && (static_cast<unsigned char>(key[cut]) & 0xC0) == 0x80) --cut;
    return "\"" + key.substr(0, cut) + "\u2026\"";
}

}  // namespace

JsonEntriesFile::JsonEntriesFile(std::filesystem::path path, Shape shape, std::string logCategory)
    : path_(std::move(path)), shape_(shape), logCategory_(std::move(logCategory)) {}

void JsonEntriesFile::logError(const std::string& message) const {
    auto sink = platform::log::osLogSink();
    if (sink->isEnabled(platform::log::OsLogType::error)) sink->write({"Velto", logCategory_, platform::log::OsLogType::error, message});
}

JsonEntriesFile::Loaded JsonEntriesFile::load(const DecodeEntry& decodeEntry, const UnixClock& clock) const {
    std::string bytes;
    try {
        bytes = platform::sys::readFile(path_);
    } catch (const platform::SystemError& error) {
        if (error.code() == ENOENT) return Loaded::missing;
        logError("Cannot read " + path_.string() + "; it is left as it is: " + error.description());
        return Loaded::unreadable;
    }
    const std::string_view text = platform::text::withoutByteOrderMark(bytes);

    std::size_t index = 0, kept = 0, skipped = 0;
    std::string firstSkipped;
    auto judge = [&](const std::string& key, const json& value, bool readable) {
        if (readable && decodeEntry(key, value)) {
            ++kept;
        } else if (skipped++ == 0) {
            firstSkipped = entryName(key, index);
        }
        ++index;
    };
    const bool isArray = shape_ == Shape::array;
    auto document = json::parse(text, nullptr, false);
    if (isArray ? document.is_array() : document.is_object()) {
        if (isArray) {
            for (const auto& element : document) judge({}, element, true);
        } else {
            for (const auto& member : document.items()) judge(member.key(), member.value(), true);
        }
        if (skipped == 0) return Loaded::decoded;
    } else if (document.is_discarded()) {
        for (std::string_view entry : topLevelEntries(text, isArray ? '[' : '{')) {
            if (isArray) {
                auto element = json::parse(entry, nullptr, false);
                judge({}, element, !element.is_discarded());
                continue;
            }
            // The name and the value of a member are parsed apart, so that a value the parser
            // refuses is still named.
            const std::size_t colon = std::min(nameEnd(entry), entry.size());
            const auto name = json::parse(entry.substr(0, colon), nullptr, false);
            const auto value = json::parse(entry.substr(std::min(colon + 1, entry.size())), nullptr, false);
            judge(name.is_string() ? name.get<std::string>() : std::string(), value, name.is_string() && !value.is_discarded());
        }
    }
    if (kept == 0) return setAside("cannot be decoded", clock) ? Loaded::setAside : Loaded::keptCorrupt;

    auto why = skipped == 0 ? "is not well-formed JSON around its entries; kept all " + std::to_string(kept)
                            : "holds " + std::to_string(skipped) + " entr" + (skipped == 1 ? "y" : "ies") +
                                  " that cannot be decoded (the first " + firstSkipped + "); kept the other " + std::to_string(kept);
    return setAside(why, clock) ? Loaded::salvaged : Loaded::salvagedKeptCorrupt;
}

bool JsonEntriesFile::setAside(const std::string& why, const UnixClock& clock) const {
    auto aside = path_;
    aside += ".corrupt-" + std::to_string(clock());
    std::error_code renameError;
    std::filesystem::rename(path_, aside, renameError);
    if (renameError) {
        logError(path_.string() + " " + why + " and cannot be moved aside (" + renameError.message() + "); it is left as it is");
        return false;
    }
    logError(path_.string() + " " + why + "; moved it to " + aside.string());
    return true;
}

}  // namespace platform::desktop
