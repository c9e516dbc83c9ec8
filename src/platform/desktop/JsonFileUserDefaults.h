#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>

#include "platform/desktop/InMemoryUserDefaults.h"

namespace platform::desktop {

// Settings kept in one JSON file, read once at construction and rewritten
// atomically after every change. Each value carries its type tag, so data,
// text, Booleans, integers and doubles come back as they were written.
//
// The file is read entry by entry (JsonEntriesFile): when some entries cannot
// be decoded, a copy of the file is kept as "<name>.corrupt-<unix seconds>" and
// the store keeps the others (none when none is readable), written over the
// original at once. A file that cannot be read or is refused (no regular file,
// too large), or of which no copy can be kept, is left alone and the store works
// in memory only.
//
// A value whose setting would make the file larger than maxFileBytes, so that
// it could not be read back, is refused: not kept, not signalled, logged.
class JsonFileUserDefaults : public InMemoryUserDefaults {
    Q_OBJECT

public:
    using UnixClock = std::function<std::int64_t()>;

    // A larger file is refused unread: the application keeps about a dozen
    // settings, under 4 KB.
    static constexpr std::uintmax_t maxFileBytes = 1 << 20;

    // $XDG_CONFIG_HOME/Velto/defaults.json
    static std::filesystem::path defaultPath();

    explicit JsonFileUserDefaults(std::filesystem::path path = defaultPath(), UnixClock clock = {}, QObject* parent = nullptr);

    const std::filesystem::path& path() const { return path_; }
    // False when changes stay in memory because the file was left alone.
    bool isPersistent() const { return persistent_; }

protected:
    bool accept(const Values& values) override;

private:
    struct Loaded {
        Values values;
        bool persistent = true;
        bool rewrite = false;  // a copy of the damaged file was kept
    };
    static Loaded load(const std::filesystem::path& path, const UnixClock& clock);
    JsonFileUserDefaults(std::filesystem::path path, Loaded loaded, QObject* parent);
    // False, writing nothing, when the file would be larger than maxFileBytes.
    bool save(const Values& values) const;

    std::filesystem::path path_;
    bool persistent_;
};

}  // namespace platform::desktop
