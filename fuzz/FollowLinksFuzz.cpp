// Links: platform_sys
//
// The links and folders on a store's path, which anyone who can write a folder on it may have made.
// The input is a path to start from, the targets of up to eight links and the folders' modes,
// separated by NUL bytes; the links stand at fixed places in a folder of this process, two of them
// in a folder everyone can write. Following the path never crashes and ends; what it gives holds no
// link, and where the system resolves the path too, it gives the same file. Checking the path as
// a folder of the user's files gives the same path or fails; once it passed, nobody else can write
// a folder on the way (bar a sticky one above the end), and nothing was made. Only lstat, readlink,
// stat and chmod look at what the targets name: nothing is opened or written.
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "FuzzSupport.h"
#include "platform/sys/FileIO.h"
#include "platform/sys/OtherWriters.h"
#include "platform/sys/PrivateFolder.h"
#include "platform/sys/UntrustedLinkError.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* places[] = {"l0", "l1", "sub/l2", "sub/l3", "sub/deeper/l4", "open/l5", "open/l6", "l7"};
// The folders whose modes the input sets, after the root itself.
constexpr const char* folders[] = {"sub", "sub/deeper", "open"};
constexpr mode_t modes[] = {0700, 0755, 0775, 0777, 01777, 0770, 0750, 0707};
constexpr uid_t otherAccount = 65534;

// True when no existing part of the path is a link.
bool holdsNoLink(const fs::path& path) {
    fs::path current;
    for (const auto& component : path) {
        current /= component;
        struct stat status {};
        if (::lstat(current.c_str(), &status) != 0) return true;
        if (S_ISLNK(status.st_mode)) return false;
    }
    return true;
}

bool within(const fs::path& path, const fs::path& folder) {
    auto p = path.begin();
    for (auto f = folder.begin(); f != folder.end(); ++f, ++p)
        if (p == path.end() || *p != *f) return false;
    return true;
}

// A mode byte: the bits from the table, and with 0x40 another account's (where this process may
// give it away).
void setMode(const fs::path& folder, char spec) {
    const auto byte = static_cast<unsigned char>(spec);
    ::chmod(folder.c_str(), modes[byte % std::size(modes)]);
    if ((byte & 0x40) != 0 && ::geteuid() == 0) ::lchown(folder.c_str(), otherAccount, static_cast<gid_t>(-1));
}

// Every folder on the checked path that is there: none writable by another account, bar a sticky
// one that is not the last.
void checkNobodyElseWrites(const fs::path& checked) {
    fs::path current;
    struct stat last {};
    bool any = false, whole = true;
    for (const auto& component : checked) {
        current /= component;
        struct stat status {};
        if (::lstat(current.c_str(), &status) != 0) {
            whole = false;
            break;
        }
        FUZZ_CHECK(!S_ISLNK(status.st_mode));
        if (any) FUZZ_CHECK(!platform::sys::otherWriters(last) || (last.st_mode & S_ISVTX) != 0);
        FUZZ_CHECK(status.st_uid == ::geteuid() || status.st_uid == 0);
        last = status;
        any = true;
    }
    if (whole) FUZZ_CHECK(!platform::sys::otherWriters(last));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto parts = fuzzsupport::sections(fuzzsupport::text(data, size), std::string_view("\0", 1), std::size(places) + 2);
    // The first mode byte's 0x20 puts the folder below the home folder, where the user's open folders are made private.
    const std::string_view modeSpec = parts.size() > std::size(places) + 1 ? parts.back() : std::string_view();
    const bool belowHome = !modeSpec.empty() && (static_cast<unsigned char>(modeSpec[0]) & 0x20) != 0;
    const fs::path root = fuzzsupport::freshFolder(belowHome ? "home/links" : "links");
    fs::create_directories(root / "sub/deeper");
    fs::create_directories(root / "open");
    fs::permissions(root / "open", fs::perms::all);
    for (std::size_t i = 1; i < parts.size() && i <= std::size(places); ++i) {
        const std::string target(parts[i]);
        if (target.empty() || target.find('\0') != std::string::npos) continue;
        std::error_code ignored;  // a target the system cannot store (too long) makes no link
        fs::create_symlink(target, root / places[i - 1], ignored);
    }
    // Deepest first, so that a folder given away does not hide those below it.
    for (std::size_t i = std::size(folders); i > 0; --i)
        if (i < modeSpec.size()) setMode(root / folders[i - 1], modeSpec[i]);
    if (!modeSpec.empty()) setMode(root, modeSpec[0]);
    const std::string start(parts.empty() ? std::string_view() : parts[0]);
    if (start.find('\0') != std::string::npos) return 0;
    const fs::path path = root / start;

    fs::path followed;
    try {
        followed = platform::sys::followLinks(path);
    } catch (const platform::SystemError& error) {
        fuzzsupport::expected(error);
        try {
            platform::sys::checkPrivateFolder(path, {});
            FUZZ_CHECK(false);  // a path whose links are refused is no folder to use
        } catch (const platform::SystemError& refused) {
            fuzzsupport::expected(refused);
        }
        return 0;
    }
    FUZZ_CHECK(followed.is_absolute());
    FUZZ_CHECK(holdsNoLink(followed));
    std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr), &std::free);
    if (resolved) FUZZ_CHECK(followed == fs::path(resolved.get()));

    // The system's own folders are not this process's to make private.
    if (!within(followed, fuzzsupport::scratch())) return 0;
    std::error_code error;
    const bool existed = fs::exists(fs::symlink_status(followed, error));
    try {
        const fs::path checked = platform::sys::checkPrivateFolder(path, {});
        FUZZ_CHECK(checked == followed);
        checkNobodyElseWrites(checked);
    } catch (const platform::SystemError& refused) {
        fuzzsupport::expected(refused);
    }
    FUZZ_CHECK(fs::exists(fs::symlink_status(followed, error)) == existed);
    return 0;
}
