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
#include <cstdio>
#include <ctime>
#include <functional>
#include <memory>
#include <system_error>
#include <vector>

#include "platform/sys/Error.h"
#include "platform/sys/FileDescriptor.h"
#include "platform/sys/OtherWriters.h"
#include "platform/sys/UntrustedLinkError.h"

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

// writeFileAtomically and writeNewFile name a file's temporaries "." + its name + ".tmp-" + six
// characters; those of the files named after it have ".<more>" before ".tmp-".
void removeStaleTemporariesOf(const std::filesystem::path& file) {
    constexpr std::string_view marker = ".tmp-";
    constexpr std::size_t suffix = marker.size() + 6;
    const std::string dotName = "." + file.filename().string();
    auto folder = file.parent_path();
    if (folder.empty()) folder = ".";
    removeStaleTemporaries(folder, [&](std::string_view name) {
        if (!name.starts_with(dotName)) return false;
        const std::string_view rest = name.substr(dotName.size());
        return rest.size() >= suffix && rest.front() == '.' && rest.substr(rest.size() - suffix, marker.size()) == marker;
    });
}

void createFolders(const std::filesystem::path& folder) {
    struct stat status {};
    if (::stat(folder.c_str(), &status) == 0) {
        if (S_ISDIR(status.st_mode)) return;
        throw SystemError::fromErrno(ENOTDIR, "Could not create folder", folder);
    }
    if (errno != ENOENT) throw SystemError::fromErrno(errno, "Could not create folder", folder);
    const auto parent = folder.parent_path();
    if (!parent.empty() && parent != folder) createFolders(parent);
    if (::mkdir(folder.c_str(), 0700) != 0) {
        const int error = errno;
        if (error == EEXIST && ::stat(folder.c_str(), &status) == 0 && S_ISDIR(status.st_mode)) return;  // made meanwhile
        throw SystemError::fromErrno(error, "Could not create folder", folder);
    }
    // A umask may take the owner's own bits too; a file system that keeps no modes refuses.
    if (::lstat(folder.c_str(), &status) == 0 && S_ISDIR(status.st_mode) && (status.st_mode & 0777) != 0700 &&
        ::chmod(folder.c_str(), 0700) != 0 && errno != EPERM && errno != ENOSYS && errno != EOPNOTSUPP)
        throw SystemError::fromErrno(errno, "Could not set the mode of", folder);
}

namespace {

// The mode of a file of another account is not taken: whoever could put it there would read what
// replaces it. Nor is that of what a link at the name leads to: one put there after the caller
// looked could lead to any file of the user's, say one readable by all.
mode_t bitsFor(const std::filesystem::path& path, FileMode mode) {
    struct stat replaced {};
    if (mode.keepReplaced && ::lstat(path.c_str(), &replaced) == 0 && S_ISREG(replaced.st_mode) && replaced.st_uid == ::geteuid())
        return replaced.st_mode & 0777;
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

// A file beside `path` under a temporary name, holding `contents` with the permission bits `bits`,
// flushed to the disk. It is locked as in use for as long as this lives (see removeStaleTemporaries),
// and removed then unless it was renamed.
class Temporary {
public:
    Temporary(const std::filesystem::path& path, std::string_view contents, mode_t bits) {
        auto folder = path.parent_path();
        if (folder.empty()) folder = ".";
        std::string pattern = (folder / ("." + path.filename().string() + ".tmp-XXXXXX")).string();
        FileDescriptor fd(::mkostemp(pattern.data(), O_CLOEXEC));
        if (fd.get() < 0) throw SystemError::fromErrno(errno, "Could not create a temporary file for", path);
        path_ = pattern;
        try {
            // The duplicate keeps the lock once the written descriptor is closed.
            if (::flock(fd.get(), LOCK_EX) != 0) throw SystemError::fromErrno(errno, "Could not lock", path_);
            lock_ = FileDescriptor(::fcntl(fd.get(), F_DUPFD_CLOEXEC, 0));
            if (lock_.get() < 0) throw SystemError::fromErrno(errno, "Could not lock", path_);
            setPermissions(fd.get(), bits, path_);
            writeAll(fd.get(), contents, path_);
            if (::fsync(fd.get()) != 0) throw SystemError::fromErrno(errno, "Could not flush", path_);
            if (::close(fd.release()) != 0) throw SystemError::fromErrno(errno, "Could not close", path_);
        } catch (...) {
            ::unlink(path_.c_str());
            throw;
        }
    }
    ~Temporary() {
        if (!renamed_) ::unlink(path_.c_str());
    }
    Temporary(const Temporary&) = delete;
    Temporary& operator=(const Temporary&) = delete;

    const std::filesystem::path& path() const { return path_; }
    // Its name is gone: nothing is left to remove.
    void renamed() { renamed_ = true; }

private:
    std::filesystem::path path_;
    FileDescriptor lock_{-1};
    bool renamed_ = false;
};

// What renameat2 answers a flag the file system cannot honour, and link(2) a file system without links.
bool noNoReplace(int error) {
    return error == EINVAL || error == ENOSYS || error == EOPNOTSUPP;
}
bool noLinks(int error) {
    return error == EPERM || error == ENOSYS || error == EOPNOTSUPP;
}

// Gives the temporary the name, which must be free, replacing nothing: renamed where the file system
// can be told not to replace, else linked; where it has neither, the name is taken by an empty file
// first, which the rename then replaces, so a kill between the two leaves an empty file there, never
// part of the bytes.
void nameWithoutReplacing(Temporary& temporary, const std::filesystem::path& path) {
    if (::renameat2(AT_FDCWD, temporary.path().c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) == 0) {
        temporary.renamed();
        return;
    }
    if (!noNoReplace(errno)) throw SystemError::fromErrno(errno, "Could not create", path);
    if (::link(temporary.path().c_str(), path.c_str()) == 0) return;  // the temporary's own name goes with it
    if (!noLinks(errno)) throw SystemError::fromErrno(errno, "Could not create", path);
    FileDescriptor reserved(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, 0600));
    if (reserved.get() < 0) throw SystemError::fromErrno(errno, "Could not create", path);
    if (::rename(temporary.path().c_str(), path.c_str()) != 0) {
        const int error = errno;
        ::unlink(path.c_str());
        throw SystemError::fromErrno(error, "Could not create", path);
    }
    temporary.renamed();
}

}  // namespace

