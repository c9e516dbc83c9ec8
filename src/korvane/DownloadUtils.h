#pragma once

#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "korvane/ModelRegistry.h"
#include "korvane/Repo.h"
#include "platform/concurrency/Cancellation.h"
#include "platform/ml/ModelConfiguration.h"
#include "platform/net/HttpSession.h"
#include "platform/net/Url.h"
#include "platform/sys/Error.h"

namespace platform::ml {
class Model;
}

namespace korvane {

class AppLogger;

namespace detail {
// DownloadUtils::LoadOptions. It stands outside the class because the defaults of a class nested
// in DownloadUtils could not serve DownloadUtils's own default arguments; the progress type is a
// parameter because it is nested there.
template <typename Progress>
struct ModelLoadOptions {
    std::optional<std::string> variant = std::nullopt;
    std::function<void(const Progress&)> progressHandler = {};
};
}  // namespace detail

// The package's model-hub client: requests, the repository download and the model cache.
// A namespace of static operations. Blocking calls take a stop token; a stop ends them with
// platform::concurrency::CancellationError. Platform errors (network, files) pass through
// unchanged; HuggingFaceDownloadError is used only for hub conditions.
class DownloadUtils {
public:
    DownloadUtils() = delete;

    struct DownloadConfig {
        double timeout = 0;  // seconds without any byte arriving
        static DownloadConfig defaultConfig() { return DownloadConfig{1800}; }
    };

    class DownloadPhase {
    public:
        enum class Kind { listing, downloading, compiling };

        static DownloadPhase listing() { return DownloadPhase(Kind::listing, 0, 0, {}); }
        static DownloadPhase downloading(int completedFiles, int totalFiles) {
            return DownloadPhase(Kind::downloading, completedFiles, totalFiles, {});
        }
        static DownloadPhase compiling(std::string modelName) { return DownloadPhase(Kind::compiling, 0, 0, std::move(modelName)); }

        Kind kind() const { return kind_; }
        int completedFiles() const { return completedFiles_; }
        int totalFiles() const { return totalFiles_; }
        const std::string& modelName() const { return modelName_; }
        bool operator==(const DownloadPhase&) const = default;

    private:
        DownloadPhase(Kind kind, int completed, int total, std::string name)
            : kind_(kind), completedFiles_(completed), totalFiles_(total), modelName_(std::move(name)) {}
        Kind kind_;
        int completedFiles_;
        int totalFiles_;
        std::string modelName_;
    };

    struct DownloadProgress {
        double fractionCompleted = 0;
        DownloadPhase phase = DownloadPhase::listing();
        bool operator==(const DownloadProgress&) const = default;
    };

    // May be called from any thread.
    using ProgressHandler = std::function<void(const DownloadProgress&)>;
    using SkipPredicate = std::function<bool(const std::string& repositoryPath)>;

    class HuggingFaceDownloadError : public platform::Error {
    public:
        enum class Kind { rateLimited, downloadFailed, modelNotFound, htmlErrorResponse, invalidResponse };

        static HuggingFaceDownloadError rateLimited(int statusCode, std::string message);
        static HuggingFaceDownloadError downloadFailed(std::string path, std::exception_ptr underlying);
        static HuggingFaceDownloadError modelNotFound(std::string path);
        static HuggingFaceDownloadError htmlErrorResponse(std::string path, std::string snippet);
        static HuggingFaceDownloadError invalidResponse();

        Kind kind() const { return kind_; }
        int statusCode() const { return statusCode_; }
        const std::string& message() const { return message_; }
        const std::string& path() const { return path_; }
        const std::string& snippet() const { return snippet_; }
        const std::exception_ptr& underlying() const { return underlying_; }

    private:
        HuggingFaceDownloadError(Kind kind, std::string description) : Error(std::move(description)), kind_(kind) {}
        Kind kind_;
        int statusCode_ = 0;
        std::string message_;
        std::string path_;
        std::string snippet_;
        std::exception_ptr underlying_;
    };

    // A listing answer longer than this is refused (NetworkError dataLengthExceedsMaximum): real
    // listings are far smaller, and the whole body is held and parsed in memory.
    static constexpr std::int64_t maximumListingBytes = std::int64_t{8} << 20;

    // A repository file listed without a size is refused past this many bytes: far above the
    // largest model file, it only bounds what a hostile answer can put on disk.
    static constexpr std::int64_t maximumUnlistedFileBytes = std::int64_t{16} << 30;
    // fetchHuggingFaceFile holds bodies in memory: a longer one is refused.
    static constexpr std::int64_t maximumFetchBytes = std::int64_t{64} << 20;

