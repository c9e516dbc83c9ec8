#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <nlohmann/json.hpp>
#include <system_error>
#include <vector>

#include "korvane/AssetDownloader.h"
#include "korvane/CacheFolder.h"
#include "korvane/DownloadUtils.h"
#include "korvane/ModelNames.h"
#include "korvane/ModelRegistry.h"
#include "korvane/shared/AppLogger.h"
#include "platform/net/NetworkError.h"
#include "platform/net/PercentEncoding.h"

namespace korvane {

namespace fs = std::filesystem;
using HuggingFaceDownloadError = DownloadUtils::HuggingFaceDownloadError;
using DownloadPhase = DownloadUtils::DownloadPhase;

namespace {

struct TransferEntry {
    std::string path;
    std::int64_t size;
};

bool startsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }
bool endsWith(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

platform::SystemError fileError(const std::error_code& code, const std::string& operation, const fs::path& path) {
    return platform::SystemError::fromErrno(code.value(), operation, path);
}

// The text of a platform error that carries nothing but its domain and code.
platform::SystemError httpStatusError(long status) {
    return platform::SystemError("HTTP", status, "The operation couldn\u2019t be completed. (HTTP error " + std::to_string(status) + ".)");
}

// A listed path as it may appear in a message: control characters are shown as \xHH.
std::string printable(const std::string& path) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : path) {
        if (c < 0x20 || c == 0x7F) {
            out += "\\x";
            out += hex[c >> 4];
            out += hex[c & 15];
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

HuggingFaceDownloadError unsafePath(const std::string& path) {
    return HuggingFaceDownloadError::downloadFailed(
        printable(path), std::make_exception_ptr(platform::Error("The listed path does not lie inside the repository folder.")));
}

// Listings come from outside: a path must be relative, plain and stay below its folder.
void checkListedPath(const std::string& path) {
    bool safe = !path.empty() && path.front() != '/' && path.find('\\') == std::string::npos && path.find('\0') == std::string::npos;
    for (std::size_t start = 0; safe && start <= path.size();) {
        auto end = std::min(path.find('/', start), path.size());
        if (path.compare(start, end - start, "..") == 0) safe = false;
        start = end + 1;
    }
    if (!safe) throw unsafePath(path);
}

bool existsAt(const fs::path& path) {
    std::error_code ec;
    return fs::symlink_status(path, ec).type() != fs::file_type::not_found && !ec;
}

// A listed file counts as present only at its listed size, when one is listed.
bool cached(const fs::path& destination, std::int64_t listedSize, const CacheFolder& cache) {
    return AssetDownloader::isCached(destination, listedSize >= 0 ? std::optional(listedSize) : std::nullopt, cache,
                                     DownloadUtils::logger());
}

void createEmptyFile(const fs::path& path) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) throw platform::SystemError::fromErrno(errno, "Could not create", path);
    ::close(fd);
}

// One listing request: the entries of one folder, after the rate-limit and HTML tests.
std::vector<nlohmann::json> fetchListing(Repo repo, const std::string& treePath, const std::string& folder,
                                         const std::string& rateLimitMessage, const std::stop_token& stop) {
    auto request = DownloadUtils::authorizedRequest(ModelRegistry::apiModels(remotePath(repo), treePath));
    request.maximumBodySize = DownloadUtils::maximumListingBytes;
    auto result = DownloadUtils::sharedSession().data(request, stop);
    long status = result.response.statusCode;
    if (result.response.isHTTP && (status == 429 || status == 503)) {
        throw HuggingFaceDownloadError::rateLimited(static_cast<int>(status), rateLimitMessage);
    }
    DownloadUtils::validateJSONResponse(result.body, folder);
    nlohmann::json json;
    try {
        json = nlohmann::json::parse(result.body);
    } catch (const nlohmann::json::exception&) {
        throw platform::SystemError("NSCocoaErrorDomain", 3840, "The data couldn\u2019t be read because it isn\u2019t in the correct format.");
    }
    if (!json.is_array()) throw HuggingFaceDownloadError::invalidResponse();
    std::vector<nlohmann::json> entries;
    for (auto& entry : json) {
        if (!entry.is_object()) throw HuggingFaceDownloadError::invalidResponse();
        entries.push_back(std::move(entry));
    }
    return entries;
}

// An entry whose "path" and "type" are texts, with its size (-1 when not an integer).
struct ListedEntry {
    std::string path;
    std::string type;
    std::int64_t size;
};

std::optional<ListedEntry> listedEntry(const nlohmann::json& entry, const std::string& folder) {
    auto path = entry.find("path");
    auto type = entry.find("type");
    if (path == entry.end() || type == entry.end() || !path->is_string() || !type->is_string()) return std::nullopt;
    ListedEntry listed{path->get<std::string>(), type->get<std::string>(), -1};
    if (listed.type != "file" && listed.type != "directory") return std::nullopt;
    checkListedPath(listed.path);
    // A folder must lie below the one listed, or a listing could send us round in circles.
    if (listed.type == "directory" && !folder.empty() && !startsWith(listed.path, folder + "/")) {
        throw HuggingFaceDownloadError::invalidResponse();
    }
    if (auto size = entry.find("size"); size != entry.end() && size->is_number_integer()) listed.size = size->get<std::int64_t>();
    return listed;
}

constexpr std::int64_t errorPageBytes = 64 * 1024;

HuggingFaceDownloadError sizeMismatch(const std::string& path, const std::string& received, std::int64_t listedSize) {
    return HuggingFaceDownloadError::downloadFailed(
        path, std::make_exception_ptr(platform::Error("Received " + received + " bytes where the listing gives " + std::to_string(listedSize) + ".")));
}

// Receives one file into place: the body streams into a temporary name beside `destination`, ends
// as soon as it passes the listed size (or the cap for unlisted files), and is renamed only when
// complete, answered with 2xx and of the listed size (when one is listed).
void receiveFile(Repo repo, const std::string& path, std::int64_t listedSize, const CacheFolder& cache, const fs::path& destination,
                 const platform::net::ByteProgress& onProgress, const std::stop_token& stop) {
    auto url = ModelRegistry::resolveModel(remotePath(repo), platform::net::percentEncodedPath(path));
    auto request = DownloadUtils::authorizedRequest(url);
    request.maximumBodySize = listedSize >= 0 ? listedSize : DownloadUtils::maximumUnlistedFileBytes;
    // An error page may be longer than a tiny listed file: its status must still come through.
    request.maximumErrorBodySize = errorPageBytes;
    std::optional<platform::net::HttpSession::DownloadResult> received;
    try {
        received = onProgress ? DownloadUtils::downloadWithProgress(request, destination, onProgress, stop)
                              : DownloadUtils::sharedSession().download(request, destination, {}, stop);
    } catch (const platform::net::NetworkError& error) {
        if (error.kind() != platform::net::NetworkError::Kind::dataLengthExceedsMaximum || listedSize < 0) throw;
        throw sizeMismatch(path, "more than " + std::to_string(listedSize), listedSize);
    }
    auto& result = *received;
    if (!result.response.isHTTP) throw HuggingFaceDownloadError::invalidResponse();
    long status = result.response.statusCode;
    if (status == 429 || status == 503) {
        throw HuggingFaceDownloadError::rateLimited(static_cast<int>(status), "Rate limited while downloading " + path);
    }
    if (!result.response.isSuccess()) {
        throw HuggingFaceDownloadError::downloadFailed(path, std::make_exception_ptr(httpStatusError(status)));
    }
    if (listedSize >= 0) {
        std::error_code ec;
        const auto size = fs::file_size(result.file.path(), ec);
        if (ec) throw fileError(ec, "Could not read the size of", result.file.path());
        if (size != static_cast<std::uintmax_t>(listedSize)) throw sizeMismatch(path, std::to_string(size), listedSize);
    }
    if (existsAt(destination)) {
        try {
            cache.remove(destination);
        } catch (const platform::Error&) {
            // The move below reports what stands in the way.
        }
    }
    result.file.moveTo(destination);
}

// Refuses a destination outside the cache folder before anything is created, then makes its folder.
void prepareDestination(const CacheFolder& cache, const fs::path& destination, const std::string& listedPath, bool replaceFiles) {
    try {
        cache.resolve(destination);
    } catch (const platform::SystemError& refusal) {
        throw HuggingFaceDownloadError::downloadFailed(printable(listedPath), std::make_exception_ptr(refusal));
    }
    cache.createFolders(destination.parent_path(), replaceFiles);
}

class RepoListing {
public:
    RepoListing(Repo repo, std::optional<std::string> subPath, std::vector<std::string> patterns, const std::stop_token& stop)
        : repo_(repo), subPath_(std::move(subPath)), patterns_(std::move(patterns)), stop_(stop) {}

