#include "velto/core/StoreFile.h"

#include <chrono>
#include <nlohmann/json.hpp>

#include "platform/log/Log.h"
#include "platform/sys/Error.h"
#include "platform/sys/FileIO.h"
#include "platform/sys/StandardPaths.h"
#include "velto/core/JsonCoding.h"

namespace velto {

StoreFile::StoreFile(std::string fileName, std::string logCategory, std::uintmax_t maxBytes)
    : fileName_(std::move(fileName)), logCategory_(std::move(logCategory)), maxBytes_(maxBytes) {}

std::filesystem::path StoreFile::path() const {
    return platform::sys::dataHome() / "Velto" / fileName_;
}

void StoreFile::logError(const std::string& message) const {
    auto sink = platform::log::osLogSink();
    if (sink->isEnabled(platform::log::OsLogType::error)) sink->write({"Velto", logCategory_, platform::log::OsLogType::error, message});
}

StoreFile::Loaded StoreFile::loadEntries(const platform::desktop::JsonEntriesFile::DecodeEntry& decodeEntry, const WallClock& clock) {
    const platform::desktop::JsonEntriesFile file(path(), platform::desktop::JsonEntriesFile::Shape::array, {maxBytes_, maxEntryDepth},
                                                  logCategory_);
    const auto loaded = file.load(decodeEntry, [&] {
        auto now = (clock ? clock : systemWallClock())();
        return static_cast<std::int64_t>(std::chrono::floor<std::chrono::seconds>(now.time_since_epoch()).count());
    });
    writable_ = platform::desktop::JsonEntriesFile::mayWrite(loaded);
    return loaded;
}

void StoreFile::write(const nlohmann::ordered_json& document) const {
    if (!writable_) return;  // said once, when it was loaded
    auto text = JsonCoding::prettyPrinted(document);
    if (!text) {
        logError("Cannot encode " + fileName_ + "; nothing written");
        return;
    }
    try {
        platform::sys::writeFileAtomically(path(), *text, platform::desktop::JsonEntriesFile::writeMode);
    } catch (const platform::SystemError& error) {
        logError("Cannot save " + fileName_ + ": " + error.description());
    }
}

}  // namespace velto
