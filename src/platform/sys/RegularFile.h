#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/sys/FileDescriptor.h"

namespace platform::sys {

// A file opened for reading that is read only when it is a regular file. The open never blocks (on a
// FIFO without a writer, say), and a folder, FIFO, device or socket is told apart by its kind before
// a byte is read, so a reader can neither hang nor stream without end.
class RegularFile {
public:
    // A link at the path's end is not followed (ELOOP): the caller follows the links it trusts first
    // (followLinks). Throws SystemError: ENOENT when nothing is there, the open's error otherwise.
    explicit RegularFile(const std::filesystem::path& path);

    bool isRegular() const { return S_ISREG(status_.st_mode); }
    // What the path holds, for messages: "a regular file", "a folder", "a FIFO", ...
    std::string_view kind() const;
    // The size when it was opened.
    std::uintmax_t size() const { return static_cast<std::uintmax_t>(status_.st_size); }
    // Its permission bits (rwx for owner, group and others) when it was opened.
    mode_t permissions() const { return status_.st_mode & 0777; }
    // The account that owns it.
    uid_t owner() const { return status_.st_uid; }

    // The whole regular file when it holds at most `limit` bytes (it may have grown since it was
    // opened), else nothing. Throws SystemError.
    std::optional<std::string> read(std::size_t limit) const;

    // Gives this very file (not whatever the path holds by now) a second name, which must not be
    // taken, and flushes the file and the new name to the disk. Throws SystemError (EEXIST when the
    // name is taken).
    void linkAs(const std::filesystem::path& name) const;

private:
    std::filesystem::path path_;
    FileDescriptor fd_;
    struct stat status_ {};
};

}  // namespace platform::sys
