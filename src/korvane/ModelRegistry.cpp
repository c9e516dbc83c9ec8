#include "korvane/ModelRegistry.h"

#include <mutex>

#include "korvane/shared/AppLogger.h"
#include "platform/sys/Environment.h"

namespace korvane {

namespace {

std::mutex& baseMutex() {
    static std::mutex m;
    return m;
}

std::optional<std::string>& customBaseURL() {
    static std::optional<std::string> value;
    return value;
}

const AppLogger& logger() {
    static const AppLogger instance("ModelRegistry");
    return instance;
}

platform::net::Url parsed(std::string text) {
    auto url = platform::net::Url::parse(text);
    if (!url) throw ModelRegistry::Error::invalidURL(std::move(text));
    return *url;
}

std::string joined(std::initializer_list<std::string_view> pieces) {
    std::string text;
    for (auto piece : pieces) text += piece;
    return text;
}

struct ProxyKeySet {
    std::string_view enable;
    std::string_view proxy;
    std::string_view port;
};

std::optional<ModelRegistry::ProxySettings> parseProxy(const std::string& value, std::string_view type) {
    auto url = platform::net::Url::parse(value);
    if (!url || !url->host() || !url->port()) {
        // The value may carry credentials; they never reach the log.
        logger().warning(joined({"Invalid ", type, " proxy URL: ", platform::net::maskingUserInfo(value)}));
        return std::nullopt;
    }
    using Keys = ModelRegistry::ProxyKeys;
    ProxyKeySet keys;
    if (type == "HTTPS")
        keys = {Keys::httpsEnable, Keys::httpsProxy, Keys::httpsPort};
    else if (type == "HTTP")
        keys = {Keys::httpEnable, Keys::httpProxy, Keys::httpPort};
    else
        return std::nullopt;
    logger().info(joined({"Configured ", type, " proxy: ", *url->host(), ":", std::to_string(*url->port())}));
    ModelRegistry::ProxySettings settings;
    settings.emplace(keys.enable, true);
    settings.emplace(keys.proxy, *url->host());
    settings.emplace(keys.port, *url->port());
    return settings;
}

}  // namespace

ModelRegistry::Error::Error(Kind kind, std::string text, std::string description)
    : platform::Error(std::move(description)), kind_(kind), text_(std::move(text)) {}

ModelRegistry::Error ModelRegistry::Error::invalidURL(std::string text) {
    // A base address may carry credentials; the description never shows them.
    auto description = "Invalid URL construction: " + platform::net::maskingUserInfo(text);
    return Error(Kind::invalidURL, std::move(text), std::move(description));
}

std::string ModelRegistry::baseURL() {
    {
        std::lock_guard lock(baseMutex());
        if (customBaseURL()) return *customBaseURL();
    }
    if (auto value = platform::sys::environmentValue("REGISTRY_URL")) return *value;
    if (auto value = platform::sys::environmentValue("MODEL_REGISTRY_URL")) return *value;
    return std::string(publicHubAddress);
}

void ModelRegistry::setBaseURL(std::string address) {
    std::lock_guard lock(baseMutex());
    customBaseURL() = std::move(address);
}

platform::net::Url ModelRegistry::apiModels(std::string_view repoId, std::string_view path) {
    return parsed(joined({baseURL(), "/api/models/", repoId, "/", path}));
}

platform::net::Url ModelRegistry::apiDatasets(std::string_view repoId, std::string_view path) {
    return parsed(joined({baseURL(), "/api/datasets/", repoId, "/", path}));
}

platform::net::Url ModelRegistry::resolveModel(std::string_view repoId, std::string_view path) {
    return parsed(joined({baseURL(), "/", repoId, "/resolve/main/", path}));
}

platform::net::Url ModelRegistry::resolveDataset(std::string_view repoId, std::string_view path) {
    return parsed(joined({resolveDatasetBase(repoId), "/", path}));
}

std::string ModelRegistry::resolveDatasetBase(std::string_view repoId) {
    return joined({baseURL(), "/datasets/", repoId, "/resolve/main"});
}

std::optional<ModelRegistry::ProxySettings> ModelRegistry::configureProxySettings() {
    ProxySettings settings;
    if (auto value = platform::sys::environmentValue("https_proxy"))
        if (auto parsedSettings = parseProxy(*value, "HTTPS")) settings.merge(*parsedSettings);
    if (auto value = platform::sys::environmentValue("http_proxy"))
        if (auto parsedSettings = parseProxy(*value, "HTTP")) settings.merge(*parsedSettings);
    if (settings.empty()) return std::nullopt;
    return settings;
}

}  // namespace korvane