    std::vector<TransferEntry> list() {
        listDirectory(subPath_.value_or(""));
        return std::move(transfers_);
    }

private:
    bool beginsWithPattern(const std::string& path) const {
        return std::any_of(patterns_.begin(), patterns_.end(), [&](const std::string& p) { return startsWith(path, p); });
    }
    bool leadsToPattern(const std::string& path) const {
        return std::any_of(patterns_.begin(), patterns_.end(), [&](const std::string& p) { return startsWith(p, path + "/"); });
    }

    bool descends(const std::string& path) const {
        if (subPath_ && (path == *subPath_ || startsWith(path, *subPath_ + "/"))) return true;
        if (!subPath_ && patterns_.empty()) return true;
        return beginsWithPattern(path) || leadsToPattern(path);
    }

    bool takes(const std::string& path) const {
        if (subPath_) {
            bool inside = startsWith(path, *subPath_ + "/");
            if (endsWith(path, ".json") || endsWith(path, ".model")) return inside;
            return inside && (patterns_.empty() || beginsWithPattern(path) || endsWith(path, ".bin"));
        }
        return patterns_.empty() || beginsWithPattern(path) || endsWith(path, ".json") || endsWith(path, ".txt");
    }

    void listDirectory(const std::string& path) {
        std::string treePath = path.empty() ? "tree/main" : "tree/main/" + path;
        for (const auto& object : fetchListing(repo_, treePath, path, "Rate limited while listing files", stop_)) {
            auto entry = listedEntry(object, path);
            if (!entry) continue;
            if (entry->type == "directory") {
                if (descends(entry->path)) listDirectory(entry->path);
            } else if (takes(entry->path)) {
                transfers_.push_back({entry->path, entry->size});
            }
        }
    }

