#include "korvane/DownloadUtils.h"

#include <algorithm>
#include <cmath>

#include "korvane/shared/AppLogger.h"
#include "platform/net/NetworkError.h"
#include "platform/sys/Environment.h"
#include "platform/text/NumberFormat.h"
#include "platform/text/Unicode.h"

namespace korvane {

using HuggingFaceDownloadError = DownloadUtils::HuggingFaceDownloadError;

HuggingFaceDownloadError HuggingFaceDownloadError::rateLimited(int statusCode, std::string message) {
    HuggingFaceDownloadError error(Kind::rateLimited, "Hugging Face rate limit encountered: " + message);
    error.statusCode_ = statusCode;
    error.message_ = std::move(message);
    return error;
}

HuggingFaceDownloadError HuggingFaceDownloadError::downloadFailed(std::string path, std::exception_ptr underlying) {
    HuggingFaceDownloadError error(Kind::downloadFailed, "Failed to download " + path + ": " + platform::describe(underlying));
    error.path_ = std::move(path);
    error.underlying_ = std::move(underlying);
    return error;
}

HuggingFaceDownloadError HuggingFaceDownloadError::modelNotFound(std::string path) {
    HuggingFaceDownloadError error(Kind::modelNotFound, "Model file not found: " + path);
    error.path_ = std::move(path);
    return error;
}

HuggingFaceDownloadError HuggingFaceDownloadError::htmlErrorResponse(std::string path, std::string snippet) {
    HuggingFaceDownloadError error(Kind::htmlErrorResponse, "HuggingFace returned HTML instead of JSON for " + path +
                                                                " (rate limit or server issue): " + snippet);
    error.path_ = std::move(path);
    error.snippet_ = std::move(snippet);
    return error;
}

HuggingFaceDownloadError HuggingFaceDownloadError::invalidResponse() {
    return HuggingFaceDownloadError(Kind::invalidResponse, "Received an invalid response from Hugging Face.");
}

const AppLogger& DownloadUtils::logger() {
    static const AppLogger instance("DownloadUtils");
    return instance;
}

platform::net::HttpSession::Configuration DownloadUtils::sessionConfiguration() {
    platform::net::HttpSession::Configuration configuration;
    auto settings = ModelRegistry::configureProxySettings();
    if (!settings) return configuration;

    using Keys = ModelRegistry::ProxyKeys;
    auto proxy = [&](std::string_view enableKey, std::string_view hostKey, std::string_view portKey) -> std::optional<platform::net::HttpProxy> {
        auto enable = settings->find(enableKey);
        auto host = settings->find(hostKey);
        auto port = settings->find(portKey);
        if (enable == settings->end() || host == settings->end() || port == settings->end()) return std::nullopt;
        auto* on = std::get_if<bool>(&enable->second);
        auto* name = std::get_if<std::string>(&host->second);
        auto* number = std::get_if<int>(&port->second);
        if (!on || !*on || !name || !number) return std::nullopt;
        return platform::net::HttpProxy{*name, *number};
    };
    configuration.proxies.http = proxy(Keys::httpEnable, Keys::httpProxy, Keys::httpPort);
    configuration.proxies.https = proxy(Keys::httpsEnable, Keys::httpsProxy, Keys::httpsPort);
    return configuration;
}

platform::net::HttpSession& DownloadUtils::sharedSession() {
    static platform::net::HttpSession session(sessionConfiguration());
    return session;
}

std::optional<std::string> DownloadUtils::huggingFaceToken() {
    for (const char* name : {"HF_TOKEN", "HUGGING_FACE_HUB_TOKEN", "HUGGINGFACEHUB_API_TOKEN"}) {
        if (auto value = platform::sys::environmentValue(name)) return value;
    }
    return std::nullopt;
}

platform::net::HttpRequest DownloadUtils::authorizedRequest(const platform::net::Url& url) {
    platform::net::HttpRequest request;
    request.url = url.string();
    request.idleTimeout = std::chrono::milliseconds(static_cast<std::int64_t>(DownloadConfig::defaultConfig().timeout * 1000));
    if (auto token = huggingFaceToken()) request.headers.emplace_back("Authorization", "Bearer " + *token);
    return request;
}

platform::net::HttpSession::DataResult DownloadUtils::fetchWithAuth(const platform::net::Url& url, std::stop_token stop) {
    return sharedSession().data(authorizedRequest(url), std::move(stop));
}

platform::net::HttpSession::DownloadResult DownloadUtils::downloadWithProgress(const platform::net::HttpRequest& request,
                                                                               const std::filesystem::path& destination,
                                                                               const platform::net::ByteProgress& onProgress,
                                                                               std::stop_token stop) {
    auto result = sharedSession().download(request, destination, onProgress, std::move(stop));
    if (!result.response.isHTTP) throw HuggingFaceDownloadError::invalidResponse();
    return result;
}

namespace {

// Length of the white-space or line-break character at the start (or end) of `text`, 0 if none.
std::size_t spaceAtStart(std::string_view text) {
    if (text.empty()) return 0;
    unsigned char c = static_cast<unsigned char>(text[0]);
    if (c == ' ' || (c >= 0x09 && c <= 0x0D)) return 1;
    for (std::string_view space : {"\u0085", "\u00A0", "\u1680", "\u2000", "\u2001", "\u2002", "\u2003", "\u2004", "\u2005",
                                   "\u2006", "\u2007", "\u2008", "\u2009", "\u200A", "\u2028", "\u2029", "\u202F", "\u205F", "\u3000"}) {
        if (text.substr(0, space.size()) == space) return space.size();
    }
    return 0;
}

std::size_t spaceAtEnd(std::string_view text) {
    for (std::size_t length = 1; length <= 3 && length <= text.size(); ++length) {
        if (spaceAtStart(text.substr(text.size() - length)) == length) return length;
    }
    return 0;
}

bool containsNoCase(std::string_view text, std::string_view lowerNeedle) {
    auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
    auto found = std::search(text.begin(), text.end(), lowerNeedle.begin(), lowerNeedle.end(),
                             [&](char a, char b) { return lower(a) == b; });
    return found != text.end();
}

}  // namespace

void DownloadUtils::validateJSONResponse(std::string_view data, const std::string& path) {
    if (platform::text::repairUtf8(data) != data) return;  // not UTF-8: the JSON parser will judge it
    while (std::size_t n = spaceAtStart(data)) data.remove_prefix(n);
    while (std::size_t n = spaceAtEnd(data)) data.remove_suffix(n);
    if (!(data.starts_with("<") || containsNoCase(data, "<!doctype html"))) return;
    std::string snippet;
    int characters = 0;
    for (const auto& cluster : platform::text::graphemeClusters(data)) {
        if (characters++ == 100) break;
        snippet += cluster;
    }
    throw HuggingFaceDownloadError::htmlErrorResponse(path, std::move(snippet));
}

std::string DownloadUtils::fetchHuggingFaceFile(const platform::net::Url& url, const std::string& description, int maxAttempts,
                                                double minBackoff, std::stop_token stop,
                                                const platform::concurrency::SleepFunction& sleep, std::int64_t maximumBytes) {
    auto request = authorizedRequest(url);
    request.maximumBodySize = maximumBytes;
    std::exception_ptr lastError;
    maxAttempts = std::max(maxAttempts, 1);
    for (int attempt = 1; attempt <= maxAttempts; ++attempt) {
        try {
            auto result = sharedSession().data(request, stop);
            long status = result.response.statusCode;
            if (result.response.isHTTP && (status == 429 || status == 503)) {
                lastError = std::make_exception_ptr(HuggingFaceDownloadError::rateLimited(static_cast<int>(status), "HTTP " + std::to_string(status)));
            } else if (result.response.isHTTP && result.response.isSuccess()) {
                return std::move(result.body);
            } else {
                lastError = std::make_exception_ptr(HuggingFaceDownloadError::invalidResponse());
            }
        } catch (const platform::concurrency::CancellationError&) {
            throw;
        } catch (const platform::Error&) {
            lastError = std::current_exception();
        }
        if (attempt < maxAttempts) {
            double delay = minBackoff * std::pow(2.0, attempt - 1);
            logger().warning("Download attempt " + std::to_string(attempt) + " for " + description +
                             " failed: " + platform::describe(lastError) + ". Retrying in " +
                             platform::text::formatFixed(delay, 1) + "s.");
            double nanoseconds = std::min(delay * 1e9, 9.0e18);  // about 285 years: no overflow
            sleep(std::chrono::nanoseconds(static_cast<std::int64_t>(nanoseconds)), stop);
        }
    }
    std::rethrow_exception(lastError);
}

}  // namespace korvane
