#include "support/hub/LoopbackHub.h"

#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <fstream>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "platform/net/PercentEncoding.h"

namespace testsupport {

namespace {

constexpr std::size_t chunkSize = 1 << 20;

std::string lowercased(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

std::string parentOf(const std::string& path) {
    auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// "http://host:port/path" (a request through a proxy) becomes "/path".
std::string originPath(const std::string& path) {
    for (const char* scheme : {"http://", "https://"}) {
        if (path.rfind(scheme, 0) == 0) {
            auto slash = path.find('/', std::string(scheme).size());
            return slash == std::string::npos ? std::string("/") : path.substr(slash);
        }
    }
    return path;
}

bool splitPrefix(std::string_view& text, std::string_view prefix) {
    if (text.substr(0, prefix.size()) != prefix) return false;
    text.remove_prefix(prefix.size());
    return true;
}

// Takes "owner/name" off the front of `text`.
std::optional<std::string> takeRepo(std::string_view& text) {
    auto first = text.find('/');
    if (first == std::string_view::npos) return std::nullopt;
    auto second = text.find('/', first + 1);
    std::string repo(text.substr(0, second));
    text.remove_prefix(second == std::string_view::npos ? text.size() : second);
    return repo;
}

}  // namespace

HubFault HubFault::reply(int status, std::string body) {
    HubFault fault;
    fault.status = status;
    fault.body = std::move(body);
    return fault;
}

HubFault HubFault::delayed(std::chrono::milliseconds delay) { return HubFault().withDelay(delay); }

HubFault HubFault::truncated(std::size_t bytes) {
    HubFault fault;
    fault.truncateAt = bytes;
    return fault;
}

HubFault HubFault::stalled(std::size_t bytes, std::chrono::milliseconds duration) {
    HubFault fault;
    fault.stallAt = bytes;
    fault.stallFor = duration;
    return fault;
}

HubFault HubFault::generated(std::uint64_t length, bool announced) {
    HubFault fault;
    fault.generatedLength = length;
    fault.announced = announced;
    return fault;
}

HubFault HubFault::withHeader(std::string name, std::string value) const {
    HubFault fault = *this;
    fault.headers.emplace_back(std::move(name), std::move(value));
    return fault;
}

HubFault HubFault::withContentType(std::string type) const {
    HubFault fault = *this;
    fault.contentType = std::move(type);
    return fault;
}

HubFault HubFault::withDelay(std::chrono::milliseconds delay) const {
    HubFault fault = *this;
    fault.delayBefore = delay;
    return fault;
}

HubFault HubFault::times(int count) const {
    HubFault fault = *this;
    fault.remaining = count;
    return fault;
}

std::optional<std::string> HubRequest::header(const std::string& name) const {
    auto wanted = lowercased(name);
    for (const auto& [key, value] : headers) {
        if (lowercased(key) == wanted) return value;
    }
    return std::nullopt;
}

struct LoopbackHub::State {
    struct Repository {
        std::map<std::string, std::shared_ptr<const std::string>> files;
        std::set<std::string> directories;
        std::map<std::string, std::optional<std::int64_t>> listedSizes;
        std::map<std::string, std::vector<std::string>> extraEntries;
    };

    mutable std::mutex mutex;
    std::condition_variable wake;
    bool stopping = false;
    std::map<std::string, Repository> repositories;
    std::vector<std::pair<std::string, HubFault>> faults;
    std::vector<HubRequest> requests;
    std::atomic<std::uint64_t> generatedSent{0};

    httplib::Server server;
    std::string host;
    int port = 0;
    std::thread thread;

    // Sleeps unless the hub shuts down first; false then.
    bool pause(std::chrono::milliseconds duration) {
        std::unique_lock lock(mutex);
        return !wake.wait_for(lock, duration, [this] { return stopping; });
    }

    std::optional<HubFault> takeFault(const std::string& path) {
        std::lock_guard lock(mutex);
        for (auto& [faultPath, fault] : faults) {
            if (faultPath != path || fault.remaining == 0) continue;
            if (fault.remaining > 0) --fault.remaining;
            return fault;
        }
        return std::nullopt;
    }

    void record(const httplib::Request& request) {
        HubRequest entry;
        entry.method = request.method;
        entry.target = request.target;
        entry.path = originPath(request.path);
        entry.remotePort = request.remote_port;
        for (const auto& [key, value] : request.headers) {
            // httplib adds these for its own bookkeeping; they were not sent.
            if (key == "REMOTE_ADDR" || key == "REMOTE_PORT" || key == "LOCAL_ADDR" || key == "LOCAL_PORT") continue;
            entry.headers.emplace_back(key, value);
        }
        std::lock_guard lock(mutex);
        requests.push_back(std::move(entry));
    }

    // Sends `body`, honouring a fault's cut or stall.
    void sendBody(httplib::Response& response, std::shared_ptr<const std::string> body, const std::string& contentType,
                  const std::optional<HubFault>& fault) {
        std::optional<std::size_t> truncateAt = fault ? fault->truncateAt : std::nullopt;
        std::optional<std::size_t> stallAt = fault ? fault->stallAt : std::nullopt;
        auto stall = fault ? fault->stallFor : std::chrono::milliseconds(0);
        if (!truncateAt && !stallAt && body->size() < chunkSize) {
            response.set_content(*body, contentType);
            return;
        }
        if (!truncateAt && !stallAt) {
            response.set_content_provider(body->size(), contentType,
                                          [body](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                                              sink.write(body->data() + offset, std::min(length, chunkSize));
                                              return true;
                                          });
            return;
        }
        auto stalled = std::make_shared<bool>(false);
        response.set_content_provider(
            body->size(), contentType,
            [this, body, truncateAt, stallAt, stall, stalled](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                std::size_t end = std::min(offset + std::min(length, chunkSize), body->size());
                if (truncateAt) {
                    if (offset >= *truncateAt) return false;
                    end = std::min(end, *truncateAt);
                }
                if (stallAt && !*stalled) {
                    if (offset >= *stallAt) {
                        *stalled = true;
                        if (!pause(stall)) return false;
                    } else {
                        end = std::min(end, *stallAt);
                    }
                }
                return sink.write(body->data() + offset, end - offset);
            });
    }

    void sendGenerated(httplib::Response& response, std::uint64_t length, bool announced) {
        auto chunk = std::make_shared<const std::string>(chunkSize, 'g');
        auto provide = [this, chunk, length](std::size_t offset, httplib::DataSink& sink) {
            if (offset >= length) {
                sink.done();
                return true;
            }
            const std::size_t size = static_cast<std::size_t>(std::min<std::uint64_t>(chunk->size(), length - offset));
            if (!sink.write(chunk->data(), size)) return false;
            generatedSent += size;
            return true;
        };
        if (announced) {
            response.set_content_provider(static_cast<std::size_t>(length), "application/octet-stream",
                                          [provide](std::size_t offset, std::size_t, httplib::DataSink& sink) { return provide(offset, sink); });
        } else {
            response.set_chunked_content_provider("application/octet-stream", provide);
        }
    }

    void serveListing(const std::string& repoName, const std::string& folder, httplib::Response& response) {
        nlohmann::json entries = nlohmann::json::array();
        {
            std::lock_guard lock(mutex);
            auto found = repositories.find(repoName);
            if (found == repositories.end() || (!folder.empty() && !found->second.directories.count(folder))) {
                response.status = 404;
                response.set_content(R"({"error":"Entry not found"})", "application/json");
                return;
            }
            const Repository& repo = found->second;
            std::map<std::string, nlohmann::json> children;
            for (const auto& directory : repo.directories) {
                if (parentOf(directory) == folder) children[directory] = {{"type", "directory"}, {"path", directory}, {"size", 0}};
            }
            for (const auto& [path, bytes] : repo.files) {
                if (parentOf(path) != folder) continue;
                nlohmann::json entry = {{"type", "file"}, {"path", path}};
                auto listed = repo.listedSizes.find(path);
                if (listed == repo.listedSizes.end()) entry["size"] = bytes->size();
                else if (listed->second) entry["size"] = *listed->second;
                children[path] = std::move(entry);
            }
            for (auto& [path, entry] : children) entries.push_back(std::move(entry));
            if (auto extra = repo.extraEntries.find(folder); extra != repo.extraEntries.end()) {
                for (const auto& text : extra->second) entries.push_back(nlohmann::json::parse(text));
            }
        }
        response.set_content(entries.dump(), "application/json");
    }

    void serveFile(const std::string& repoName, const std::string& path, httplib::Response& response,
                   const std::optional<HubFault>& fault) {
        std::shared_ptr<const std::string> body;
        {
            std::lock_guard lock(mutex);
            if (auto repo = repositories.find(repoName); repo != repositories.end()) {
                if (auto file = repo->second.files.find(path); file != repo->second.files.end()) body = file->second;
            }
        }
        if (!body) {
            response.status = 404;
            response.set_content("Entry not found", "text/plain");
            return;
        }
        sendBody(response, std::move(body), "application/octet-stream", fault);
    }

    void handle(const httplib::Request& request, httplib::Response& response) {
        std::string path = originPath(request.path);
        auto fault = takeFault(path);
        if (fault && fault->delayBefore.count() > 0 && !pause(fault->delayBefore)) {
            response.status = 503;
            return;
        }
        if (fault && fault->status) {
            response.status = *fault->status;
            for (const auto& [key, value] : fault->headers) response.set_header(key, value);
            sendBody(response, std::make_shared<const std::string>(fault->body), fault->contentType, fault);
            return;
        }
        if (fault) {
            for (const auto& [key, value] : fault->headers) response.set_header(key, value);
        }
        if (fault && fault->generatedLength) {
            sendGenerated(response, *fault->generatedLength, fault->announced);
            return;
        }

        std::string_view rest = path;
        if (splitPrefix(rest, "/api/models/")) {
            auto repo = takeRepo(rest);
            if (repo && splitPrefix(rest, "/tree/main") && (rest.empty() || splitPrefix(rest, "/"))) {
                serveListing(*repo, std::string(rest), response);
                return;
            }
        } else if (splitPrefix(rest, "/")) {
            auto repo = takeRepo(rest);
            if (repo && splitPrefix(rest, "/resolve/main/")) {
                serveFile(*repo, std::string(rest), response, fault);
                return;
            }
        }
        response.status = 404;
        response.set_content("Not found", "text/plain");
    }
};

LoopbackHub::LoopbackHub(const std::string& host) : state_(std::make_shared<State>()) {
    State& state = *state_;
    state.host = host;
    // One request per connection ("Connection: close"): a hub then never waits for idle
    // connections when it shuts down, and a client never reuses one the hub is closing.
    state.server.set_keep_alive_max_count(1);
    // Without it a header and body written apart wait for a delayed acknowledgement (tens of ms).
    state.server.set_tcp_nodelay(true);
    state.server.set_pre_routing_handler([&state](const httplib::Request& request, httplib::Response& response) {
        state.record(request);
        if (request.method == "GET") return httplib::Server::HandlerResponse::Unhandled;
        response.status = 405;  // not a proxy for tunnels, and not a hub for anything but GET
        return httplib::Server::HandlerResponse::Handled;
    });
    state.server.Get(".*", [&state](const httplib::Request& request, httplib::Response& response) { state.handle(request, response); });
    state.port = state.server.bind_to_any_port(host);
    if (state.port <= 0) throw std::runtime_error("the loopback hub could not listen on " + host);
    state.thread = std::thread([&state] { state.server.listen_after_bind(); });
    // stop() does nothing until the server runs, so a hub torn down at once would never stop.
    for (int waited = 0; !state.server.is_running(); ++waited) {
        if (waited == 5000) throw std::runtime_error("the loopback hub did not start");
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

LoopbackHub::~LoopbackHub() {
    {
        std::lock_guard lock(state_->mutex);
        state_->stopping = true;
    }
    state_->wake.notify_all();
    state_->server.stop();
    if (state_->thread.joinable()) state_->thread.join();
}

std::string LoopbackHub::baseURL() const { return "http://" + state_->host + ":" + std::to_string(state_->port); }

int LoopbackHub::port() const { return state_->port; }

void LoopbackHub::addFile(const std::string& repo, const std::string& path, std::string bytes) {
    std::lock_guard lock(state_->mutex);
    auto& repository = state_->repositories[repo];
    repository.files[path] = std::make_shared<const std::string>(std::move(bytes));
    for (auto folder = parentOf(path); !folder.empty(); folder = parentOf(folder)) repository.directories.insert(folder);
}

void LoopbackHub::addDirectory(const std::string& repo, const std::string& path) {
    std::lock_guard lock(state_->mutex);
    auto& repository = state_->repositories[repo];
    for (auto folder = path; !folder.empty(); folder = parentOf(folder)) repository.directories.insert(folder);
}

void LoopbackHub::addFolder(const std::string& repo, const std::filesystem::path& folder, const std::string& prefix) {
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        auto relative = std::filesystem::relative(entry.path(), folder).generic_string();
        auto path = prefix.empty() ? relative : prefix + "/" + relative;
        if (entry.is_directory()) {
            addDirectory(repo, path);
        } else if (entry.is_regular_file()) {
            std::ifstream in(entry.path(), std::ios::binary);
            std::ostringstream bytes;
            bytes << in.rdbuf();
            addFile(repo, path, bytes.str());
        }
    }
}

void LoopbackHub::removeFile(const std::string& repo, const std::string& path) {
    std::lock_guard lock(state_->mutex);
    state_->repositories[repo].files.erase(path);
}

void LoopbackHub::setListedSize(const std::string& repo, const std::string& path, std::optional<std::int64_t> size) {
    std::lock_guard lock(state_->mutex);
    state_->repositories[repo].listedSizes[path] = size;
}

void LoopbackHub::addListingEntry(const std::string& repo, const std::string& folder, const std::string& jsonObject) {
    std::lock_guard lock(state_->mutex);
    state_->repositories[repo].extraEntries[folder].push_back(jsonObject);
}

void LoopbackHub::clearListingEntries(const std::string& repo) {
    std::lock_guard lock(state_->mutex);
    state_->repositories[repo].extraEntries.clear();
}

void LoopbackHub::addFault(const std::string& path, HubFault fault) {
    std::lock_guard lock(state_->mutex);
    state_->faults.emplace_back(path, std::move(fault));
}

void LoopbackHub::clearFaults() {
    std::lock_guard lock(state_->mutex);
    state_->faults.clear();
}

std::vector<HubRequest> LoopbackHub::requests() const {
    std::lock_guard lock(state_->mutex);
    return state_->requests;
}

std::vector<HubRequest> LoopbackHub::requestsTo(const std::string& path) const {
    std::vector<HubRequest> matching;
    for (auto& request : requests()) {
        if (request.path == path) matching.push_back(std::move(request));
    }
    return matching;
}

std::vector<std::string> LoopbackHub::fileRequests(const std::string& repo) const {
    const std::string prefix = "/" + repo + "/resolve/main/";
    std::vector<std::string> paths;
    for (const auto& request : requests())
        if (request.path.rfind(prefix, 0) == 0) paths.push_back(request.path.substr(prefix.size()));
    return paths;
}

std::uint64_t LoopbackHub::generatedBytesSent() const { return state_->generatedSent.load(); }

void LoopbackHub::clearRequests() {
    std::lock_guard lock(state_->mutex);
    state_->requests.clear();
}

std::string LoopbackHub::listingPath(const std::string& repo, const std::string& folder) {
    return "/api/models/" + repo + "/tree/main" + (folder.empty() ? "" : "/" + folder);
}

std::string LoopbackHub::filePath(const std::string& repo, const std::string& path) {
    return "/" + repo + "/resolve/main/" + path;
}

std::string LoopbackHub::listingURL(const std::string& repo, const std::string& folder) const {
    return baseURL() + platform::net::percentEncodedPath(listingPath(repo, folder));
}

std::string LoopbackHub::fileURL(const std::string& repo, const std::string& path) const {
    return baseURL() + platform::net::percentEncodedPath(filePath(repo, path));
}

}  // namespace testsupport
