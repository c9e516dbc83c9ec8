#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "platform/net/Url.h"
#include "platform/sys/Error.h"

namespace korvane {

// Where the model hub is reached and the addresses of its listings and files;
// also the download proxy taken from the environment. Holds no connection.
class ModelRegistry {
public:
    ModelRegistry() = delete;

    class Error : public platform::Error {
    public:
        enum class Kind { invalidURL };

        // The composed text was not a URL.
        static Error invalidURL(std::string text);

        Kind kind() const { return kind_; }
        const std::string& text() const { return text_; }

    private:
        Error(Kind kind, std::string text, std::string description);
        Kind kind_;
        std::string text_;
    };

    // The public hub, used when neither the program nor the environment names another.
    static constexpr std::string_view publicHubAddress = "https://huggingface.co";

    // The address set by the program, else $REGISTRY_URL, else $MODEL_REGISTRY_URL
    // (read on every call; an empty value counts), else the public hub.
    static std::string baseURL();
    // Wins over the environment for the rest of the process.
    static void setBaseURL(std::string address);

    // The pieces are joined as plain text; callers escape paths themselves.
    static platform::net::Url apiModels(std::string_view repoId, std::string_view path);
    static platform::net::Url apiDatasets(std::string_view repoId, std::string_view path);
    static platform::net::Url resolveModel(std::string_view repoId, std::string_view path);
    static platform::net::Url resolveDataset(std::string_view repoId, std::string_view path);
    static std::string resolveDatasetBase(std::string_view repoId);

    // Keys of the proxy settings for the download session.
    struct ProxyKeys {
        static constexpr std::string_view httpsEnable = "HTTPSEnable";
        static constexpr std::string_view httpsProxy = "HTTPSProxy";
        static constexpr std::string_view httpsPort = "HTTPSPort";
        static constexpr std::string_view httpEnable = "HTTPEnable";
        static constexpr std::string_view httpProxy = "HTTPProxy";
        static constexpr std::string_view httpPort = "HTTPPort";
    };
    // Enable flag, proxy host or port.
    using ProxyValue = std::variant<bool, std::string, int>;
    using ProxySettings = std::map<std::string, ProxyValue, std::less<>>;

    // From $https_proxy and $http_proxy (lower case only); a value without host or
    // explicit port is skipped with a warning. Nothing when neither gives settings.
    static std::optional<ProxySettings> configureProxySettings();
};

}  // namespace korvane