void writeFileAtomically(const std::filesystem::path& path, std::string_view contents, FileMode mode) {
    auto folder = path.parent_path();
    if (folder.empty()) folder = ".";
    createFolders(folder);
    removeStaleTemporariesOf(path);
    Temporary temporary(path, contents, bitsFor(path, mode));
    if (::rename(temporary.path().c_str(), path.c_str()) != 0) throw SystemError::fromErrno(errno, "Could not replace", path);
    temporary.renamed();
    FileDescriptor dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.get() >= 0) ::fsync(dir.get());
}

namespace {

// Refuses a link that another account could have put where it stands, or changed since: one owned
// by another account, or one in a folder another account can write (its owner, or by its mode its
// group or everyone; a sticky bit does not make such a folder private). Owners and modes alone
// count, never what this process may do: root may do anything. The user's own private group is the
// user (otherWriters).
void checkLink(const std::filesystem::path& link, const struct stat& status, const std::filesystem::path& folder) {
    const uid_t user = ::geteuid();
    const auto trusted = [user](uid_t owner) { return owner == user || owner == 0; };
    const std::string refused = "Refused to follow the link \"" + link.string() + "\": ";
    if (!trusted(status.st_uid))
        throw UntrustedLinkError(SystemError::posixDomain, EPERM,
                                 refused + "it belongs to another account, uid " + std::to_string(status.st_uid) +
                                     ", which could have put it there; remove it, or make a link of your own in its place",
                                 link);
    struct stat holder {};
    if (::stat(folder.c_str(), &holder) != 0) throw SystemError::fromErrno(errno, "Could not inspect", folder);
    const auto writers = trusted(holder.st_uid) ? otherWriters(holder) : "its owner, uid " + std::to_string(holder.st_uid);
    if (writers)
        throw UntrustedLinkError(SystemError::posixDomain, EPERM,
                                 refused + "it stands in \"" + folder.string() + "\" (owned by uid " + std::to_string(holder.st_uid) +
                                     ", mode " + modeText(holder.st_mode) + "), which can be written by " + *writers +
                                     ", so another account could have put it there; keep such links in a folder only you can write",
                                 link);
}

}  // namespace

std::filesystem::path followLinks(const std::filesystem::path& path) {
    constexpr int linksFollowed = 40;  // as the kernel's own lookup
    // The components still to look at, the next one last.
    std::vector<std::filesystem::path> ahead;
    const auto walk = [&ahead](const std::filesystem::path& relative) {
        const std::vector<std::filesystem::path> components(relative.begin(), relative.end());
        ahead.insert(ahead.end(), components.rbegin(), components.rend());
    };
    walk(path.relative_path());
    // Where the walk stands: no link on it, so its parent by name is its parent on the disk.
    std::filesystem::path current = path.root_path();
    int links = 0;
    while (!ahead.empty()) {
        const std::filesystem::path name = std::move(ahead.back());
        ahead.pop_back();
        if (name.empty() || name == ".") continue;
        if (name == "..") {
            if (current.empty() || current.filename() == "..")
                current /= name;
            else if (current.has_relative_path())
                current = current.parent_path();
            continue;
        }
        std::filesystem::path next = current / name;
        struct stat status {};
        if (::lstat(next.c_str(), &status) != 0) {
            if (errno != ENOENT) throw SystemError::fromErrno(errno, "Could not inspect", next);
            for (auto rest = ahead.rbegin(); rest != ahead.rend(); ++rest) next /= *rest;
            return next;
        }
        if (!S_ISLNK(status.st_mode)) {
            current = std::move(next);
            continue;
        }
        if (++links > linksFollowed) throw SystemError::fromErrno(ELOOP, "Could not follow the links at", path);
        checkLink(next, status, current.empty() ? std::filesystem::path(".") : current);
        std::array<char, PATH_MAX> target{};
        const ssize_t length = ::readlink(next.c_str(), target.data(), target.size());
        if (length < 0) throw SystemError::fromErrno(errno, "Could not read the link", next);
        if (static_cast<std::size_t>(length) == target.size()) throw SystemError::fromErrno(ENAMETOOLONG, "Could not read the link", next);
        const std::filesystem::path leadsTo(std::string(target.data(), static_cast<std::size_t>(length)));
        if (leadsTo.is_absolute()) current = leadsTo.root_path();
        walk(leadsTo.relative_path());
    }
    return current.empty() ? std::filesystem::path(".") : current;
}

void writeNewFile(const std::filesystem::path& path, std::string_view contents, mode_t mode) {
    removeStaleTemporariesOf(path);
    Temporary temporary(path, contents, mode);
    nameWithoutReplacing(temporary, path);
    try {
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
