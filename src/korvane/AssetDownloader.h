#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>

#include "platform/net/HttpSession.h"
#include "platform/net/Url.h"
#include "platform/sys/Error.h"

namespace korvane {

class AppLogger;
class CacheFolder;

// Fetches one remote resource (a lexicon, a voice, a tokenizer file) to one local file unless it
// is already there. Requests are plain GETs on the caller's session; log lines go to the
// caller's logger. Every body has a cap (an announced or received length past it fails the
// transfer with NetworkError dataLengthExceedsMaximum), and every destination must pass the
// containment rule of its cache folder (CacheFolder) before anything is created. A resource whose
// size is known is taken and kept only at exactly that size.
class AssetDownloader {
public:
    AssetDownloader() = delete;

    // The length a body may have: at most a cap chosen from the largest real resource of its
    // kind, or exactly the size of a resource whose size is known.
    struct BodySize {
        static BodySize atMost(std::int64_t bytes) { return {bytes, false}; }
        static BodySize exactly(std::int64_t bytes) { return {bytes, true}; }
        std::int64_t bytes;
        bool exact;
    };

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
        enum class Kind { invalidResponse, wrongSize };

        // statusCode is -1 when the answer was not HTTP.
        static Error invalidResponse(std::string description, int statusCode);
        // A successful answer whose body is not of the resource's known size; `received` is the
        // count of bytes, or a text such as "more than 10".
        static Error wrongSize(std::string description, const std::string& received, std::int64_t expectedBytes);

        Kind kind() const { return kind_; }
        const std::string& resourceDescription() const { return resourceDescription_; }
        // The status of an invalid response; 0 for a wrong size.
        int statusCode() const { return statusCode_; }

    private:
        Error(Kind kind, std::string message, std::string resourceDescription, int statusCode);
        Kind kind_;
        std::string resourceDescription_;
        int statusCode_;
    };

    // Writes the bytes atomically (temporary file, then rename).
    static void defaultDataWriter(const std::string& bytes, const std::filesystem::path& destination);
    // Removes whatever is at the destination, then moves the file there.
    static void defaultFileMover(const std::filesystem::path& temporaryFile, const std::filesystem::path& destination);

    // Returns the destination, fetching it first unless skipIfExists and something is there that
    // only the user or root could have put there (CacheFolder::holds).
    static std::filesystem::path ensure(const Descriptor& descriptor, platform::net::HttpSession& session, const AppLogger& logger,
                                        std::stop_token stop = {});
    // One GET with the same status check and a rule on the length of the body held in memory;
    // returns the body. A body of another length than an exact size fails with Error::wrongSize.
    static std::string fetchData(const platform::net::Url& url, const std::string& description, platform::net::HttpSession& session,
                                 const AppLogger& logger, BodySize size, std::stop_token stop = {});

    // True when the resource is in place at `file`: something that only the user or root could
    // have put there (CacheFolder::holds) and, when its size is known, a file of exactly that size.
    // Anything else found there is removed inside `cache` (and logged), so a cut or wrong answer
    // kept earlier, or a file another account planted, is fetched again, never read.
    static bool isCached(const std::filesystem::path& file, std::optional<std::int64_t> knownSize, const CacheFolder& cache,
                         const AppLogger& logger);
};

}  // namespace korvane
