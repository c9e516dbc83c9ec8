#pragma once

#include <QObject>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "velto/core/StoreFile.h"
#include "velto/core/VocabularyEntry.h"
#include "velto/core/WallClock.h"

namespace velto {

// The user's find-and-replace corrections, kept in vocabulary.json with their
// hit counts. Lives on the main thread.
class Vocabulary : public QObject {
    Q_OBJECT

public:
    // A larger vocabulary.json is refused unread: an entry takes about 170
    // bytes, so an imported glossary of 40,000 terms stays under 7 MB.
    static constexpr std::uintmax_t maxFileBytes = 8 << 20;
    static constexpr const char* fileName = "vocabulary.json";

    explicit Vocabulary(WallClock clock = {}, QObject* parent = nullptr);

    const std::vector<VocabularyEntry>& entries() const { return entries_; }
    // Replaces the list; the caller saves.
    void setEntries(std::vector<VocabularyEntry> entries);

    // Writes the list, unless its file would be larger than maxFileBytes.
    void save();
    // update and add refuse a change that would make the file larger than
    // maxFileBytes, which could not be read back: they answer false, and the
    // list and the file stay as they were (said in the log).
    //
    // Replaces the first entry with the same id and saves; an unknown id changes nothing.
    bool update(const VocabularyEntry& entry);
    // Appends and saves.
    bool add(const VocabularyEntry& entry);
    // Removes every entry with the id and saves, also when none had it; false, and
    // nothing changed, when what is left would still be too large to read back.
    bool remove(const platform::sys::Uuid& id);
    // The built-in entries in place of the list, saved.
    void restoreDefaults();
    // Applies every entry, longest heard form first; counts the hits and saves
    // once when anything was replaced. The text is replaced all the same when
    // the counts cannot be saved; they then stay as they were.
    std::string apply(std::string_view text);

    static const std::vector<VocabularyEntry>& defaults();
    // Why its file is not written in this run, the first time this is asked for (StoreFile).
    std::optional<StoreFile::Refusal> refusalToTell() { return file_.refusalToTell(); }

signals:
    void entriesChanged();

private:
    StoreFile file_;
    std::vector<VocabularyEntry> entries_;
};

}  // namespace velto
