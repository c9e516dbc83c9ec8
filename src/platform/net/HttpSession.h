#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/net/DownloadedFile.h"

namespace platform::net {

struct HttpProxy {
    std::string host;
    int port = 0;
    bool operator==(const HttpProxy&) const = default;
};

// Proxies are only ever taken from here: the environment is never consulted.
struct ProxySettings {
    std::optional<HttpProxy> http;   // for http:// addresses
    std::optional<HttpProxy> https;  // for https:// addresses
    bool operator==(const ProxySettings&) const = default;
};

struct HttpRequest {
    std::string url;
    std::vector<std::pair<std::string, std::string>> headers;
    // The longest stretch without any byte arriving before the request fails as timed out;
    // a slow but steady transfer never times out.
    std::chrono::milliseconds idleTimeout{std::chrono::seconds(60)};
    // The longest body taken, whatever the status: a longer one (announced or arriving) fails the
    // transfer with NetworkError::Kind::dataLengthExceedsMaximum as soon as it shows.
    std::optional<std::int64_t> maximumBodySize;
    // For answers outside 2xx, this limit instead (an error page may be longer than the file asked for).
    std::optional<std::int64_t> maximumErrorBodySize;
};

struct HttpResponse {
    bool isHTTP = true;  // false for file:// addresses
    long statusCode = 0;
    std::string url;     // after redirects
    std::vector<std::pair<std::string, std::string>> headers;  // of the final response, in order
    std::int64_t expectedContentLength = -1;                    // -1 when not announced

    // First header of that name, compared without regard to case.
    std::optional<std::string> header(std::string_view name) const;
    bool isSuccess() const { return statusCode >= 200 && statusCode <= 299; }
};

// ".<name>.download-XXXXXX": the name of a download's temporary file.
bool isDownloadTemporary(std::string_view name);

// Called with (bytes received so far, bytes expected or -1), one call at a time, on the calling thread.
using ByteProgress = std::function<void(std::int64_t, std::int64_t)>;

// HTTP GETs over one connection pool. Redirects are followed (http and https only), and
// an "Authorization" header is only ever sent to the host, port and scheme first asked.
// Failures of the transfer throw NetworkError; a stop throws concurrency::CancellationError.
// Any status is a normal answer: callers judge it. Safe to use from several threads.
class HttpSession {
public:
    struct Configuration {
        ProxySettings proxies;
    };

    explicit HttpSession(Configuration configuration = {});
    ~HttpSession();
    HttpSession(const HttpSession&) = delete;
    HttpSession& operator=(const HttpSession&) = delete;

    const Configuration& configuration() const { return configuration_; }

    struct DataResult {
        std::string body;
        HttpResponse response;
    };
    DataResult data(const HttpRequest& request, std::stop_token stop = {});

    struct DownloadResult {
        DownloadedFile file;
        HttpResponse response;
    };
    // Receives the body into a new hidden file beside `destination` (never at it); the result
    // owns that file. A body cut short of its announced length is a failure, and on any
    // failure the file is gone. Temporaries that killed downloads left in that folder go first.
    DownloadResult download(const HttpRequest& request, const std::filesystem::path& destination,
                            ByteProgress progress = {}, std::stop_token stop = {});

    struct Shared;

private:
    Configuration configuration_;
    std::unique_ptr<Shared> shared_;
};

}  // namespace platform::net
