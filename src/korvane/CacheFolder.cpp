#include "korvane/CacheFolder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <system_error>
#include <vector>

#include "korvane/DownloadUtils.h"
#include "korvane/shared/AppLogger.h"
#include "platform/sys/FileIO.h"
#include "platform/sys/PrivateFolder.h"

namespace korvane {

namespace fs = std::filesystem;

namespace {

// The absolute form without "." components; nothing when it holds "..", which the system would
// take after following a link and a lexical reading would not.
std::optional<fs::path> plainAbsolute(const fs::path& path) {
    std::error_code ec;
    const fs::path absolute = fs::absolute(path, ec);
    if (ec) return std::nullopt;
    fs::path plain;
    for (const auto& component : absolute) {
        if (component == "..") return std::nullopt;
        if (component == "." || component.empty()) continue;
        plain /= component;
    }
    return plain;
}

// The deepest existing ancestor resolved with links followed, the rest as written; nothing when a
// link on the way leads nowhere or the ancestor cannot be resolved.
std::optional<fs::path> resolvedForm(const fs::path& plain) {
    std::vector<fs::path> missing;
    fs::path existing = plain;
    std::error_code ec;
    while (!fs::exists(fs::status(existing, ec))) {
        if (fs::is_symlink(fs::symlink_status(existing, ec))) return std::nullopt;
        if (!existing.has_relative_path()) break;
        missing.push_back(existing.filename());
        existing = existing.parent_path();
    }
    fs::path resolved = fs::canonical(existing, ec);
    if (ec) return std::nullopt;
    for (auto name = missing.rbegin(); name != missing.rend(); ++name) resolved /= *name;
    return resolved;
}

bool within(const fs::path& path, const fs::path& folder, bool allowEqual) {
    auto p = path.begin();
    for (auto f = folder.begin(); f != folder.end(); ++f, ++p) {
        if (p == path.end() || *p != *f) return false;
    }
    return allowEqual || p != path.end();
}

// The last link among the existing ancestors of `plain` (itself included), if any.
std::optional<fs::path> lastLink(const fs::path& plain) {
    std::optional<fs::path> link;
    fs::path current;
    std::error_code ec;
    for (const auto& component : plain) {
        current /= component;
        auto status = fs::symlink_status(current, ec);
        if (ec || !fs::exists(status)) break;
        if (fs::is_symlink(status)) link = current;
    }
    return link;
}

platform::SystemError fileError(int code, const std::string& operation, const fs::path& path) {
    return platform::SystemError::fromErrno(code, operation, path);
}

bool trusted(uid_t owner) { return owner == ::geteuid() || owner == 0; }

// The first existing entry on the way to `path` (itself included) that another account owns.
struct Foreign {
    fs::path path;
    uid_t owner;
};
std::optional<Foreign> firstForeign(const fs::path& path) {
    fs::path current;
    for (const auto& component : path) {
        current /= component;
        struct stat status {};
        if (::lstat(current.c_str(), &status) != 0) break;
        if (!trusted(status.st_uid)) return Foreign{current, status.st_uid};
    }
    return std::nullopt;
}

}  // namespace

CacheFolder::CacheFolder(fs::path root) : root_(std::move(root)) {}

platform::SystemError CacheFolder::refusal(const fs::path& target, std::string_view operation) const {
    std::string why = "it lies outside the model cache folder \"" + root_.string() + "\"";
    if (auto plain = plainAbsolute(target)) {
        if (auto link = lastLink(*plain)) why = "it leads out of the model cache folder \"" + root_.string() + "\" through the link \"" + link->string() + "\"";
    }
    return platform::SystemError(platform::SystemError::posixDomain, EPERM,
                                 "Refused to " + std::string(operation) + " \"" + target.string() + "\": " + why + ".", target);
}

fs::path CacheFolder::resolve(const fs::path& target, std::string_view operation) const {
    auto plainRoot = plainAbsolute(root_);
    auto plainTarget = plainAbsolute(target);
    auto root = plainRoot ? resolvedForm(*plainRoot) : std::nullopt;
    if (!root) throw fileError(ENOENT, "Could not resolve", root_);
    auto resolved = plainTarget ? resolvedForm(*plainTarget) : std::nullopt;
    if (!resolved || !within(*resolved, *root, true)) throw refusal(target, operation);
    // What stands at the target itself may be replaced or removed: it lies in a folder of the user's.
    refuseForeign(resolved->parent_path(), target, operation);
    return *resolved;
}

void CacheFolder::refuseForeign(const fs::path& folder, const fs::path& target, std::string_view operation) {
    if (const auto foreign = firstForeign(folder))
        throw platform::SystemError(platform::SystemError::posixDomain, EPERM,
                                    "Refused to " + std::string(operation) + " \"" + target.string() + "\": the folder \"" +
                                        foreign->path.string() + "\" belongs to another account, uid " + std::to_string(foreign->owner) +
                                        ", which could have put it there; remove it, so that it is fetched again.",
                                    target);
}

fs::path CacheFolder::createPrivate(const fs::path& folder) {
    platform::sys::createPrivateFolder(folder, [](const std::string& message) { DownloadUtils::logger().warning(message); });
    return folder;
}

bool CacheFolder::holds(const fs::path& path) {
    std::error_code ec;
    if (fs::symlink_status(path, ec).type() == fs::file_type::not_found || ec) return false;
    const auto plain = plainAbsolute(path);
    return !firstForeign(plain ? *plain : path);
}

void CacheFolder::createFolders(const fs::path& folder, bool replaceFiles) const {
    resolve(folder, "create");
    const fs::path target = *plainAbsolute(folder);
    const fs::path root = *plainAbsolute(root_);
    fs::path current;
    for (const auto& component : target) {
        current /= component;
        std::error_code ec;
        auto status = fs::symlink_status(current, ec);
        if (fs::is_directory(status) || (fs::is_symlink(status) && fs::is_directory(fs::status(current, ec)))) continue;
        if (!fs::exists(status)) {
            platform::sys::createFolders(target);
            return;
        }
        // Only a plain file of the cache gives way: a link, or anything outside, fails the call.
        if (!replaceFiles || !fs::is_regular_file(status) || !within(current, root, false)) {
            throw fileError(ENOTDIR, "Could not create folder", target);
        }
        DownloadUtils::logger().warning("Removing file blocking directory creation: " + current.string());
        if (::unlink(current.c_str()) != 0) throw fileError(errno, "Could not remove", current);
        platform::sys::createFolders(current);
    }
}

void CacheFolder::writeFile(const fs::path& file, std::string_view bytes) const {
    resolve(file, "write");
    createFolders(file.parent_path());
    platform::sys::writeFileAtomically(file, bytes);
}

void CacheFolder::remove(const fs::path& target) const {
    // The entry itself is removed, not followed: its folder must lie inside, and it below the root.
    auto parent = resolve(target.parent_path(), "remove");
    refuseForeign(parent, target, "remove");
    auto root = resolve(root_, "remove");
    if (!within(parent / target.filename(), root, false)) throw refusal(target, "remove");
    std::error_code ec;
    fs::remove_all(target, ec);
    if (ec && ec != std::errc::no_such_file_or_directory) throw fileError(ec.value(), "Could not remove", target);
}

}  // namespace korvane
