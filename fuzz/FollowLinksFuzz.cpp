// Links: platform_sys
//
// The links on a store's path, which anyone who can write a folder on it may have made. The input
// is a path to start from and the targets of up to eight links, separated by NUL bytes; the links
// stand at fixed places in a folder of this process, two of them in a folder everyone can write.
// Following the path never crashes and ends; what it gives holds no link, and where the system
// resolves the path too, it gives the same file. Only lstat, readlink and stat look at what the
// targets name: nothing is opened or written.
#include <sys/stat.h>

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "FuzzSupport.h"
#include "platform/sys/FileIO.h"
#include "platform/sys/UntrustedLinkError.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* places[] = {"l0", "l1", "sub/l2", "sub/l3", "sub/deeper/l4", "open/l5", "open/l6", "l7"};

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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto parts = fuzzsupport::sections(fuzzsupport::text(data, size), std::string_view("\0", 1), std::size(places) + 1);
    const fs::path root = fuzzsupport::freshFolder("links");
    fs::create_directories(root / "sub/deeper");
    fs::create_directories(root / "open");
    fs::permissions(root / "open", fs::perms::all);
    for (std::size_t i = 1; i < parts.size(); ++i) {
        const std::string target(parts[i]);
        if (target.empty() || target.find('\0') != std::string::npos) continue;
        std::error_code ignored;  // a target the system cannot store (too long) makes no link
        fs::create_symlink(target, root / places[i - 1], ignored);
    }
    const std::string start(parts.empty() ? std::string_view() : parts[0]);
    if (start.find('\0') != std::string::npos) return 0;
    const fs::path path = root / start;

    fs::path followed;
    try {
        followed = platform::sys::followLinks(path);
    } catch (const platform::SystemError& error) {
        fuzzsupport::expected(error);
        return 0;
    }
    FUZZ_CHECK(followed.is_absolute());
    FUZZ_CHECK(holdsNoLink(followed));
    std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr), &std::free);
    if (resolved) FUZZ_CHECK(followed == fs::path(resolved.get()));
    return 0;
}
