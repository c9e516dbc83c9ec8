#pragma once

#include <filesystem>
#include <functional>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <vector>

#include "velto/core/WallClock.h"

namespace velto {

// One JSON file of the application's folder ("Velto" under the data home):
// where it lies, how it is read, set aside when damaged, and written.
class StoreFile {
public:
    StoreFile(std::string fileName, std::string logCategory);

    // Computed on every call, so it follows the data home.
    std::filesystem::path path() const;

    enum class Loaded {
        decoded,      // the decoder accepted the file
        missing,      // no file
        unreadable,   // the file exists but cannot be read; left as it is
        setAside,     // undecodable; moved to "<name>.corrupt-<unix seconds>"
        keptCorrupt,  // undecodable, and moving it aside failed; left as it is
    };
    // Reads the file and hands its bytes to decode, which returns false when
    // they do not decode. A damaged file is never overwritten unseen: it is
    // moved aside first.
    Loaded load(const std::function<bool(const std::string& bytes)>& decode, const WallClock& clock) const;
    // load() for a list: the decoded list replaces the given one.
    template <typename Item, typename Decode>
    Loaded loadInto(std::vector<Item>& list, Decode decode, const WallClock& clock) const {
        return load(
            [&](const std::string& bytes) {
                std::optional<std::vector<Item>> decoded = decode(bytes);
                if (decoded) list = std::move(*decoded);
                return decoded.has_value();
            },
            clock);
    }
    // True when the caller's replacement list may be written at once.
    static bool mayWriteReplacement(Loaded loaded) { return loaded == Loaded::missing || loaded == Loaded::setAside; }

    // Writes the document atomically in the platform's pretty form. Failures
    // leave the old file and are logged.
    void write(const nlohmann::ordered_json& document) const;

    void logError(const std::string& message) const;

    // Replaces the first element with the item's id; false when none has it.
    template <typename Item>
    static bool replaceById(std::vector<Item>& list, const Item& item) {
        for (auto& existing : list) {
            if (existing.id != item.id) continue;
            existing = item;
            return true;
        }
        return false;
    }

private:
    std::string fileName_;
    std::string logCategory_;
};

}  // namespace velto
