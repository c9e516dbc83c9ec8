#include "korvane/AssetDownloader.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <system_error>

#include "korvane/CacheFolder.h"
#include "korvane/shared/AppLogger.h"
#include "platform/net/NetworkError.h"
#include "platform/sys/FileIO.h"

namespace korvane {

namespace fs = std::filesystem;

namespace {

constexpr std::int64_t errorPageBytes = 64 * 1024;

platform::net::HttpRequest plainGet(const platform::net::Url& url, std::int64_t maximumBytes) {
    platform::net::HttpRequest request;
    request.url = url.string();
    request.maximumBodySize = maximumBytes;
    return request;
}

void checkStatus(const platform::net::HttpResponse& response, const std::string& description) {
    if (!response.isHTTP) throw AssetDownloader::Error::invalidResponse(description, -1);
    if (!response.isSuccess()) throw AssetDownloader::Error::invalidResponse(description, static_cast<int>(response.statusCode));
}

}  // namespace

AssetDownloader::Error::Error(Kind kind, std::string message, std::string resourceDescription, int statusCode)
    : platform::Error(std::move(message)), kind_(kind), resourceDescription_(std::move(resourceDescription)), statusCode_(statusCode) {}

AssetDownloader::Error AssetDownloader::Error::invalidResponse(std::string description, int statusCode) {
    auto message = "Unexpected response (status " + std::to_string(statusCode) + ") while downloading " + description;
    return Error(Kind::invalidResponse, std::move(message), std::move(description), statusCode);
}

AssetDownloader::Error AssetDownloader::Error::wrongSize(std::string description, const std::string& received, std::int64_t expectedBytes) {
    auto message = "Received " + received + " bytes of " + description + " where exactly " + std::to_string(expectedBytes) +
                   " are expected; nothing was kept. Try again later.";
    return Error(Kind::wrongSize, std::move(message), std::move(description), 0);
}

void AssetDownloader::defaultDataWriter(const std::string& bytes, const fs::path& destination) {
    platform::sys::writeFileAtomically(destination, bytes);
}

void AssetDownloader::defaultFileMover(const fs::path& temporaryFile, const fs::path& destination) {
    std::error_code ec;
    if (fs::symlink_status(destination, ec).type() != fs::file_type::not_found) {
        fs::remove_all(destination, ec);
        if (ec) throw platform::SystemError::fromErrno(ec.value(), "Could not remove", destination);
    }
    if (std::rename(temporaryFile.c_str(), destination.c_str()) != 0) {
        throw platform::SystemError::fromErrno(errno, "Could not move the download to", destination);
    }
}

fs::path AssetDownloader::ensure(const Descriptor& descriptor, platform::net::HttpSession& session, const AppLogger& logger,
                                 std::stop_token stop) {
    const fs::path& destination = descriptor.destinationURL();
    if (descriptor.skipIfExists() && CacheFolder::holds(destination)) return destination;

    const CacheFolder cache(descriptor.cacheRoot());
    cache.resolve(destination);
    cache.createFolders(destination.parent_path());
    logger.info("Downloading " + descriptor.description() + "\u2026");

    const auto& mode = descriptor.transferMode();
    if (mode.kind() == TransferMode::Kind::data) {
        auto result = session.data(plainGet(descriptor.remoteURL(), descriptor.maximumBytes()), std::move(stop));
        checkStatus(result.response, descriptor.description());
        mode.writer()(result.body, destination);
    } else {
        // Whatever the mover leaves of the temporary file is removed with it.
        auto result = session.download(plainGet(descriptor.remoteURL(), descriptor.maximumBytes()), destination, {}, std::move(stop));
        checkStatus(result.response, descriptor.description());
        mode.mover()(result.file.path(), destination);
    }
    logger.info("Cached " + descriptor.description() + " at " + destination.string());
    return destination;
}

std::string AssetDownloader::fetchData(const platform::net::Url& url, const std::string& description, platform::net::HttpSession& session,
                                       const AppLogger& logger, BodySize size, std::stop_token stop) {
    logger.debug("Fetching " + description + " from " + platform::net::maskingUserInfo(url.string()));
    auto request = plainGet(url, size.bytes);
    // An error page may be longer than a small resource of known size: its status must still come through.
    if (size.exact) request.maximumErrorBodySize = std::max<std::int64_t>(size.bytes, errorPageBytes);
    platform::net::HttpSession::DataResult result;
    try {
        result = session.data(request, std::move(stop));
    } catch (const platform::net::NetworkError& error) {
        if (!size.exact || error.kind() != platform::net::NetworkError::Kind::dataLengthExceedsMaximum) throw;
        throw Error::wrongSize(description, "more than " + std::to_string(size.bytes), size.bytes);
    }
    checkStatus(result.response, description);
    if (size.exact && result.body.size() != static_cast<std::uint64_t>(size.bytes)) {
        throw Error::wrongSize(description, std::to_string(result.body.size()), size.bytes);
    }
    return std::move(result.body);
}

bool AssetDownloader::isCached(const fs::path& file, std::optional<std::int64_t> knownSize, const CacheFolder& cache,
                               const AppLogger& logger) {
    std::error_code ec;
    if (fs::symlink_status(file, ec).type() == fs::file_type::not_found || ec) return false;
    if (!CacheFolder::holds(file)) {
        logger.warning(file.string() + " or a folder on the way to it belongs to another account; fetching it again");
        cache.remove(file);
        return false;
    }
    if (!knownSize) return true;
    const auto status = fs::status(file, ec);
    const auto size = fs::is_regular_file(status) ? fs::file_size(file, ec) : 0;
    if (fs::is_regular_file(status) && !ec && size == static_cast<std::uintmax_t>(*knownSize)) return true;

    const std::string found = fs::is_regular_file(status) && !ec ? "holds " + std::to_string(size) + " bytes" : "is no file";
    logger.warning(file.string() + " " + found + " where exactly " + std::to_string(*knownSize) + " are expected; fetching it again");
    cache.remove(file);
    return false;
}

}  // namespace korvane
