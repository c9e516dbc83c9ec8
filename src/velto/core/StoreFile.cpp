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

StoreFile::Loaded StoreFile::load(const std::function<bool(const std::string&)>& decode, const WallClock& clock) const {
    auto file = path();
    std::string bytes;
    try {
        bytes = platform::sys::readFile(file);
    } catch (const platform::SystemError& error) {
        if (error.code() == ENOENT) return Loaded::missing;
        logError("Cannot read " + file.string() + "; it is left as it is: " + error.description());
        return Loaded::unreadable;
    }
    if (decode(bytes)) return Loaded::decoded;

    auto now = (clock ? clock : systemWallClock())();
    auto seconds = std::chrono::floor<std::chrono::seconds>(now.time_since_epoch()).count();
    auto aside = file;
    aside += ".corrupt-" + std::to_string(seconds);
    std::error_code renameError;
    std::filesystem::rename(file, aside, renameError);
    if (renameError) {
        logError(file.string() + " cannot be decoded and cannot be moved aside (" + renameError.message() + "); it is left as it is");
        return Loaded::keptCorrupt;
    }
    logError(file.string() + " cannot be decoded; moved it to " + aside.string());
    return Loaded::setAside;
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
