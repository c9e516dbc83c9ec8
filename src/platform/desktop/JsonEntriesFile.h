#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "platform/desktop/JsonEntryScanner.h"

namespace platform::desktop {

// A JSON file of independent entries that people may edit by hand: the objects of a top-level
// array, or the members of a top-level object. Reading it, one entry that cannot be read costs only
// itself: the others are used and the skipped ones logged, and a copy of the file as it was is kept
// beside it under "<name>.corrupt-<unix seconds>" (a new name, never an earlier copy's; a second link
// to the file, or where none can be made, a flushed copy of its bytes) before the caller writes the
// good entries back over the original, so that a complete file stands at the name at every instant.
// The UTF-8 byte-order marks at its start are dropped.
//
// A file that cannot be read, is no regular file (a FIFO would block the start, a device stream
// without end), is larger than any real one, belongs to another account (but root), is reached
// through a link that another account could have put there (platform::sys::followLinks) or lies in a
// folder that another account owns or could put things in (platform::sys::checkPrivateFolder) is
// refused: left as it is, and nothing may be written over it, as when no copy of a damaged file can
// be kept. Each such case is logged once, as is a folder of the user's made private, and its reason
// kept for the caller to tell.
class JsonEntriesFile {
public:
    using Shape = JsonEntryScanner::Shape;

    struct Limits {
        std::uintmax_t maxBytes;  // larger files are refused unread
        int maxEntryDepth;        // how deep an entry may nest, its own object being 1; deeper ones are skipped unbuilt
    };

    enum class Loaded {
        decoded,              // every entry decoded
        missing,              // no file
        unreadable,           // cannot be read, or refused; left as it is
        setAside,             // undecodable; a copy was kept
        keptCorrupt,          // undecodable, and no copy could be kept; left as it is
        salvaged,             // some entries undecodable: the rest were decoded, and a copy was kept
        salvagedKeptCorrupt,  // as salvaged, but no copy could be kept, or the rest would not fit written; left as it is
    };

    // Replaces the file at `path` whole and atomically with `text`: a new one readable by its owner
    // alone (it may hold what was said), one that replaces a file with that file's permission bits,
    // as its owner set them. Where `path` is a link, the file it leads to is replaced and the link
    // kept; a link that another account could have put there is not followed
    // (platform::sys::UntrustedLinkError), and nothing is written into a folder that another account
    // owns or could put things in (platform::sys::checkPrivateFolder, which logs under `logCategory`
    // the user's folders it made private). Throws SystemError.
    static void write(const std::filesystem::path& path, std::string_view text, const std::string& logCategory);

    // Unix seconds, for the name of the copy of a damaged file.
    using UnixClock = std::function<std::int64_t()>;
    // Takes one entry; false when it cannot be decoded. `key` is the member's name, empty for
    // an array's elements.
    using DecodeEntry = std::function<bool(const std::string& key, const nlohmann::json& value)>;

    // Log lines go to the "Velto" subsystem under `logCategory`.
    JsonEntriesFile(std::filesystem::path path, Shape shape, Limits limits, std::string logCategory);

    const std::filesystem::path& path() const { return path_; }

    // True when the entries decodeEntry took can be written back within the limit at which the
    // file is read.
    using FitsWhenWritten = std::function<bool()>;

    // Hands every entry to decodeEntry, in order. A file of another shape, or none of whose entries
    // decodes, is undecodable: the caller drops what decodeEntry took. A file with some entries that
    // cannot be decoded is left as it is (salvagedKeptCorrupt, no copy) when the others would not
    // fit (a file written by hand, whose entries are written out whole): repairing it could never
    // succeed.
    Loaded load(const DecodeEntry& decodeEntry, const UnixClock& clock, const FitsWhenWritten& fitsWhenWritten = {});
    // Why the last load left the file as it is (mayWrite false), in the words of its log line, for
    // the user: "it belongs to another account, uid 65534, …". Nothing when it did not.
    const std::optional<std::string>& whyLeftAsItIs() const { return whyLeft_; }

    // True when load handed over the file's entries for the caller to keep.
    static bool holdsEntries(Loaded loaded) {
        return loaded == Loaded::decoded || loaded == Loaded::salvaged || loaded == Loaded::salvagedKeptCorrupt;
    }
    // True when a copy of a damaged file was kept: the caller writes what it holds over the original
    // at once, so that the damaged file is not repaired again at the next start.
    static bool repaired(Loaded loaded) { return loaded == Loaded::setAside || loaded == Loaded::salvaged; }
    // True when the caller's entries may be written at once: no file, or a repaired one.
    static bool mayWriteReplacement(Loaded loaded) { return loaded == Loaded::missing || repaired(loaded); }
    // False when the file was left as it is: nothing may be written over it until the next start.
    static bool mayWrite(Loaded loaded) {
        return loaded != Loaded::unreadable && loaded != Loaded::keptCorrupt && loaded != Loaded::salvagedKeptCorrupt;
    }

    void logError(const std::string& message) const;

private:
    // The file is left unread (`Loaded::unreadable`), or read but left as it is (`loaded`): logged, and kept.
    Loaded refuse(const std::string& why);
    Loaded leave(Loaded loaded, const std::string& why);

    std::filesystem::path path_;
    Shape shape_;
    Limits limits_;
    std::string logCategory_;
    std::optional<std::string> whyLeft_;
};

}  // namespace platform::desktop
