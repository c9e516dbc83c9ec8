#include "platform/net/HttpSession.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <exception>
#include <mutex>

#include "platform/concurrency/Cancellation.h"
#include "platform/net/NetworkError.h"
#include "platform/sys/Error.h"
#include "platform/sys/FileDescriptor.h"
#include "platform/sys/FileIO.h"

namespace platform::net {

namespace {

using Clock = std::chrono::steady_clock;

// Large reads keep the per-call overhead of big model files low.
constexpr long receiveBufferSize = 512 * 1024;
constexpr long maximumRedirects = 16;

void initialiseOnce() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

char asciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool equalNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return asciiLower(x) == asciiLower(y); });
}

bool startsWithNoCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && equalNoCase(text.substr(0, prefix.size()), prefix);
}

std::string_view trimmed(std::string_view text) {
    auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!text.empty() && isSpace(text.front())) text.remove_prefix(1);
    while (!text.empty() && isSpace(text.back())) text.remove_suffix(1);
    return text;
}

struct EasyHandle {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct MultiHandle {
    void operator()(CURLM* handle) const { curl_multi_cleanup(handle); }
};
struct HeaderList {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

// What the callbacks of one transfer share with the loop that drives it.
struct Transfer {
    CURL* easy = nullptr;
    std::function<void(const char*, std::size_t)> sink;
    ByteProgress progress;
    std::vector<std::pair<std::string, std::string>> headers;
    bool bodyStarted = false;
    std::int64_t received = 0;
    std::int64_t expected = -1;
    std::optional<std::int64_t> maximumBodySize;
    std::optional<std::int64_t> maximumErrorBodySize;
    std::optional<std::int64_t> limit;  // the one that applies to the final answer's body
    Clock::time_point lastActivity = Clock::now();
    std::exception_ptr failure;
};

std::size_t onHeader(char* data, std::size_t size, std::size_t count, void* user) {
    auto& transfer = *static_cast<Transfer*>(user);
    std::size_t length = size * count;
    transfer.lastActivity = Clock::now();
    std::string_view line = trimmed(std::string_view(data, length));
    // Each response of a redirect chain (and a proxy's tunnel answer) starts with its status line.
    if (line.empty()) {
        // A final answer announcing more than may be taken is refused before its body.
        long status = 0;
        curl_easy_getinfo(transfer.easy, CURLINFO_RESPONSE_CODE, &status);
        if (status < 200 || (status >= 300 && status < 400)) return length;
        bool success = status <= 299;
        transfer.limit = success || !transfer.maximumErrorBodySize ? transfer.maximumBodySize : transfer.maximumErrorBodySize;
        curl_off_t announced = -1;
        if (transfer.limit && curl_easy_getinfo(transfer.easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced) == CURLE_OK &&
            announced > *transfer.limit) {
            transfer.failure = std::make_exception_ptr(NetworkError(NetworkError::Kind::dataLengthExceedsMaximum));
            return 0;
        }
    } else if (startsWithNoCase(line, "HTTP/")) {
        transfer.headers.clear();
    } else if (auto colon = line.find(':'); colon != std::string_view::npos && colon > 0) {
        transfer.headers.emplace_back(std::string(trimmed(line.substr(0, colon))), std::string(trimmed(line.substr(colon + 1))));
    }
    return length;
}

std::size_t onBody(char* data, std::size_t size, std::size_t count, void* user) {
    auto& transfer = *static_cast<Transfer*>(user);
    std::size_t length = size * count;
    transfer.lastActivity = Clock::now();
    try {
        if (!transfer.bodyStarted) {
            transfer.bodyStarted = true;
            curl_off_t announced = -1;
            if (curl_easy_getinfo(transfer.easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced) == CURLE_OK && announced >= 0) {
                transfer.expected = announced;
            }
        }
        const auto& limit = transfer.limit ? transfer.limit : transfer.maximumBodySize;
        if (limit && std::max(transfer.expected, transfer.received + static_cast<std::int64_t>(length)) > *limit) {
            throw NetworkError(NetworkError::Kind::dataLengthExceedsMaximum);
        }
        transfer.sink(data, length);
        transfer.received += static_cast<std::int64_t>(length);
        if (transfer.progress) transfer.progress(transfer.received, transfer.expected);
    } catch (...) {
        transfer.failure = std::current_exception();
        return CURL_WRITEFUNC_ERROR;
    }
    return length;
}

NetworkError::Kind kindOf(CURLcode code) {
    using K = NetworkError::Kind;
    switch (code) {
        case CURLE_OPERATION_TIMEDOUT: return K::timedOut;
        case CURLE_UNSUPPORTED_PROTOCOL:
        case CURLE_URL_MALFORMAT: return K::unsupportedURL;
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_RESOLVE_PROXY: return K::cannotFindHost;
        case CURLE_COULDNT_CONNECT: return K::cannotConnectToHost;
        case CURLE_PARTIAL_FILE:
        case CURLE_RECV_ERROR:
        case CURLE_SEND_ERROR:
        case CURLE_GOT_NOTHING: return K::networkConnectionLost;
        case CURLE_TOO_MANY_REDIRECTS: return K::httpTooManyRedirects;
        case CURLE_WEIRD_SERVER_REPLY:
        case CURLE_BAD_CONTENT_ENCODING: return K::badServerResponse;
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CERTPROBLEM:
        case CURLE_SSL_CIPHER:
        case CURLE_SSL_CACERT_BADFILE:
        case CURLE_SSL_ISSUER_ERROR:
        case CURLE_SSL_PINNEDPUBKEYNOTMATCH: return K::secureConnectionFailed;
        default: return K::unknown;
    }
}

std::string proxyAddress(const HttpProxy& proxy) {
    bool ipv6 = proxy.host.find(':') != std::string::npos;
    std::string address = "http://";
    address.append(ipv6 ? "[" : "").append(proxy.host).append(ipv6 ? "]" : "");
    address.append(":").append(std::to_string(proxy.port));
    return address;
}

template <typename Value>
void setOption(CURL* easy, CURLoption option, Value value) {
    if (CURLcode code = curl_easy_setopt(easy, option, value); code != CURLE_OK) {
        throw NetworkError(NetworkError::Kind::unknown, curl_easy_strerror(code));
    }
}

}  // namespace

bool isDownloadTemporary(std::string_view name) {
    constexpr std::string_view marker = ".download-";
    return name.size() > 1 + marker.size() + 6 && name.front() == '.' &&
           name.substr(name.size() - 6 - marker.size(), marker.size()) == marker;
}

std::optional<std::string> HttpResponse::header(std::string_view name) const {
    for (const auto& [key, value] : headers) {
        if (equalNoCase(key, name)) return value;
    }
    return std::nullopt;
}

// The connection pool, name cache and TLS sessions that every transfer of a session shares.
struct HttpSession::Shared {
    CURLSH* handle = nullptr;
    std::array<std::mutex, CURL_LOCK_DATA_LAST> locks;

