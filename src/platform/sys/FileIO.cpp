#include "platform/sys/FileIO.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <ctime>
#include <functional>
#include <memory>
#include <system_error>

#include "platform/sys/Error.h"
#include "platform/sys/FileDescriptor.h"

namespace platform::sys {

namespace {

struct DirectoryCloser {
    void operator()(DIR* directory) const { ::closedir(directory); }
};

}  // namespace

// A writer holds an exclusive lock on its temporary until the rename, and the lock dies with its
// process: a temporary that can be locked has no live writer. Only temporaries untouched for a
// while are tried, since a writer takes its lock just after creating the file. Best effort: what
// cannot be removed now is tried again next time.
void removeStaleTemporaries(const std::filesystem::path& folder, const std::function<bool(std::string_view)>& isTemporary) {
    std::unique_ptr<DIR, DirectoryCloser> directory(::opendir(folder.c_str()));
    if (!directory) return;
    const std::time_t now = std::time(nullptr);
    const int directoryFd = ::dirfd(directory.get());
    while (const dirent* entry = ::readdir(directory.get())) {
        if (!isTemporary(entry->d_name)) continue;
        FileDescriptor candidate(::openat(directoryFd, entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        struct stat status {};
        if (candidate.get() < 0 || ::fstat(candidate.get(), &status) != 0 || !S_ISREG(status.st_mode)) continue;
        if (now - status.st_mtime < staleTemporaryAge.count()) continue;
        if (::flock(candidate.get(), LOCK_EX | LOCK_NB) != 0) continue;
        ::unlinkat(directoryFd, entry->d_name, 0);
    }
}

namespace {

mode_t bitsFor(const std::filesystem::path& path, FileMode mode) {
    struct stat replaced {};
    if (mode.keepReplaced && ::stat(path.c_str(), &replaced) == 0 && S_ISREG(replaced.st_mode)) return replaced.st_mode & 0777;
    return mode.bits;
}

// Gives a file this process created the permission bits. A file system that keeps none (FAT, some
// FUSE ones) refuses, and the file keeps those that system gives every file.
void setPermissions(int fd, mode_t bits, const std::filesystem::path& path) {
    if (::fchmod(fd, bits) == 0 || errno == EPERM || errno == ENOSYS || errno == EOPNOTSUPP) return;
    throw SystemError::fromErrno(errno, "Could not set the mode of", path);
}

void flushFolderOf(const std::filesystem::path& path) {
    auto folder = path.parent_path();
    if (folder.empty()) folder = ".";
    FileDescriptor directory(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (directory.get() < 0 || ::fsync(directory.get()) != 0) throw SystemError::fromErrno(errno, "Could not flush", folder);
}

}  // namespace

void writeFileAtomically(const std::filesystem::path& path, std::string_view contents, FileMode mode) {
    auto folder = path.parent_path();
    if (folder.empty()) folder = ".";
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec)
        throw SystemError(SystemError::posixDomain, ec.value(), "Could not create folder \"" + folder.string() + "\": " + ec.message(),
                          folder);

    const std::string prefix = "." + path.filename().string() + ".tmp-";
    removeStaleTemporaries(folder, [&prefix](std::string_view name) { return name.size() == prefix.size() + 6 && name.starts_with(prefix); });
    std::string pattern = (folder / (prefix + "XXXXXX")).string();
    int raw = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (raw < 0) throw SystemError::fromErrno(errno, "Could not create a temporary file for", path);
    FileDescriptor fd(raw);
    std::filesystem::path temporary(pattern);
    try {
        // The lock marks the temporary as in use until after the rename; the duplicate keeps it
        // once the written descriptor is closed.
        if (::flock(fd.get(), LOCK_EX) != 0) throw SystemError::fromErrno(errno, "Could not lock", temporary);
        FileDescriptor lock(::fcntl(fd.get(), F_DUPFD_CLOEXEC, 0));
        if (lock.get() < 0) throw SystemError::fromErrno(errno, "Could not lock", temporary);
        setPermissions(fd.get(), bitsFor(path, mode), temporary);
        writeAll(fd.get(), contents, temporary);
        if (::fsync(fd.get()) != 0) throw SystemError::fromErrno(errno, "Could not flush", temporary);
        if (::close(fd.release()) != 0) throw SystemError::fromErrno(errno, "Could not close", temporary);
        if (::rename(temporary.c_str(), path.c_str()) != 0) throw SystemError::fromErrno(errno, "Could not replace", path);
    } catch (...) {
        ::unlink(temporary.c_str());
        throw;
    }
    FileDescriptor dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.get() >= 0) ::fsync(dir.get());
}

std::filesystem::path followLinks(const std::filesystem::path& path) {
    constexpr int linksFollowed = 40;  // as the kernel's own lookup
    std::filesystem::path current = path;
    for (int link = 0; link <= linksFollowed; ++link) {
        struct stat status {};
        if (::lstat(current.c_str(), &status) != 0) {
            if (errno == ENOENT) return current;
            throw SystemError::fromErrno(errno, "Could not inspect", current);
        }
        if (!S_ISLNK(status.st_mode)) return current;
        std::array<char, PATH_MAX> target{};
        const ssize_t length = ::readlink(current.c_str(), target.data(), target.size());
        if (length < 0) throw SystemError::fromErrno(errno, "Could not read the link", current);
        if (static_cast<std::size_t>(length) == target.size()) throw SystemError::fromErrno(ENAMETOOLONG, "Could not read the link", current);
        const std::filesystem::path next(std::string(target.data(), static_cast<std::size_t>(length)));
        current = next.is_absolute() ? next : current.parent_path() / next;
    }
    throw SystemError::fromErrno(ELOOP, "Could not follow the links at", path);
}

void writeNewFile(const std::filesystem::path& path, std::string_view contents, mode_t mode) {
    // O_EXCL refuses a link at the name as well, so nothing is written through one.
    FileDescriptor fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, 0600));
    if (fd.get() < 0) throw SystemError::fromErrno(errno, "Could not create", path);
    try {
        writeAll(fd.get(), contents, path);
        // Not the open's mode, which the umask narrows.
        setPermissions(fd.get(), mode, path);
        if (::fsync(fd.get()) != 0) throw SystemError::fromErrno(errno, "Could not flush", path);
        if (::close(fd.release()) != 0) throw SystemError::fromErrno(errno, "Could not close", path);
        flushFolderOf(path);
    } catch (...) {
        ::unlink(path.c_str());
        throw;
    }
}

namespace {

// Reads until the end of the file or until more than `limit` bytes came; returns false then.
bool readUpTo(const std::filesystem::path& path, std::size_t limit, std::string& out) {
    FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) throw SystemError::fromErrno(errno, "Could not open", path);
    struct stat st {};
    if (::fstat(fd.get(), &st) == 0 && st.st_size > 0) out.reserve(std::min(static_cast<std::size_t>(st.st_size), limit));
    return readAll(fd.get(), limit, out, path);
}

}  // namespace

std::string readFile(const std::filesystem::path& path) {
    std::string out;
    readUpTo(path, out.max_size(), out);
    return out;
}

std::optional<std::string> readFile(const std::filesystem::path& path, std::size_t limit) {
    std::string out;
    if (!readUpTo(path, limit, out)) return std::nullopt;
    return out;
}

}  // namespace platform::sys