    Repo repo_;
    std::optional<std::string> subPath_;
    std::vector<std::string> patterns_;
    std::stop_token stop_;
    std::vector<TransferEntry> transfers_;
};

void listFiles(Repo repo, const std::string& path, const DownloadUtils::SkipPredicate& shouldSkip, const std::stop_token& stop,
               std::vector<TransferEntry>& transfers) {
    for (const auto& object : fetchListing(repo, "tree/main/" + path, path, "Rate limited while listing files in " + path, stop)) {
        auto entry = listedEntry(object, path);
        if (!entry || (shouldSkip && shouldSkip(entry->path))) continue;
        if (entry->type == "directory") listFiles(repo, entry->path, shouldSkip, stop, transfers);
        else transfers.push_back({entry->path, entry->size});
    }
}

}  // namespace

void DownloadUtils::createDirectoryRobustly(const fs::path& target, const fs::path& root) { CacheFolder(root).createFolders(target, true); }

void DownloadUtils::downloadRepo(Repo repo, const fs::path& directory, const std::optional<std::string>& variant,
                                 const ProgressHandler& progressHandler, std::stop_token stop) {
    logger().info("Downloading " + folderName(repo) + " from HuggingFace...");
    fs::path repoFolder = directory / folderName(repo);
    const CacheFolder cache(repoFolder);
    cache.createFolders(repoFolder);

    auto required = ModelNames::getRequiredModelNames(repo, variant ? std::optional<std::string_view>(*variant) : std::nullopt);
    auto sub = subPath(repo);
    std::vector<std::string> patterns;
    for (const auto& name : required) patterns.push_back(sub ? *sub + "/" + name + "/" : name + "/");

    if (progressHandler) progressHandler({0.0, DownloadPhase::listing()});
    auto transfers = RepoListing(repo, sub, patterns, stop).list();
    const int count = static_cast<int>(transfers.size());
    logger().info("Found " + std::to_string(count) + " files to download");

    // In double: listed sizes come from outside, and their sum may pass any integer type.
    double total = 0;
    for (const auto& entry : transfers) total += static_cast<double>(std::max<std::int64_t>(entry.size, 0));
    double done = 0;

    for (int i = 0; i < count; ++i) {
        const auto& [path, size] = transfers[static_cast<std::size_t>(i)];
        std::string relative = (sub && startsWith(path, *sub + "/")) ? path.substr(sub->size() + 1) : path;
        fs::path destination = repoFolder / relative;
        if (cached(destination, size, cache)) {
            done += static_cast<double>(std::max<std::int64_t>(size, 0));
            continue;
        }
        prepareDestination(cache, destination, path, true);
        if (size == 0) {
            createEmptyFile(destination);
            continue;
        }
        platform::net::ByteProgress onBytes;
        if (progressHandler) {
            onBytes = [&, i](std::int64_t written, std::int64_t) {
                if (total < 1) return;
                double fraction = std::min((done + static_cast<double>(written)) * 0.5 / total, 0.5);
                progressHandler({fraction, DownloadPhase::downloading(i, count)});
            };
        }
        receiveFile(repo, path, size, cache, destination, onBytes, stop);
        done += static_cast<double>(std::max<std::int64_t>(size, 0));
        if ((i + 1) % 10 == 0 || i + 1 == count) {
            logger().info("Downloaded " + std::to_string(i + 1) + "/" + std::to_string(count) + " files");
        }
        if (progressHandler) {
            double fraction = total >= 1 ? done * 0.5 / total : (i + 1) * 0.5 / count;
            progressHandler({fraction, DownloadPhase::downloading(i + 1, count)});
        }
    }

    for (const auto& name : required) {
        if (!CacheFolder::holds(repoFolder / name)) throw HuggingFaceDownloadError::modelNotFound(name);
    }
    logger().info("Downloaded all required models for " + folderName(repo));
}

