#include "platform/sys/RegularFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>

#include "platform/sys/Error.h"

namespace platform::sys {

RegularFile::RegularFile(const std::filesystem::path& path)
    : path_(path), fd_(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW | O_CLOEXEC)) {
    if (fd_.get() < 0) throw SystemError::fromErrno(errno, "Could not open", path_);
    if (::fstat(fd_.get(), &status_) != 0) throw SystemError::fromErrno(errno, "Could not inspect", path_);
}

std::string_view RegularFile::kind() const {
    const auto mode = status_.st_mode;
    if (S_ISREG(mode)) return "a regular file";
    if (S_ISDIR(mode)) return "a folder";
    if (S_ISFIFO(mode)) return "a FIFO";
    if (S_ISCHR(mode)) return "a character device";
    if (S_ISBLK(mode)) return "a block device";
    if (S_ISSOCK(mode)) return "a socket";
    return "not a regular file";
}

std::optional<std::string> RegularFile::read(std::size_t limit) const {
    if (!isRegular()) throw SystemError::fromErrno(EINVAL, "Could not read (it is " + std::string(kind()) + ")", path_);
    std::string out;
    out.reserve(static_cast<std::size_t>(std::min<std::uintmax_t>(size(), limit)));
    if (!readAll(fd_.get(), limit, out, path_)) return std::nullopt;
    return out;
}

void RegularFile::linkAs(const std::filesystem::path& name) const {
    // The descriptor's entry under /proc names the open file itself, so a file put at the path since
    // it was opened is not the one linked.
    const std::string self = "/proc/self/fd/" + std::to_string(fd_.get());
    if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) != 0)
        throw SystemError::fromErrno(errno, "Could not link " + path_.string() + " as", name);
    if (::fsync(fd_.get()) != 0) throw SystemError::fromErrno(errno, "Could not flush", path_);
    auto folder = name.parent_path();
    if (folder.empty()) folder = ".";
    FileDescriptor directory(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (directory.get() < 0 || ::fsync(directory.get()) != 0) throw SystemError::fromErrno(errno, "Could not flush", folder);
}

}  // namespace platform::sys
