#include "velto/core/StoreFile.h"

#include <chrono>
#include <nlohmann/json.hpp>

#include "platform/log/Log.h"
#include "platform/sys/Error.h"
#include "platform/sys/StandardPaths.h"
#include "velto/core/JsonCoding.h"

namespace velto {

StoreFile::StoreFile(std::string fileName, std::string logCategory, std::uintmax_t maxBytes)
    : fileName_(std::move(fileName)), logCategory_(std::move(logCategory)), maxBytes_(maxBytes) {}

std::filesystem::path StoreFile::pathOf(std::string_view fileName) {
    return platform::sys::dataHome() / "Velto" / fileName;
}

void StoreFile::logError(const std::string& message) const {
    auto sink = platform::log::osLogSink();
    if (sink->isEnabled(platform::log::OsLogType::error)) sink->write({"Velto", logCategory_, platform::log::OsLogType::error, message});
}

StoreFile::Loaded StoreFile::loadEntries(const platform::desktop::JsonEntriesFile::DecodeEntry& decodeEntry, const WallClock& clock,
                                         const platform::desktop::JsonEntriesFile::FitsWhenWritten& fitsWhenWritten) {
    platform::desktop::JsonEntriesFile file(path(), platform::desktop::JsonEntriesFile::Shape::array, {maxBytes_, maxEntryDepth},
                                            logCategory_);
    refusal_.reset();
    const auto loaded = file.load(decodeEntry, [&] {
        auto now = (clock ? clock : systemWallClock())();
        return static_cast<std::int64_t>(std::chrono::floor<std::chrono::seconds>(now.time_since_epoch()).count());
    }, fitsWhenWritten);
    if (!platform::desktop::JsonEntriesFile::mayWrite(loaded)) refusal_ = Refusal{file.path(), file.whyLeftAsItIs().value_or("")};
    return loaded;
}

std::optional<StoreFile::Refusal> StoreFile::refusalToTell() {
    if (refusalTold_) return std::nullopt;
    refusalTold_ = refusal_.has_value();
    return refusal_;
}

StoreFile::Saved StoreFile::write(const nlohmann::ordered_json& document) const {
    if (!isWritable()) return Saved::notWritten;  // said once, when it was loaded
    return save(JsonCoding::prettyPrinted(document));
}

std::size_t StoreFile::writeLeading(const nlohmann::ordered_json& array) const {
    if (!isWritable()) return array.size();
    auto leading = JsonCoding::prettyPrintedLeading(array, static_cast<std::size_t>(maxBytes_));
    if (!leading) {
        save(std::nullopt);
        return array.size();
    }
    save(std::move(leading->text));
    return leading->count;
}

bool StoreFile::fits(const nlohmann::ordered_json& document) const {
    if (!isWritable()) return true;
    auto text = JsonCoding::prettyPrinted(document);
    return !text || text->size() <= maxBytes_;
}

StoreFile::Saved StoreFile::save(const std::optional<std::string>& text) const {
    if (!text) {
        logError("Cannot encode " + fileName_ + "; nothing written");
        return Saved::notWritten;
    }
    if (text->size() > maxBytes_) {
        logError("Not saving " + fileName_ + ": it would take " + std::to_string(text->size()) + " bytes, above the limit of " +
                 std::to_string(maxBytes_) + " at which it is read; the file is left as it was");
        return Saved::tooLarge;
    }
    try {
        platform::desktop::JsonEntriesFile::write(path(), *text, logCategory_);
    } catch (const platform::SystemError& error) {
        logError("Cannot save " + fileName_ + ": " + error.description());
        return Saved::notWritten;
    }
    return Saved::written;
}

}  // namespace velto
