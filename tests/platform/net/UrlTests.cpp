#include <gtest/gtest.h>

#include "platform/net/Url.h"

using platform::net::Url;

TEST(Url, ComponentsOfAcceptedTexts) {
    struct Case {
        const char* text;
        std::optional<std::string> scheme, userInfo, host;
        std::optional<int> port;
        std::string path;
        std::optional<std::string> query, fragment;
    };
    const Case cases[] = {
        {"https://huggingface.co/api/models/Tessaly/vad/tree/main",
         "https",
         {},
         "huggingface.co",
         {},
         "/api/models/Tessaly/vad/tree/main",
         {},
         {}},
        {"http://user:p%40ss@proxy.test:3128", "http", "user:p%40ss", "proxy.test", 3128, "", {}, {}},
        {"http://[::1]:8080/x?a=b&c#top", "http", {}, "::1", 8080, "/x", "a=b&c", "top"},
        {"http://127.0.0.1:8123/a/b%20c", "http", {}, "127.0.0.1", 8123, "/a/b%20c", {}, {}},
        {"http://host:/", "http", {}, "host", {}, "/", {}, {}},
        {"file:///tmp/x", "file", {}, {}, {}, "/tmp/x", {}, {}},
        {"proxy.test:3128", "proxy.test", {}, {}, {}, "3128", {}, {}},
        {"/Tessaly/vad/resolve/main/m.json", {}, {}, {}, {}, "/Tessaly/vad/resolve/main/m.json", {}, {}},
        {"", {}, {}, {}, {}, "", {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        auto url = Url::parse(c.text);
        ASSERT_TRUE(url);
        EXPECT_EQ(url->string(), c.text);
        EXPECT_EQ(url->scheme(), c.scheme);
        EXPECT_EQ(url->userInfo(), c.userInfo);
        EXPECT_EQ(url->host(), c.host);
        EXPECT_EQ(url->port(), c.port);
        EXPECT_EQ(url->path(), c.path);
        EXPECT_EQ(url->query(), c.query);
        EXPECT_EQ(url->fragment(), c.fragment);
    }
}

TEST(Url, RefusesWhatAUrlCannotHoldUnescaped) {
    for (const char* text : {"https://hub.test/a b", "https://hub.test/a\"b", "https://hub.test/{x}", "https://hub.test/a|b",
                             "https://hub.test/a\\b", "https://hub.test/caf\xC3\xA9", "https://hub.test/100%", "https://hub.test/%zz",
                             "http://host:80a", "http://host:65536", "http://host:123456", "http://a@b@c", "http://ho st", "http://[::1",
                             "http://[::1]x", "10.0.0.1:80", "1http://h", "https://hub.test/a#b#c", "https://hub.test/\t"})
        EXPECT_FALSE(Url::parse(text)) << text;
    EXPECT_EQ(Url::parse("http://h:65535")->port(), 65535);
}

TEST(Url, MaskingUserInfoHidesCredentialsInAnyText) {
    const std::pair<const char*, const char*> cases[] = {
        {"http://user:secret@proxy:8080", "http://***@proxy:8080"},
        {"http://user:se cr/et@proxy:8080/x", "http://***@proxy:8080/x"},
        {"user:secret@proxy:8080", "***@proxy:8080"},
        {"http://proxy:8080", "http://proxy:8080"},
        {"", ""},
    };
    for (auto [text, masked] : cases) EXPECT_EQ(platform::net::maskingUserInfo(text), masked) << text;
}
