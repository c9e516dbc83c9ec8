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
// file it replaces, found by following the name to what it is, and `bits` only when no regular file
// is there.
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

// Writes the whole file or leaves the old one untouched: a temporary file in
// the same folder, fsync, rename over the target, fsync of the folder. Creates
// missing parent folders. Temporaries of this file that a killed process left
// behind (unmodified for staleTemporaryAge, no writer) are removed first. On a
// file system that keeps no permission bits, the file has those it gives all.
// Throws SystemError.
void writeFileAtomically(const std::filesystem::path& path, std::string_view contents, FileMode mode = 0644);

// The path once the links at its end are followed, each relative one from its own folder: the path
// itself when no link stands there, and where a link leads to nothing, the name it leads to. Throws
// SystemError (ELOOP after as many links as the kernel follows).
std::filesystem::path followLinks(const std::filesystem::path& path);

// Writes a file at a name that must be free (not even a link may stand there): created exclusively
// with the permission bits `mode`, then the file and its folder flushed to the disk. When anything
// fails, what was made of it is removed. Throws SystemError (EEXIST when the name is taken).
void writeNewFile(const std::filesystem::path& path, std::string_view contents, mode_t mode);

// Removes the files of `folder` whose names `isTemporary` accepts that a killed writer left: regular
// files (never links) untouched for staleTemporaryAge on which no live writer holds its flock.
void removeStaleTemporaries(const std::filesystem::path& folder, const std::function<bool(std::string_view)>& isTemporary);

// The whole file as bytes. Throws SystemError.
std::string readFile(const std::filesystem::path& path);
// The whole file when it holds at most `limit` bytes, else nothing. Throws SystemError.
std::optional<std::string> readFile(const std::filesystem::path& path, std::size_t limit);

}  // namespace platform::sys
