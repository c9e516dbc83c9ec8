#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace platform::net {

// A URL or relative reference parsed strictly: characters that a URL may not
// hold unescaped (spaces, quotes, braces, non-ASCII bytes, a lone "%") and
// ports that are not a decimal number up to 65535 are refused, not repaired.
class Url {
public:
    static std::optional<Url> parse(std::string_view text);

    // The text exactly as parsed.
    const std::string& string() const { return text_; }
    const std::optional<std::string>& scheme() const { return scheme_; }
    // The user-info part before "@" (user and password), when present.
    const std::optional<std::string>& userInfo() const { return userInfo_; }
    // The host without the brackets of an IPv6 literal; nothing when absent or empty.
    const std::optional<std::string>& host() const { return host_; }
    // Only an explicit, non-empty port.
    std::optional<int> port() const { return port_; }
    const std::string& path() const { return path_; }
    const std::optional<std::string>& query() const { return query_; }
    const std::optional<std::string>& fragment() const { return fragment_; }

    bool operator==(const Url& other) const { return text_ == other.text_; }

private:
    std::string text_;
    std::optional<std::string> scheme_;
    std::optional<std::string> userInfo_;
    std::optional<std::string> host_;
    std::optional<int> port_;
    std::string path_;
    std::optional<std::string> query_;
    std::optional<std::string> fragment_;
};

// The text with any user-info (credentials) replaced by "***", for log lines.
// Works on text that does not parse as well.
std::string maskingUserInfo(std::string_view text);

}  // namespace platform::net
