#pragma once

#include <QObject>
#include <cstdint>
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

    explicit SpokenShortcuts(WallClock clock = {}, QObject* parent = nullptr);

    const std::vector<SpokenShortcut>& shortcuts() const { return shortcuts_; }
    // Replaces the list; the caller saves.
    void setShortcuts(std::vector<SpokenShortcut> shortcuts);

    void save();
    // Replaces the first shortcut with the same id and saves; an unknown id changes nothing.
    void update(const SpokenShortcut& shortcut);
    // Appends and saves.
    void add(const SpokenShortcut& shortcut);
    // Removes every shortcut with the id and saves, also when none had it.
    void remove(const platform::sys::Uuid& id);
    // The built-in shortcuts in place of the list, saved.
    void restoreDefaults();

    // Splits the transcript at every phrase of an enabled shortcut into text
    // and key segments; counts the hits and saves once when any fired.
    std::vector<InjectionSegment> tokenize(std::string_view transcript);
    // Text as it is, key strokes as "[Ctrl Shift Z]", joined with single spaces.
    static std::string displayForm(const std::vector<InjectionSegment>& segments);

    static const std::vector<SpokenShortcut>& defaults();

signals:
    void shortcutsChanged();

private:
    void load(const WallClock& clock);

    StoreFile file_;
    std::vector<SpokenShortcut> shortcuts_;
};

}  // namespace velto
