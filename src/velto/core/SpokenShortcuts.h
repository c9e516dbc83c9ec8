#pragma once

#include <QObject>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "velto/core/InjectionSegment.h"
#include "velto/core/SpokenShortcut.h"
#include "velto/core/StoreFile.h"
#include "velto/core/WallClock.h"

namespace velto {

// The user's spoken shortcuts, kept in shortcuts.json, and the split of a
// transcript into text and key strokes. Lives on the main thread.
class SpokenShortcuts : public QObject {
    Q_OBJECT

public:
    // A larger shortcuts.json is refused unread: the built-in shortcuts take
    // 3 KB, and thousands of shortcuts stay under 1 MB.
    static constexpr std::uintmax_t maxFileBytes = 4 << 20;
    static constexpr const char* fileName = "shortcuts.json";

    explicit SpokenShortcuts(WallClock clock = {}, QObject* parent = nullptr);

    const std::vector<SpokenShortcut>& shortcuts() const { return shortcuts_; }
    // Replaces the list; the caller saves.
    void setShortcuts(std::vector<SpokenShortcut> shortcuts);

    // Writes the list, unless its file would be larger than maxFileBytes.
    void save();
    // update and add refuse a change that would make the file larger than
    // maxFileBytes, which could not be read back: they answer false, and the
    // list and the file stay as they were (said in the log).
    //
    // Replaces the first shortcut with the same id and saves; an unknown id changes nothing.
    bool update(const SpokenShortcut& shortcut);
    // Appends and saves.
    bool add(const SpokenShortcut& shortcut);
    // Removes every shortcut with the id and saves, also when none had it; false, and
    // nothing changed, when what is left would still be too large to read back.
    bool remove(const platform::sys::Uuid& id);
    // The built-in shortcuts in place of the list, saved.
    void restoreDefaults();

    // Splits the transcript at every phrase of an enabled shortcut into text
    // and key segments; counts the hits and saves once when any fired. The
    // segments are the same when the counts cannot be saved; they then stay
    // as they were.
    std::vector<InjectionSegment> tokenize(std::string_view transcript);
    // Text as it is, key strokes as "[Ctrl Shift Z]", joined with single spaces.
    static std::string displayForm(const std::vector<InjectionSegment>& segments);

    static const std::vector<SpokenShortcut>& defaults();
    // Why its file is not written in this run, the first time this is asked for (StoreFile).
    std::optional<StoreFile::Refusal> refusalToTell() { return file_.refusalToTell(); }

signals:
    void shortcutsChanged();

private:
    void load(const WallClock& clock);

    StoreFile file_;
    std::vector<SpokenShortcut> shortcuts_;
};

}  // namespace velto
