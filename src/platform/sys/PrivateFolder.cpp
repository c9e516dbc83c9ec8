#include "platform/sys/PrivateFolder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <system_error>

#include "platform/sys/Error.h"
#include "platform/sys/FileIO.h"
#include "platform/sys/OtherWriters.h"
#include "platform/sys/StandardPaths.h"
#include "platform/sys/UntrustedFolderError.h"

namespace platform::sys {

namespace {

namespace fs = std::filesystem;

bool within(const fs::path& path, const fs::path& folder) {
    auto p = path.begin();
    for (auto f = folder.begin(); f != folder.end(); ++f, ++p)
        if (p == path.end() || *p != *f) return false;
    return p != path.end();
}

class Check {
public:
    Check(const fs::path& folder, const MadePrivate& madePrivate) : folder_(folder), madePrivate_(madePrivate) {
        std::error_code error;
        const fs::path home = fs::weakly_canonical(homeDirectory(), error);
        if (!error && home.has_relative_path()) home_ = home;
    }

    // `holder` holds `entry`, the next folder on the way (nothing where the way ends in a missing
    // name): nobody but the user and root can have put it there or swap it.
    void holder(const fs::path& path, const struct stat& status) const {
        if (!trusted(status.st_uid))
            throw refusal("\"" + path.string() + "\" on the way to it belongs to another account, uid " + std::to_string(status.st_uid) +
                          ", which could put a folder of its own in its place; keep it in a folder of your own");
        const auto writers = otherWriters(status);
        // In a sticky folder only an entry's owner, the folder's or root can move or remove it.
        if (!writers || (status.st_mode & S_ISVTX) != 0) return;
        if (status.st_uid == user_ && home_ && within(path, *home_)) return makePrivate(path, status, *writers);
        throw refusal("\"" + path.string() + "\" on the way to it (owned by uid " + std::to_string(status.st_uid) + ", mode " +
                      modeText(status.st_mode) + ") can be written by " + *writers +
                      ", so another account could put a folder of its own in its place; make it writable by its owner alone");
    }

    // The folder itself: nobody but the user and root can have made it or write into it.
    void itself(const fs::path& path, const struct stat& status) const {
        if (!trusted(status.st_uid))
            throw refusal("it belongs to another account, uid " + std::to_string(status.st_uid) +
                          ", which could have put it there and written into it; move it aside so that a folder of your own is made");
        const auto writers = otherWriters(status);
        if (!writers) return;
        // A sticky one is shared on purpose, as /tmp is: never one of the application's own.
        if (status.st_uid == user_ && (status.st_mode & S_ISVTX) == 0) return makePrivate(path, status, *writers);
        throw refusal("it (owned by uid " + std::to_string(status.st_uid) + ", mode " + modeText(status.st_mode) +
                      ") can be written by " + *writers + ", which could change what it holds");
    }

    UntrustedFolderError refusal(const std::string& why) const {
        return UntrustedFolderError(SystemError::posixDomain, EPERM, "Refused to use the folder \"" + folder_.string() + "\": " + why,
                                    folder_);
    }

private:
    bool trusted(uid_t owner) const { return owner == user_ || owner == 0; }

    void makePrivate(const fs::path& path, const struct stat& status, const std::string& writers) const {
        if (::chmod(path.c_str(), 0700) != 0)
            throw refusal("\"" + path.string() + "\" (mode " + modeText(status.st_mode) + ") can be written by " + writers +
                          ", and it could not be made private: " + std::strerror(errno));
        if (madePrivate_)
            madePrivate_("Made \"" + path.string() + "\" private (mode 0700): it was " + modeText(status.st_mode) +
                         ", which could be written by " + writers);
    }

    const fs::path& folder_;
    const MadePrivate& madePrivate_;
    const uid_t user_ = ::geteuid();
    std::optional<fs::path> home_;  // the home folder with its links followed, unless it is the root
};

struct Checked {
    fs::path reached;  // the folder with its links followed
    bool missing;      // some of it is not there
};

Checked checkFolder(const fs::path& folder, const MadePrivate& madePrivate) {
    std::error_code error;
    const fs::path absolute = fs::absolute(folder, error);
    if (error) throw SystemError::fromErrno(error.value(), "Could not inspect", folder);
    const fs::path reached = followLinks(absolute);
    const Check check(folder, madePrivate);

    fs::path current = reached.root_path();
    struct stat status {};
    if (::lstat(current.c_str(), &status) != 0) throw SystemError::fromErrno(errno, "Could not inspect", current);
    for (const auto& name : reached.relative_path()) {
        if (name.empty()) continue;  // a trailing separator
        fs::path next = current / name;
        struct stat entry {};
        if (::lstat(next.c_str(), &entry) != 0) {
            if (errno != ENOENT) throw SystemError::fromErrno(errno, "Could not inspect", next);
            check.holder(current, status);
            return {reached, true};
        }
        check.holder(current, status);
        if (S_ISLNK(entry.st_mode)) throw check.refusal("\"" + next.string() + "\" was made a link while it was checked");
        if (!S_ISDIR(entry.st_mode)) throw SystemError::fromErrno(ENOTDIR, "Could not use the folder", next);
        current = std::move(next);
        status = entry;
    }
    check.itself(current, status);
    return {reached, false};
}

}  // namespace

fs::path checkPrivateFolder(const fs::path& folder, const MadePrivate& madePrivate) { return checkFolder(folder, madePrivate).reached; }

fs::path createPrivateFolder(const fs::path& folder, const MadePrivate& madePrivate) {
    const auto checked = checkFolder(folder, madePrivate);
    if (!checked.missing) return checked.reached;
    createFolders(folder);
    return checkPrivateFolder(folder, madePrivate);
}

}  // namespace platform::sys
