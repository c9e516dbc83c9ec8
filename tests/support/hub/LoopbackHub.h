#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace testsupport {

// One request as the hub received it.
struct HubRequest {
    std::string method;
    std::string target;  // as sent: "/path", "http://host:port/path" through a proxy, "host:port" for CONNECT
    std::string path;    // decoded, without scheme and host
    std::vector<std::pair<std::string, std::string>> headers;
    int remotePort = -1;

    // First header of that name, compared without regard to case.
    std::optional<std::string> header(const std::string& name) const;
};

// A changed answer for one request path. With a status the hub answers with it and `body`
// instead of the content; without one the real content is sent, possibly delayed, stalled or cut.
//
//     hub.addFault(LoopbackHub::filePath(repo, "a.bin"), HubFault::reply(429).withHeader("Retry-After", "30").times(1));
struct HubFault {
    static HubFault reply(int status, std::string body = "");
    static HubFault delayed(std::chrono::milliseconds delay);                          // before the status line
    static HubFault truncated(std::size_t bytes);  // announce the whole length, send this many bytes, drop the connection
    static HubFault stalled(std::size_t bytes, std::chrono::milliseconds duration);   // pause after this many bytes

    HubFault withHeader(std::string name, std::string value) const;  // e.g. Retry-After, Location
    HubFault withContentType(std::string type) const;
    HubFault withDelay(std::chrono::milliseconds delay) const;
    HubFault times(int count) const;  // applies to this many matching requests only

    std::optional<int> status;
    std::string body;
    std::string contentType = "text/html; charset=utf-8";
    std::vector<std::pair<std::string, std::string>> headers;
    std::chrono::milliseconds delayBefore{0};
    std::optional<std::size_t> truncateAt;
    std::optional<std::size_t> stallAt;
    std::chrono::milliseconds stallFor{0};
    int remaining = -1;  // -1: every matching request
};

// A model hub on loopback, for tests and benchmarks: it serves repositories from memory with the
// hub's listing ("/api/models/<repo>/tree/main[/<folder>]") and file ("/<repo>/resolve/main/<path>")
// addresses, records every request, and answers with injected faults on demand. It also accepts
// proxy-form requests ("GET http://host/path"), so a second hub can stand in as an HTTP proxy.
//
//     LoopbackHub hub;
//     hub.addFile("Tessaly/repo", "sub/file.json", "{}");
//     ModelRegistry::setBaseURL(hub.baseURL());
class LoopbackHub {
public:
    // `host` is a loopback address: 127.0.0.2 gives a second host name next to 127.0.0.1.
    explicit LoopbackHub(const std::string& host = "127.0.0.1");
    ~LoopbackHub();
    LoopbackHub(const LoopbackHub&) = delete;
    LoopbackHub& operator=(const LoopbackHub&) = delete;

    std::string baseURL() const;  // "http://127.0.0.1:<port>", no trailing "/"
    int port() const;

    // Content. Paths are repository paths ("a/b.bin"); folders come into being with their files.
    void addFile(const std::string& repo, const std::string& path, std::string bytes);
    void addDirectory(const std::string& repo, const std::string& path);  // an empty folder
    // Adds every file below `folder` (for example a folder of tiny bundles) under `prefix`.
    void addFolder(const std::string& repo, const std::filesystem::path& folder, const std::string& prefix = "");
    void removeFile(const std::string& repo, const std::string& path);
    // The size shown in listings: another number, or nothing to leave "size" out.
    void setListedSize(const std::string& repo, const std::string& path, std::optional<std::int64_t> size);
    // A raw JSON object appended to the listing of `folder` ("" for the top), e.g. a hostile path.
    void addListingEntry(const std::string& repo, const std::string& folder, const std::string& jsonObject);

    // Faults, matched on the decoded request path; the first that still applies wins.
    void addFault(const std::string& path, HubFault fault);
    void clearFaults();

    std::vector<HubRequest> requests() const;
    std::vector<HubRequest> requestsTo(const std::string& path) const;
    // The repository paths of the file requests to `repo`, in order.
    std::vector<std::string> fileRequests(const std::string& repo) const;
    void clearRequests();

    // Request paths of the hub's two kinds of address (unencoded).
    static std::string listingPath(const std::string& repo, const std::string& folder = "");
    static std::string filePath(const std::string& repo, const std::string& path);
    std::string listingURL(const std::string& repo, const std::string& folder = "") const;
    std::string fileURL(const std::string& repo, const std::string& path) const;

    struct State;

private:
    std::shared_ptr<State> state_;
};

}  // namespace testsupport
