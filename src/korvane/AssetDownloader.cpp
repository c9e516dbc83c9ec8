#include "korvane/AssetDownloader.h"

#include <cerrno>
#include <cstdio>
#include <system_error>

#include "korvane/CacheFolder.h"
#include "korvane/shared/AppLogger.h"
#include "platform/sys/FileIO.h"

namespace korvane {

namespace fs = std::filesystem;

namespace {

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

AssetDownloader::Error::Error(std::string resourceDescription, int statusCode)
    : platform::Error("Unexpected response (status " + std::to_string(statusCode) + ") while downloading " + resourceDescription),
      resourceDescription_(std::move(resourceDescription)),
      statusCode_(statusCode) {}

AssetDownloader::Error AssetDownloader::Error::invalidResponse(std::string description, int statusCode) {
    return Error(std::move(description), statusCode);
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
    std::error_code ec;
    if (descriptor.skipIfExists() && fs::symlink_status(destination, ec).type() != fs::file_type::not_found) return destination;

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
                                       const AppLogger& logger, std::int64_t maximumBytes, std::stop_token stop) {
    logger.debug("Fetching " + description + " from " + platform::net::maskingUserInfo(url.string()));
    auto result = session.data(plainGet(url, maximumBytes), std::move(stop));
    checkStatus(result.response, description);
    return std::move(result.body);
}

}  // namespace korvane
