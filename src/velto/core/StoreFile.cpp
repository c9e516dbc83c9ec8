#include "velto/core/StoreFile.h"

#include <cerrno>
#include <nlohmann/json.hpp>
#include <string_view>
#include <system_error>
#include <vector>

#include "platform/log/Log.h"
#include "platform/sys/Error.h"
#include "platform/sys/FileIO.h"
#include "platform/sys/StandardPaths.h"
#include "velto/core/JsonCoding.h"

namespace velto {

StoreFile::StoreFile(std::string fileName, std::string logCategory)
    : fileName_(std::move(fileName)), logCategory_(std::move(logCategory)) {}

std::filesystem::path StoreFile::path() const {
    return platform::sys::dataHome() / "Velto" / fileName_;
}

void StoreFile::logError(const std::string& message) const {
    auto sink = platform::log::osLogSink();
    if (sink->isEnabled(platform::log::OsLogType::error)) sink->write({"Velto", logCategory_, platform::log::OsLogType::error, message});
}

namespace {

// The texts of the elements of a top-level JSON array, found by brackets and strings alone; a
// cut-off last element is kept as it is. Nothing when the text does not start as an array.
std::vector<std::string_view> arrayElements(std::string_view text) {
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    std::size_t at = 0;
    while (at < text.size() && blank(text[at])) ++at;
    if (at == text.size() || text[at] != '[') return {};
    ++at;
    std::vector<std::string_view> elements;
    std::size_t start = at;
    int depth = 0;
    bool inString = false;
    for (; at < text.size(); ++at) {
        const char c = text[at];
        if (inString) {
            if (c == '\\') ++at;
            else if (c == '"') inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            ++depth;
        } else if ((c == ']' || c == '}') && depth > 0) {
            --depth;
        } else if (depth == 0 && (c == ',' || c == ']')) {
            std::string_view element = text.substr(start, at - start);
            if (c == ',' || element.find_first_not_of(" \t\n\r") != std::string_view::npos) elements.push_back(element);
            start = at + 1;
            if (c == ']') return elements;
        }
    }
    if (std::string_view rest = text.substr(std::min(start, text.size())); rest.find_first_not_of(" \t\n\r") != std::string_view::npos)
        elements.push_back(rest);
    return elements;
}

}  // namespace

StoreFile::Loaded StoreFile::loadEntries(const std::function<bool(const nlohmann::json&)>& decodeEntry, const WallClock& clock) const {
    auto file = path();
    std::string bytes;
    try {
        bytes = platform::sys::readFile(file);
    } catch (const platform::SystemError& error) {
        if (error.code() == ENOENT) return Loaded::missing;
        logError("Cannot read " + file.string() + "; it is left as it is: " + error.description());
        return Loaded::unreadable;
    }
    std::size_t kept = 0, skipped = 0, firstSkipped = 0;
    auto judge = [&](const nlohmann::json& element, std::size_t index) {
        if (!element.is_discarded() && decodeEntry(element)) {
            ++kept;
        } else if (skipped++ == 0) {
            firstSkipped = index;
        }
    };
    auto document = nlohmann::json::parse(bytes, nullptr, false);
    if (document.is_array()) {
        for (std::size_t index = 0; index < document.size(); ++index) judge(document[index], index);
        if (skipped == 0) return Loaded::decoded;
    } else if (document.is_discarded()) {
        // One entry the parser refuses (a number past the double range, a stray byte, a cut-off
        // end) spoils the whole document, so each entry of the list is parsed on its own.
        auto elements = arrayElements(bytes);
        for (std::size_t index = 0; index < elements.size(); ++index) judge(nlohmann::json::parse(elements[index], nullptr, false), index);
    }
    if (kept == 0) return setAside(file, "cannot be decoded", clock) ? Loaded::setAside : Loaded::keptCorrupt;

    auto why = "holds " + std::to_string(skipped) + " entr" + (skipped == 1 ? "y" : "ies") + " that cannot be decoded (the first at index " +
               std::to_string(firstSkipped) + "); kept the other " + std::to_string(kept);
    return setAside(file, why, clock) ? Loaded::salvaged : Loaded::salvagedKeptCorrupt;
}

bool StoreFile::setAside(const std::filesystem::path& file, const std::string& why, const WallClock& clock) const {
    auto now = (clock ? clock : systemWallClock())();
    auto seconds = std::chrono::floor<std::chrono::seconds>(now.time_since_epoch()).count();
    auto aside = file;
    aside += ".corrupt-" + std::to_string(seconds);
    std::error_code renameError;
    std::filesystem::rename(file, aside, renameError);
    if (renameError) {
        logError(file.string() + " " + why + " and cannot be moved aside (" + renameError.message() + "); it is left as it is");
        return false;
    }
    logError(file.string() + " " + why + "; moved it to " + aside.string());
    return true;
}

void StoreFile::write(const nlohmann::ordered_json& document) const {
    auto text = JsonCoding::prettyPrinted(document);
    if (!text) {
        logError("Cannot encode " + fileName_ + "; nothing written");
        return;
    }
    try {
        platform::sys::writeFileAtomically(path(), *text);
    } catch (const platform::SystemError& error) {
        logError("Cannot save " + fileName_ + ": " + error.description());
    }
}

}  // namespace velto
