#pragma once

#include <filesystem>
#include <functional>
#include <nlohmann/json_fwd.hpp>
#include <string>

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
    // True when the caller's replacement list may be written at once.
    static bool mayWriteReplacement(Loaded loaded) { return loaded == Loaded::missing || loaded == Loaded::setAside; }

    // Writes the document atomically in the platform's pretty form. Failures
    // leave the old file and are logged.
    void write(const nlohmann::ordered_json& document) const;

    void logError(const std::string& message) const;

private:
    std::string fileName_;
    std::string logCategory_;
};

}  // namespace velto
