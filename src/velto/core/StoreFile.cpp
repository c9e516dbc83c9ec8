#include "velto/core/StoreFile.h"

#include <cerrno>
#include <nlohmann/json.hpp>
#include <system_error>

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
    auto document = nlohmann::json::parse(bytes, nullptr, false);
    std::size_t kept = 0, skipped = 0, firstSkipped = 0;
    if (document.is_array()) {
        for (std::size_t index = 0; index < document.size(); ++index) {
            if (decodeEntry(document[index])) {
                ++kept;
            } else if (skipped++ == 0) {
                firstSkipped = index;
            }
        }
        if (skipped == 0) return Loaded::decoded;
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