    // Category "DownloadUtils".
    static const AppLogger& logger();

    // One session for every listing and download of the process, made on first use with the
    // proxies of the environment (ModelRegistry::configureProxySettings).
    static platform::net::HttpSession& sharedSession();
    // The configuration that session is made with, read from the environment now.
    static platform::net::HttpSession::Configuration sessionConfiguration();

    // $HF_TOKEN, else $HUGGING_FACE_HUB_TOKEN, else $HUGGINGFACEHUB_API_TOKEN; read on every
    // call, and a variable that is present but empty counts.
    static std::optional<std::string> huggingFaceToken();
    // A GET with the download timeout and, with a token, "Authorization: Bearer <token>".
    static platform::net::HttpRequest authorizedRequest(const platform::net::Url& url);

    // The authorised request on the shared session; any status is returned.
    static platform::net::HttpSession::DataResult fetchWithAuth(const platform::net::Url& url, std::stop_token stop = {});
    // Downloads into a temporary file beside `destination`, calling `onProgress` with (bytes so
    // far, bytes expected or -1); any HTTP status is returned. A non-HTTP answer is invalidResponse.
    static platform::net::HttpSession::DownloadResult downloadWithProgress(const platform::net::HttpRequest& request,
                                                                           const std::filesystem::path& destination,
                                                                           const platform::net::ByteProgress& onProgress,
                                                                           std::stop_token stop = {});
    // Throws htmlErrorResponse when a listing body is an HTML page.
    static void validateJSONResponse(std::string_view data, const std::string& path);
    // GETs `url` up to `maxAttempts` times, waiting minBackoff × 2^(attempt − 1) seconds between
    // attempts; returns the body of the first 2xx answer or throws the last attempt's error. A
    // body longer than `maximumBytes` ends its attempt (NetworkError dataLengthExceedsMaximum).
    static std::string fetchHuggingFaceFile(const platform::net::Url& url, const std::string& description, int maxAttempts,
                                            double minBackoff, std::stop_token stop = {},
                                            const platform::concurrency::SleepFunction& sleep = platform::concurrency::sleepFor,
                                            std::int64_t maximumBytes = maximumFetchBytes);

    // Mirrors the files of the repository's required set into directory/folderName.
    static void downloadRepo(Repo repo, const std::filesystem::path& directory, const std::optional<std::string>& variant = std::nullopt,
                             const ProgressHandler& progressHandler = {}, std::stop_token stop = {});
    // Mirrors one folder tree of the repository into directory + each file's repository path.
    static void downloadSubdirectory(Repo repo, const std::string& subdirectory, const std::filesystem::path& directory,
                                     const ProgressHandler& progressHandler = {}, const SkipPredicate& shouldSkip = {},
                                     std::stop_token stop = {});
    // Creates the folder path, replacing plain files that stand in its way, but only below `root`
    // and only after the path passed the cache's containment rule (CacheFolder): a file in the
    // way outside it, or a link, fails the call.
    static void createDirectoryRobustly(const std::filesystem::path& target, const std::filesystem::path& root);

    // Bundle name, as given, to its loaded model.
    using LoadedModels = std::map<std::string, std::shared_ptr<platform::ml::Model>>;

    // Makes sure the repository's required files are in directory/folderName (downloading the
    // repository when any is missing), then loads each named bundle in order. Progress runs from
    // 0.5 (0 to 0.5 belongs to a download) to 1.
    // What a load may be given besides its repository, bundles, folder and compute units; by
    // default no variant and no progress.
    using LoadOptions = detail::ModelLoadOptions<DownloadProgress>;
    static LoadedModels loadModelsOnce(Repo repo, const std::vector<std::string>& modelNames, const std::filesystem::path& directory,
                                       platform::ml::ComputeUnits computeUnits, const LoadOptions& options = {}, std::stop_token stop = {});
    // loadModelsOnce; when that fails, the repository folder is deleted and it runs once more,
    // whose outcome is final. A stop is no sign of a damaged cache: it ends the load at once.
    static LoadedModels loadModels(Repo repo, const std::vector<std::string>& modelNames, const std::filesystem::path& directory,
                                   platform::ml::ComputeUnits computeUnits, const LoadOptions& options = {}, std::stop_token stop = {});
    // Remove cached models; failures are ignored.
    static void clearModelCache(Repo repo, const std::filesystem::path& directory);
    static void clearAllModelCaches();
};

}  // namespace korvane