    Shared() {
        initialiseOnce();
        handle = curl_share_init();
        if (!handle) throw NetworkError(NetworkError::Kind::unknown, "could not create a connection pool");
        curl_share_setopt(handle, CURLSHOPT_LOCKFUNC, &Shared::lock);
        curl_share_setopt(handle, CURLSHOPT_UNLOCKFUNC, &Shared::unlock);
        curl_share_setopt(handle, CURLSHOPT_USERDATA, this);
        for (auto data : {CURL_LOCK_DATA_CONNECT, CURL_LOCK_DATA_DNS, CURL_LOCK_DATA_SSL_SESSION}) {
            curl_share_setopt(handle, CURLSHOPT_SHARE, data);
        }
    }
    ~Shared() { curl_share_cleanup(handle); }

    static void lock(CURL*, curl_lock_data data, curl_lock_access, void* self) {
        static_cast<Shared*>(self)->locks[static_cast<std::size_t>(data)].lock();
    }
    static void unlock(CURL*, curl_lock_data data, void* self) {
        static_cast<Shared*>(self)->locks[static_cast<std::size_t>(data)].unlock();
    }

    HttpResponse perform(const Configuration& configuration, const HttpRequest& request, Transfer& transfer, std::stop_token stop);
};

HttpResponse HttpSession::Shared::perform(const Configuration& configuration, const HttpRequest& request,
                                          Transfer& transfer, std::stop_token stop) {
    concurrency::throwIfCancelled(stop);
    std::unique_ptr<CURL, EasyHandle> easy(curl_easy_init());
    if (!easy) throw NetworkError(NetworkError::Kind::unknown, "could not create a transfer");
    CURL* e = easy.get();
    transfer.easy = e;
    transfer.maximumBodySize = request.maximumBodySize;
    transfer.maximumErrorBodySize = request.maximumErrorBodySize;

    setOption(e, CURLOPT_URL, request.url.c_str());
    setOption(e, CURLOPT_HTTPGET, 1L);
    setOption(e, CURLOPT_NOSIGNAL, 1L);
    setOption(e, CURLOPT_SHARE, handle);
    setOption(e, CURLOPT_PROTOCOLS_STR, "http,https,file");
    setOption(e, CURLOPT_FOLLOWLOCATION, 1L);
    setOption(e, CURLOPT_MAXREDIRS, maximumRedirects);
    setOption(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    // Explicitly never: custom credentials stay with the first host (the default, stated so it stays).
    setOption(e, CURLOPT_UNRESTRICTED_AUTH, 0L);
    setOption(e, CURLOPT_BUFFERSIZE, receiveBufferSize);
    setOption(e, CURLOPT_HEADERFUNCTION, &onHeader);
    setOption(e, CURLOPT_HEADERDATA, &transfer);
    setOption(e, CURLOPT_WRITEFUNCTION, &onBody);
    setOption(e, CURLOPT_WRITEDATA, &transfer);

    // An empty proxy and an empty exception list keep libcurl away from the proxy variables.
    const std::optional<HttpProxy>* proxy = nullptr;
    if (startsWithNoCase(request.url, "https://")) proxy = &configuration.proxies.https;
    else if (startsWithNoCase(request.url, "http://")) proxy = &configuration.proxies.http;
    std::string proxyText = (proxy && proxy->has_value()) ? proxyAddress(**proxy) : std::string();
    setOption(e, CURLOPT_PROXY, proxyText.c_str());
    setOption(e, CURLOPT_NOPROXY, "");

    std::unique_ptr<curl_slist, HeaderList> headerList;
    for (const auto& [name, value] : request.headers) {
        // "Name;" is how an empty value is sent; "Name:" would remove the header instead.
        std::string line = name;
        line.append(value.empty() ? ";" : ": ").append(value);
        curl_slist* extended = curl_slist_append(headerList.get(), line.c_str());
        if (!extended) throw NetworkError(NetworkError::Kind::unknown, "out of memory");
        headerList.release();
        headerList.reset(extended);
    }
    setOption(e, CURLOPT_HTTPHEADER, headerList.get());

    std::unique_ptr<CURLM, MultiHandle> multi(curl_multi_init());
    if (!multi) throw NetworkError(NetworkError::Kind::unknown, "could not create a transfer");
    if (curl_multi_add_handle(multi.get(), e) != CURLM_OK) throw NetworkError(NetworkError::Kind::unknown, "could not start the transfer");

    bool cancelled = false;
    bool timedOut = false;
    CURLcode result = CURLE_OK;
    {
        std::stop_callback wake(stop, [m = multi.get()] { curl_multi_wakeup(m); });
        transfer.lastActivity = Clock::now();
        for (;;) {
            int running = 0;
            if (CURLMcode code = curl_multi_perform(multi.get(), &running); code != CURLM_OK) {
                curl_multi_remove_handle(multi.get(), e);
                throw NetworkError(NetworkError::Kind::unknown, curl_multi_strerror(code));
            }
            // A stop asked for while this call moved bytes wins over a transfer that just finished.
            if (stop.stop_requested()) {
                cancelled = true;
                break;
            }
            if (running == 0) break;
            auto idle = Clock::now() - transfer.lastActivity;
            if (idle >= request.idleTimeout) {
                timedOut = true;
                break;
            }
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(request.idleTimeout - idle).count();
            curl_multi_poll(multi.get(), nullptr, 0, static_cast<int>(std::clamp<long long>(left, 1, 1000)), nullptr);
        }
        int pending = 0;
        while (CURLMsg* message = curl_multi_info_read(multi.get(), &pending)) {
            if (message->msg == CURLMSG_DONE && message->easy_handle == e) result = message->data.result;
        }
    }
    curl_multi_remove_handle(multi.get(), e);

    if (cancelled) throw concurrency::CancellationError();
    if (timedOut) throw NetworkError(NetworkError::Kind::timedOut);
    if (transfer.failure) std::rethrow_exception(transfer.failure);
    if (result != CURLE_OK) throw NetworkError(kindOf(result), curl_easy_strerror(result));

    HttpResponse response;
    long status = 0;
    curl_easy_getinfo(e, CURLINFO_RESPONSE_CODE, &status);
    response.statusCode = status;
    char* finalURL = nullptr;
    if (curl_easy_getinfo(e, CURLINFO_EFFECTIVE_URL, &finalURL) == CURLE_OK && finalURL) response.url = finalURL;
    char* scheme = nullptr;
    curl_easy_getinfo(e, CURLINFO_SCHEME, &scheme);
    response.isHTTP = scheme && (equalNoCase(scheme, "http") || equalNoCase(scheme, "https"));
    curl_off_t announced = -1;
    if (curl_easy_getinfo(e, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced) == CURLE_OK && announced >= 0) {
        response.expectedContentLength = announced;
    }
    if (response.isHTTP) response.headers = std::move(transfer.headers);
    return response;
}

HttpSession::HttpSession(Configuration configuration)
    : configuration_(std::move(configuration)), shared_(std::make_unique<Shared>()) {}

HttpSession::~HttpSession() = default;

HttpSession::DataResult HttpSession::data(const HttpRequest& request, std::stop_token stop) {
    DataResult result;
    Transfer transfer;
    transfer.sink = [&body = result.body](const char* data, std::size_t length) { body.append(data, length); };
    result.response = shared_->perform(configuration_, request, transfer, std::move(stop));
    return result;
}


HttpSession::DownloadResult HttpSession::download(const HttpRequest& request, const std::filesystem::path& destination,
                                                  ByteProgress progress, std::stop_token stop) {
    concurrency::throwIfCancelled(stop);
    auto folder = destination.parent_path();
    if (folder.empty()) folder = ".";
    sys::removeStaleTemporaries(folder, isDownloadTemporary);
    std::string name = ".";
    name.append(destination.filename().string()).append(".download-XXXXXX");
    std::string pattern = (folder / name).string();
    int raw = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (raw < 0) throw SystemError::fromErrno(errno, "Could not create a file beside", destination);
    sys::FileDescriptor fd(raw);
    // The lock, held on a duplicate until the file is moved or removed, marks it as in use.
    int lock = ::flock(fd.get(), LOCK_EX) == 0 ? ::fcntl(fd.get(), F_DUPFD_CLOEXEC, 0) : -1;
    DownloadedFile file{std::filesystem::path(pattern), lock};
    if (lock < 0) throw SystemError::fromErrno(errno, "Could not lock", file.path());
    if (::fchmod(fd.get(), 0644) != 0) throw SystemError::fromErrno(errno, "Could not set the mode of", file.path());

    Transfer transfer;
    transfer.sink = [&fd, &file](const char* data, std::size_t length) {
        sys::writeAll(fd.get(), std::string_view(data, length), file.path());
    };
    transfer.progress = std::move(progress);
    HttpResponse response = shared_->perform(configuration_, request, transfer, std::move(stop));
    if (::close(fd.release()) != 0) throw SystemError::fromErrno(errno, "Could not close", file.path());
    return DownloadResult{std::move(file), std::move(response)};
}

}  // namespace platform::net
