#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <nlohmann/json_fwd.hpp>
#include <string>

namespace platform::desktop {

// A JSON file of independent entries that people may edit by hand: the elements of a top-level
// array, or the members of a top-level object. Reading it, one entry that cannot be read costs
// only itself: the others are used and the skipped ones logged, and the file is moved aside
// whole to "<name>.corrupt-<unix seconds>", as it was, so that the caller may write the good
// entries back without losing anything unseen. A leading UTF-8 byte-order mark is dropped.
class JsonEntriesFile {
public:
    enum class Shape { array, object };

    enum class Loaded {
        decoded,              // every entry decoded
        missing,              // no file
        unreadable,           // the file exists but cannot be read; left as it is
        setAside,             // undecodable; moved aside
        keptCorrupt,          // undecodable, and moving it aside failed; left as it is
        salvaged,             // some entries undecodable: the rest were decoded, and the file was moved aside
        salvagedKeptCorrupt,  // as salvaged, but moving the file aside failed; left as it is
    };

    // Unix seconds, for the name a damaged file is moved to.
    using UnixClock = std::function<std::int64_t()>;
    // Takes one entry; false when it cannot be decoded. `key` is the member's name, empty for
    // an array's elements.
    using DecodeEntry = std::function<bool(const std::string& key, const nlohmann::json& value)>;

    // Log lines go to the "Velto" subsystem under `logCategory`.
    JsonEntriesFile(std::filesystem::path path, Shape shape, std::string logCategory);

    const std::filesystem::path& path() const { return path_; }

    // Hands every entry to decodeEntry, in order. An entry the parser refuses (a number past the
    // double range, a stray byte, an end cut off mid-write) spoils the whole document, so then
    // each entry is parsed on its own. A file of another shape, or none of whose entries
    // decodes, is undecodable: the caller drops what decodeEntry took.
    Loaded load(const DecodeEntry& decodeEntry, const UnixClock& clock) const;

    // True when load handed over the file's entries for the caller to keep.
    static bool holdsEntries(Loaded loaded) {
        return loaded == Loaded::decoded || loaded == Loaded::salvaged || loaded == Loaded::salvagedKeptCorrupt;
    }
    // True when the caller's entries may be written at once: no file, or the file was set aside.
    static bool mayWriteReplacement(Loaded loaded) {
        return loaded == Loaded::missing || loaded == Loaded::setAside || loaded == Loaded::salvaged;
    }
    // False when the file was left as it is, so writing over it would lose what it holds.
    static bool mayWrite(Loaded loaded) {
        return loaded != Loaded::unreadable && loaded != Loaded::keptCorrupt && loaded != Loaded::salvagedKeptCorrupt;
    }

    void logError(const std::string& message) const;

private:
    // Moves the damaged file aside; false when that failed (both logged).
    bool setAside(const std::string& why, const UnixClock& clock) const;

    std::filesystem::path path_;
    Shape shape_;
    std::string logCategory_;
};

}  // namespace platform::desktop
