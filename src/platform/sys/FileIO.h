#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace platform::sys {

inline constexpr std::chrono::seconds staleTemporaryAge{60};

// The permission bits writeFileAtomically gives a file: always `bits`, or (ofReplacedOr) those of the
// file it replaces, and `bits` when no regular file of this process's user stands at the name
// itself (a link there lends nothing: the write replaces the link, not what it leads to).
struct FileMode {
    constexpr FileMode(mode_t bits) : bits(bits) {}  // NOLINT: implicit on purpose, so that 0644 is a FileMode
    static constexpr FileMode ofReplacedOr(mode_t bits) {
        FileMode mode(bits);
        mode.keepReplaced = true;
        return mode;
    }

    mode_t bits;
    bool keepReplaced = false;
};

// Creates the folder and those of its parents that are missing, each readable, writable and
// searchable by its owner alone (0700) whatever the umask, as the XDG rules ask of the folders an
// application makes. Folders already there, or links to them, are left as they are. Throws
// SystemError.
void createFolders(const std::filesystem::path& folder);

// Writes the whole file or leaves the old one untouched: a temporary file in
// the same folder, fsync, rename over the target, fsync of the folder. Creates
// missing parent folders (createFolders). Stale temporaries are removed first
// (removeStaleTemporariesOf). On a file system that keeps no permission bits,
// the file has those it gives all. Throws SystemError.
void writeFileAtomically(const std::filesystem::path& path, std::string_view contents, FileMode mode = 0644);

// The path once every link on it is followed, each relative one from its own folder: the path
// itself where no link stands on it, and where something is missing, the rest as written (a link
// that leads to nothing gives the name it leads to). Only a link that no other account could have
// put there or changed is followed: one owned by this process's user (its effective uid) or by
// root, standing in a folder that only they can write (owned by one of them, not writable by its
// group or others; a sticky bit is not enough). Throws UntrustedLinkError for any other link, else
// SystemError (ELOOP after as many links as the kernel follows).
std::filesystem::path followLinks(const std::filesystem::path& path);

// Writes a file at a name that must be free (not even a link may stand there), whole or not at
// all: the bytes go to a temporary beside it (swept as writeFileAtomically's are), which is given
// the permission bits `mode`, flushed, and then given the name without replacing anything, and the
// folder is flushed. When anything fails, what was made of it is removed. Throws SystemError
// (EEXIST when the name is taken).
void writeNewFile(const std::filesystem::path& path, std::string_view contents, mode_t mode);

// Removes the files of `folder` whose names `isTemporary` accepts that a killed writer left: regular
// files (never links) untouched for staleTemporaryAge on which no live writer holds its flock.
void removeStaleTemporaries(const std::filesystem::path& folder, const std::function<bool(std::string_view)>& isTemporary);
// Those of the temporaries writeFileAtomically and writeNewFile make beside `file`, for it and for
// the files named after it ("<name>.<more>", as the copies kept beside a file).
void removeStaleTemporariesOf(const std::filesystem::path& file);

// The whole file as bytes. Throws SystemError.
std::string readFile(const std::filesystem::path& path);
// The whole file when it holds at most `limit` bytes, else nothing. Throws SystemError.
std::optional<std::string> readFile(const std::filesystem::path& path, std::size_t limit);

}  // namespace platform::sys
