#pragma once

#include <filesystem>
#include <string_view>

#include "platform/sys/Error.h"

namespace korvane {

// A folder of the model cache that downloads write into, and the one rule for every create, write
// and remove below it: the target's existing ancestors are resolved with links followed, and a
// target that then lies outside the folder (resolved the same way) is refused before anything is
// touched. The folder itself may be a link (the cache, or a model folder moved to another disk and
// linked back); only paths that leave it through a link further down are refused. Nothing is
// created, written or removed in a folder that another account owns (another account is neither
// this process's user, its effective uid, nor root), wherever it lies on the way. A refusal is a
// platform::SystemError (POSIX EPERM) naming the path and why.
class CacheFolder {
public:
    explicit CacheFolder(std::filesystem::path root);

    // Creates one of the package's own folders (the model and cache folders) where it is missing
    // and checks it as the user's (platform::sys::checkPrivateFolder): one that another account
    // owns or could put things in is not used (platform::sys::UntrustedFolderError), and one of the
    // user's that others can write is made private, with a warning. Returns the folder as given.
    static std::filesystem::path createPrivate(const std::filesystem::path& folder);

    // True when something stands at `path` that only this user or root could have put there: it
    // and every folder on the way to it belong to one of them. What another account owns counts as
    // missing, so that a model it planted in an open cache is fetched again, never read.
    static bool holds(const std::filesystem::path& path);

    const std::filesystem::path& root() const { return root_; }

    // The target as the system reaches it; throws the refusal when that is outside the folder or a
    // folder on the way to it belongs to another account.
    // `operation` names what was about to happen ("write", "create", "remove").
    std::filesystem::path resolve(const std::filesystem::path& target, std::string_view operation = "write") const;
    // Creates the folder path; anything in its way fails the call, but with `replaceFiles` a plain
    // file in its way below the root is replaced by a folder, with a warning. Links are never
    // removed and never followed out of the folder.
    void createFolders(const std::filesystem::path& folder, bool replaceFiles = false) const;
    // Replaces the file whole and atomically (platform::sys::writeFileAtomically).
    void writeFile(const std::filesystem::path& file, std::string_view bytes) const;
    // Removes the entry with everything below it; a link is removed, never what it points at.
    // Nothing there is no error.
    void remove(const std::filesystem::path& target) const;

    // The refusal for `target`.
    platform::SystemError refusal(const std::filesystem::path& target, std::string_view operation) const;

private:
    // Throws the refusal to touch `target` when `folder` or one on the way to it is another account's.
    static void refuseForeign(const std::filesystem::path& folder, const std::filesystem::path& target, std::string_view operation);

    std::filesystem::path root_;
};

}  // namespace korvane
