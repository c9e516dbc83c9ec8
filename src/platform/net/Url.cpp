#include "platform/net/Url.h"

namespace platform::net {

namespace {

bool isAlpha(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool isDigit(char c) {
    return c >= '0' && c <= '9';
}
bool isHex(char c) {
    return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
bool isUnreserved(char c) {
    return isAlpha(c) || isDigit(c) || c == '-' || c == '.' || c == '_' || c == '~';
}
bool isSubDelim(char c) {
    return std::string_view("!$&'()*+,;=").find(c) != std::string_view::npos;
}

// True when every character is unreserved, a sub-delimiter, one of `extra`, or
// part of a well-formed percent escape.
bool consistsOf(std::string_view text, std::string_view extra) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '%') {
            if (i + 2 >= text.size() || !isHex(text[i + 1]) || !isHex(text[i + 2])) return false;
            i += 2;
        } else if (!isUnreserved(c) && !isSubDelim(c) && extra.find(c) == std::string_view::npos) {
            return false;
        }
    }
    return true;
}

bool isScheme(std::string_view text) {
    if (text.empty() || !isAlpha(text.front())) return false;
    for (char c : text)
        if (!isAlpha(c) && !isDigit(c) && c != '+' && c != '-' && c != '.') return false;
    return true;
}

bool isIpLiteral(std::string_view inner) {
    if (inner.empty()) return false;
    for (char c : inner)
        if (!isHex(c) && c != ':' && c != '.') return false;
    return true;
}

std::optional<int> parsePort(std::string_view text, bool& valid) {
    valid = true;
    if (text.empty()) return std::nullopt;
    if (text.size() > 5) {
        valid = false;
        return std::nullopt;
    }
    int value = 0;
    for (char c : text) {
        if (!isDigit(c)) {
            valid = false;
            return std::nullopt;
        }
        value = value * 10 + (c - '0');
    }
    if (value > 65535) {
        valid = false;
        return std::nullopt;
    }
    return value;
}

}  // namespace

std::optional<Url> Url::parse(std::string_view text) {
    Url url;
    url.text_ = std::string(text);
    std::string_view rest = text;

    // A fragment may hold "?" and "#" may appear only once.
    if (auto hash = rest.find('#'); hash != std::string_view::npos) {
        std::string_view fragment = rest.substr(hash + 1);
        if (!consistsOf(fragment, ":@/?")) return std::nullopt;
        url.fragment_ = std::string(fragment);
        rest = rest.substr(0, hash);
    }
    if (auto question = rest.find('?'); question != std::string_view::npos) {
        std::string_view query = rest.substr(question + 1);
        if (!consistsOf(query, ":@/?")) return std::nullopt;
        url.query_ = std::string(query);
        rest = rest.substr(0, question);
    }

    if (auto colon = rest.find(':'); colon != std::string_view::npos && rest.substr(0, colon).find('/') == std::string_view::npos) {
        // A colon in the first segment is only allowed after a scheme.
        std::string_view scheme = rest.substr(0, colon);
        if (!isScheme(scheme)) return std::nullopt;
        url.scheme_ = std::string(scheme);
        rest = rest.substr(colon + 1);
    }

    if (rest.starts_with("//")) {
        rest.remove_prefix(2);
        auto slash = rest.find('/');
        std::string_view authority = rest.substr(0, slash);
        rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash);

        if (auto at = authority.find('@'); at != std::string_view::npos) {
            std::string_view userInfo = authority.substr(0, at);
            if (!consistsOf(userInfo, ":")) return std::nullopt;
            url.userInfo_ = std::string(userInfo);
            authority = authority.substr(at + 1);
        }

        std::string_view host;
        std::string_view portText;
        bool hasPortPart = false;
        if (authority.starts_with('[')) {
            auto close = authority.find(']');
            if (close == std::string_view::npos || !isIpLiteral(authority.substr(1, close - 1))) return std::nullopt;
            host = authority.substr(1, close - 1);
            std::string_view after = authority.substr(close + 1);
            if (!after.empty()) {
                if (after.front() != ':') return std::nullopt;
                hasPortPart = true;
                portText = after.substr(1);
            }
        } else {
            auto colon = authority.find(':');
            host = authority.substr(0, colon);
            if (colon != std::string_view::npos) {
                hasPortPart = true;
                portText = authority.substr(colon + 1);
            }
            if (!consistsOf(host, "")) return std::nullopt;
        }
        if (hasPortPart) {
            bool valid = true;
            url.port_ = parsePort(portText, valid);
            if (!valid) return std::nullopt;
        }
        if (!host.empty()) url.host_ = std::string(host);
    }

    if (!consistsOf(rest, ":@/")) return std::nullopt;
    url.path_ = std::string(rest);
    return url;
}

std::string maskingUserInfo(std::string_view text) {
    // Credentials may hold any character when the text is malformed, so the
    // user-info is taken to run up to the last "@" after the scheme.
    std::size_t start = 0;
    if (auto separator = text.find("://"); separator != std::string_view::npos && isScheme(text.substr(0, separator)))
        start = separator + 3;
    auto at = text.rfind('@');
    if (at == std::string_view::npos || at < start) return std::string(text);
    std::string masked(text.substr(0, start));
    masked += "***";
    masked += text.substr(at);
    return masked;
}

}  // namespace platform::net
