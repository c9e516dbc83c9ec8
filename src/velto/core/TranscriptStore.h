#pragma once

#include <QObject>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/sys/Uuid.h"
#include "velto/core/StoreFile.h"
#include "velto/core/WallClock.h"

namespace velto {

// The most recent dictations delivered as text, newest first, kept in
// transcripts.json. Lives on the main thread.
class TranscriptStore : public QObject {
    Q_OBJECT

public:
    struct Entry {
        platform::sys::Uuid id;
        std::string text;
        std::chrono::system_clock::time_point timestamp;  // full precision until saved
        std::optional<std::string> appName;               // the receiving application
        double duration = 0;                              // seconds of recording

        bool operator==(const Entry&) const = default;
    };

    // The display name of the frontmost application, if any.
    using FrontmostApplicationName = std::function<std::optional<std::string>()>;

    static constexpr std::size_t maxEntries = 50;
    // A larger transcripts.json is refused unread. It is the largest store: an
    // hour held on the key is about 9,000 words, 55 KB of text (three times
    // that in a script of three-byte characters), so even 50 such dictations
    // stay under 9 MB.
    static constexpr std::uintmax_t maxFileBytes = 16 << 20;

    // Loads the file; nothing is written until the first change.
    explicit TranscriptStore(FrontmostApplicationName frontmostApplicationName = {}, WallClock clock = {}, QObject* parent = nullptr);

    const std::vector<Entry>& entries() const { return entries_; }
    // Replaces the list; the caller saves.
    void setEntries(std::vector<Entry> entries);
    std::optional<Entry> latest() const;

    // Adds an entry at the front, keeps the newest maxEntries and saves. Without
    // a name, the frontmost application's name is recorded. A transcript too
    // large for the file on its own is not recorded (said in the log).
    void record(std::string text, double duration, std::optional<std::string> appName = std::nullopt);
    // Writes the list. When the file would be larger than maxFileBytes, which
    // could not be read back, the oldest entries are dropped (from the list
    // too) until it fits, and the log says so; this holds for every change.
    void save();
    // Empties the history and saves.
    void clear();
    // Removes every entry with the id (the rest keep their order) and saves,
    // also when none had it.
    void remove(const platform::sys::Uuid& id);
    // Why its file is not written in this run, the first time this is asked for (StoreFile).
    std::optional<StoreFile::Refusal> refusalToTell() { return file_.refusalToTell(); }

signals:
    void entriesChanged();

private:
    // Saves; true when the oldest entries had to be dropped for the file to fit.
    bool saveWhatFits();

    StoreFile file_;
    FrontmostApplicationName frontmostApplicationName_;
    WallClock clock_;
    std::vector<Entry> entries_;
};

}  // namespace velto

template <>
struct std::hash<velto::TranscriptStore::Entry> {
    std::size_t operator()(const velto::TranscriptStore::Entry& e) const noexcept {
        std::size_t h = std::hash<platform::sys::Uuid>{}(e.id);
        auto mix = [&h](std::size_t v) { h ^= v + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2); };
        mix(std::hash<std::string>{}(e.text));
        mix(std::hash<std::int64_t>{}(e.timestamp.time_since_epoch().count()));
        mix(std::hash<std::optional<std::string>>{}(e.appName));
        mix(std::hash<double>{}(e.duration));
        return h;
    }
};
