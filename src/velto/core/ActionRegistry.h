#pragma once

#include <QObject>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "velto/core/Action.h"
#include "velto/core/StoreFile.h"
#include "velto/core/WallClock.h"

namespace velto {

// The user's voice actions, kept in actions.json. Lives on the main thread.
class ActionRegistry : public QObject {
    Q_OBJECT

public:
    // A larger actions.json is refused unread: the built-in actions take under
    // 1 KB, and hundreds of actions with long scripts stay near 1 MB.
    static constexpr std::uintmax_t maxFileBytes = 4 << 20;
    static constexpr const char* fileName = "actions.json";

    // Loads the file; a missing one is replaced by the built-in list.
    explicit ActionRegistry(WallClock clock = {}, QObject* parent = nullptr);

    const std::vector<Action>& actions() const { return actions_; }
    // Replaces the list; the caller saves.
    void setActions(std::vector<Action> actions);

    std::filesystem::path actionsFileURL() const { return file_.path(); }
    // Writes the list, unless its file would be larger than maxFileBytes.
    void save();
    // update and add refuse a change that would make the file larger than
    // maxFileBytes, which could not be read back: they answer false, and the
    // list and the file stay as they were (said in the log).
    //
    // Replaces the first action with the same id and saves; an unknown id changes nothing.
    bool update(const Action& action);
    // Appends and saves.
    bool add(const Action& action);
    // Removes every action with the id and saves, also when none had it; false, and
    // nothing changed, when what is left would still be too large to read back.
    bool remove(const platform::sys::Uuid& id);
    // The built-in actions in place of the list, saved.
    void restoreDefaults();
    // The first action one of whose phrases the transcript says exactly.
    std::optional<Action> match(std::string_view text) const;

    // The built-in actions; their ids are random once per process.
    static const std::vector<Action>& defaults();
    // Why its file is not written in this run, the first time this is asked for (StoreFile).
    std::optional<StoreFile::Refusal> refusalToTell() { return file_.refusalToTell(); }

signals:
    void actionsChanged();

private:
    StoreFile file_;
    std::vector<Action> actions_;
};

}  // namespace velto
