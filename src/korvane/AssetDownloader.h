#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <stop_token>
#include <string>

#include "platform/net/HttpSession.h"
#include "platform/net/Url.h"
#include "platform/sys/Error.h"

namespace korvane {

class AppLogger;

// Fetches one remote resource (a lexicon, a voice, a tokenizer file) to one local file unless it
// is already there. Requests are plain GETs on the caller's session; log lines go to the
// caller's logger. Every body has a cap (an announced or received length past it fails the
// transfer with NetworkError dataLengthExceedsMaximum), and every destination must pass the
// containment rule of its cache folder (CacheFolder) before anything is created.
class AssetDownloader {
public:
    AssetDownloader() = delete;

    // Stores a body received in memory at the destination.
    using DataWriter = std::function<void(const std::string& bytes, const std::filesystem::path& destination)>;
    // Moves a body received into a temporary file to the destination.
    using FileMover = std::function<void(const std::filesystem::path& temporaryFile, const std::filesystem::path& destination)>;

    class TransferMode {
    public:
        enum class Kind { data, file };
        static TransferMode data(DataWriter writer) { return TransferMode(Kind::data, std::move(writer), {}); }
        static TransferMode file(FileMover mover) { return TransferMode(Kind::file, {}, std::move(mover)); }

        Kind kind() const { return kind_; }
        const DataWriter& writer() const { return writer_; }
        const FileMover& mover() const { return mover_; }

    private:
        TransferMode(Kind kind, DataWriter writer, FileMover mover) : kind_(kind), writer_(std::move(writer)), mover_(std::move(mover)) {}
        Kind kind_;
        DataWriter writer_;
        FileMover mover_;
    };

    class Descriptor {
    public:
        // `cacheRoot`: the cache folder the destination must lie in; `maximumBytes`: the longest
        // body taken, chosen from the largest real resource of its kind.
        struct Fields {
            std::string description;
            platform::net::Url remoteURL;
            std::filesystem::path destinationURL;
            bool skipIfExists = false;
            TransferMode transferMode;
            std::filesystem::path cacheRoot;
            std::int64_t maximumBytes;
        };
        explicit Descriptor(Fields fields)
            : description_(std::move(fields.description)),
              remoteURL_(std::move(fields.remoteURL)),
              destinationURL_(std::move(fields.destinationURL)),
              skipIfExists_(fields.skipIfExists),
              transferMode_(std::move(fields.transferMode)),
              cacheRoot_(std::move(fields.cacheRoot)),
              maximumBytes_(fields.maximumBytes) {}

        const std::string& description() const { return description_; }
        const platform::net::Url& remoteURL() const { return remoteURL_; }
        const std::filesystem::path& destinationURL() const { return destinationURL_; }
        bool skipIfExists() const { return skipIfExists_; }
        const TransferMode& transferMode() const { return transferMode_; }
        const std::filesystem::path& cacheRoot() const { return cacheRoot_; }
        std::int64_t maximumBytes() const { return maximumBytes_; }

    private:
        std::string description_;
        platform::net::Url remoteURL_;
        std::filesystem::path destinationURL_;
        bool skipIfExists_;
        TransferMode transferMode_;
        std::filesystem::path cacheRoot_;
        std::int64_t maximumBytes_;
    };

    class Error : public platform::Error {
    public:
        enum class Kind { invalidResponse };

        // statusCode is -1 when the answer was not HTTP.
        static Error invalidResponse(std::string description, int statusCode);

        Kind kind() const { return kind_; }
        const std::string& resourceDescription() const { return resourceDescription_; }
        int statusCode() const { return statusCode_; }

    private:
        Error(std::string resourceDescription, int statusCode);
        Kind kind_ = Kind::invalidResponse;
        std::string resourceDescription_;
        int statusCode_;
    };

    // Writes the bytes atomically (temporary file, then rename).
    static void defaultDataWriter(const std::string& bytes, const std::filesystem::path& destination);
    // Removes whatever is at the destination, then moves the file there.
    static void defaultFileMover(const std::filesystem::path& temporaryFile, const std::filesystem::path& destination);

    // Returns the destination, fetching it first unless skipIfExists and something is there.
    static std::filesystem::path ensure(const Descriptor& descriptor, platform::net::HttpSession& session, const AppLogger& logger,
                                        std::stop_token stop = {});
    // One GET with the same status check and a cap on the body held in memory; returns the body.
    static std::string fetchData(const platform::net::Url& url, const std::string& description, platform::net::HttpSession& session,
                                 const AppLogger& logger, std::int64_t maximumBytes, std::stop_token stop = {});
};

}  // namespace korvane
