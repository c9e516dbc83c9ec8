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
// The file is read entry by entry (JsonEntriesFile): a file with entries that
// cannot be decoded is moved aside to "<name>.corrupt-<unix seconds>" and the
// store keeps the others, written back at once; with none readable it starts
// empty. A file that cannot be read, or cannot be moved aside, is left alone
// and the store works in memory only.
class JsonFileUserDefaults : public InMemoryUserDefaults {
    Q_OBJECT

public:
    using UnixClock = std::function<std::int64_t()>;

    // $XDG_CONFIG_HOME/Velto/defaults.json
    static std::filesystem::path defaultPath();

    explicit JsonFileUserDefaults(std::filesystem::path path = defaultPath(), UnixClock clock = {}, QObject* parent = nullptr);

    const std::filesystem::path& path() const { return path_; }
    // False when changes stay in memory because the file was left alone.
    bool isPersistent() const { return persistent_; }

protected:
    void didChange(const Values& values) override;

private:
    struct Loaded {
        Values values;
        bool persistent = true;
        bool rewrite = false;  // the file was set aside, its readable entries kept
    };
    static Loaded load(const std::filesystem::path& path, const UnixClock& clock);
    JsonFileUserDefaults(std::filesystem::path path, Loaded loaded, QObject* parent);
    void save(const Values& values) const;

    std::filesystem::path path_;
    bool persistent_;
};

}  // namespace platform::desktop