void DownloadUtils::downloadSubdirectory(Repo repo, const std::string& subdirectory, const fs::path& directory,
                                         const ProgressHandler& progressHandler, const SkipPredicate& shouldSkip, std::stop_token stop) {
    if (progressHandler) progressHandler({0.0, DownloadPhase::listing()});
    std::vector<TransferEntry> transfers;
    listFiles(repo, subdirectory, shouldSkip, stop, transfers);
    const int count = static_cast<int>(transfers.size());
    logger().info("Found " + std::to_string(count) + " files in " + subdirectory);
    if (progressHandler) progressHandler({count == 0 ? 1.0 : 0.0, DownloadPhase::downloading(0, count)});

    const CacheFolder cache(directory);
    auto report = [&](int completed) {
        if (progressHandler) progressHandler({static_cast<double>(completed) / count, DownloadPhase::downloading(completed, count)});
    };
    for (int i = 0; i < count; ++i) {
        const auto& [path, size] = transfers[static_cast<std::size_t>(i)];
        fs::path destination = directory / path;
        if (cached(destination, size, cache)) {
            report(i + 1);
            continue;
        }
        prepareDestination(cache, destination, path, false);
        if (size == 0) createEmptyFile(destination);
        else receiveFile(repo, path, size, cache, destination, {}, stop);
        report(i + 1);
        if ((i + 1) % 5 == 0 || i + 1 == count) {
            logger().info("Downloaded " + std::to_string(i + 1) + "/" + std::to_string(count) + " " + subdirectory + " files");
        }
    }
    logger().info("Downloaded " + subdirectory + " from " + folderName(repo));
}

}  // namespace korvane
