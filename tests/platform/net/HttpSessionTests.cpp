#include <gtest/gtest.h>

#include <thread>

#include "platform/concurrency/Cancellation.h"
#include "platform/net/HttpSession.h"
#include "platform/net/NetworkError.h"
#include "support/ScopedEnvironment.h"
#include "support/TemporaryDirectory.h"
#include "support/ThrownError.h"
#include "support/hub/LoopbackHub.h"

using namespace platform::net;
using platform::concurrency::CancellationError;
using testsupport::HubFault;
using testsupport::LoopbackHub;

namespace {

const std::string repo = "Tessaly/net-test";

std::vector<std::string> folderEntries(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    return names;
}

HttpRequest get(std::string url, std::vector<std::pair<std::string, std::string>> headers = {}) {
    HttpRequest request;
    request.url = std::move(url);
    request.headers = std::move(headers);
    return request;
}

NetworkError::Kind failureKind(const std::function<void()>& call) { return testsupport::thrownError<NetworkError>(call).kind(); }

}  // namespace

TEST(HttpSession, DataReturnsBodyStatusAndHeadersWhateverTheStatus) {
    LoopbackHub hub;
    hub.addFile(repo, "a b/c.json", R"({"x":1})");
    hub.addFault(LoopbackHub::filePath(repo, "missing"), HubFault::reply(404, "<html>gone</html>").withHeader("X-Reason", "test"));
    HttpSession session;

    auto ok = session.data(get(hub.fileURL(repo, "a b/c.json")));
    EXPECT_EQ(ok.response.statusCode, 200);
    EXPECT_TRUE(ok.response.isHTTP);
    EXPECT_EQ(ok.body, R"({"x":1})");
    EXPECT_EQ(ok.response.expectedContentLength, 7);
    EXPECT_EQ(ok.response.header("content-type"), "application/octet-stream");
    EXPECT_EQ(hub.requests().at(0).path, "/Tessaly/net-test/resolve/main/a b/c.json");

    auto missing = session.data(get(hub.fileURL(repo, "missing")));
    EXPECT_EQ(missing.response.statusCode, 404);
    EXPECT_FALSE(missing.response.isSuccess());
    EXPECT_EQ(missing.body, "<html>gone</html>");
    EXPECT_EQ(missing.response.header("X-REASON"), "test");
}

TEST(HttpSession, DownloadWritesBesideTheDestinationAndReportsEveryByte) {
    LoopbackHub hub;
    std::string bytes(3 * 1024 * 1024 + 17, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 31 % 251);
    hub.addFile(repo, "big.bin", bytes);
    testsupport::TemporaryDirectory folder;
    HttpSession session;

    std::vector<std::pair<std::int64_t, std::int64_t>> reports;
    auto result = session.download(get(hub.fileURL(repo, "big.bin")), folder / "big.bin",
                                   [&](std::int64_t written, std::int64_t expected) { reports.emplace_back(written, expected); });

    EXPECT_EQ(result.response.statusCode, 200);
    EXPECT_EQ(result.file.path().parent_path(), folder.path());
    EXPECT_NE(result.file.path().filename(), "big.bin");
    EXPECT_FALSE(std::filesystem::exists(folder / "big.bin"));
    ASSERT_FALSE(reports.empty());
    for (std::size_t i = 1; i < reports.size(); ++i) EXPECT_GT(reports[i].first, reports[i - 1].first);
    for (const auto& report : reports) EXPECT_EQ(report.second, static_cast<std::int64_t>(bytes.size()));
    EXPECT_EQ(reports.back().first, static_cast<std::int64_t>(bytes.size()));

    result.file.moveTo(folder / "big.bin");
    EXPECT_EQ(testsupport::readText(folder / "big.bin"), bytes);
    EXPECT_EQ(folderEntries(folder.path()), std::vector<std::string>{"big.bin"});
}

TEST(HttpSession, AbandonedOrFailedDownloadsLeaveNoFile) {
    LoopbackHub hub;
    hub.addFile(repo, "f.bin", std::string(100000, 'x'));
    hub.addFault(LoopbackHub::filePath(repo, "f.bin"), HubFault::truncated(5000).times(1));
    testsupport::TemporaryDirectory folder;
    HttpSession session;

    // A body shorter than its announced length is a lost connection, not a short file.
    EXPECT_EQ(failureKind([&] { session.download(get(hub.fileURL(repo, "f.bin")), folder / "f.bin"); }),
              NetworkError::Kind::networkConnectionLost);
    EXPECT_TRUE(folderEntries(folder.path()).empty());

    { auto unused = session.download(get(hub.fileURL(repo, "f.bin")), folder / "f.bin"); }
    EXPECT_TRUE(folderEntries(folder.path()).empty());
}

TEST(HttpSession, ABodyLongerThanTheMaximumFailsBeforeItIsTaken) {
    LoopbackHub hub;
    hub.addFile(repo, "small.json", std::string(1000, 'x'));
    hub.addFile(repo, "big.bin", std::string(4 << 20, 'x'));
    hub.addFault(LoopbackHub::filePath(repo, "error"), HubFault::reply(500, std::string(1001, 'e')));
    testsupport::TemporaryDirectory folder;
    HttpSession session;
    auto capped = [&](const std::string& path) {
        auto request = get(hub.fileURL(repo, path));
        request.maximumBodySize = 1000;
        return request;
    };

    EXPECT_EQ(session.data(capped("small.json")).body.size(), 1000u);
    for (const char* path : {"big.bin", "error"}) {
        EXPECT_EQ(failureKind([&] { session.data(capped(path)); }), NetworkError::Kind::dataLengthExceedsMaximum) << path;
    }
    std::int64_t taken = 0;
    auto error = testsupport::thrownError<NetworkError>(
        [&] { session.download(capped("big.bin"), folder / "big.bin", [&](std::int64_t written, std::int64_t) { taken = written; }); });
    EXPECT_EQ(error.kind(), NetworkError::Kind::dataLengthExceedsMaximum);
    EXPECT_EQ(error.description(), "resource exceeds maximum size");
    EXPECT_EQ(taken, 0) << "the announced length alone refuses the body";
    EXPECT_TRUE(folderEntries(folder.path()).empty());
}

TEST(HttpSession, IdleTimeoutEndsAStalledTransfer) {
    LoopbackHub hub;
    hub.addFile(repo, "slow.bin", std::string(1000, 'x'));
    hub.addFault(LoopbackHub::filePath(repo, "slow.bin"), HubFault::stalled(10, std::chrono::seconds(30)));
    hub.addFault(LoopbackHub::filePath(repo, "late.bin"), HubFault::reply(200).withDelay(std::chrono::seconds(30)));
    testsupport::TemporaryDirectory folder;
    HttpSession session;

    for (const char* name : {"slow.bin", "late.bin"}) {
        auto request = get(hub.fileURL(repo, name));
        request.idleTimeout = std::chrono::milliseconds(200);
        EXPECT_EQ(failureKind([&] { session.download(request, folder / name); }), NetworkError::Kind::timedOut) << name;
    }
    EXPECT_TRUE(folderEntries(folder.path()).empty());
}

TEST(HttpSession, StopTokenCancelsBeforeDuringAndWhileWaiting) {
    LoopbackHub hub;
    hub.addFile(repo, "f.bin", std::string(4 << 20, 'x'));
    hub.addFault(LoopbackHub::filePath(repo, "late.bin"), HubFault::reply(200).withDelay(std::chrono::seconds(30)));
    testsupport::TemporaryDirectory folder;
    HttpSession session;

    std::stop_source already;
    already.request_stop();
    EXPECT_THROW(session.data(get(hub.fileURL(repo, "f.bin")), already.get_token()), CancellationError);
    EXPECT_TRUE(hub.requests().empty());

    std::stop_source midway;
    auto stopAtFirstBytes = [&](std::int64_t, std::int64_t) { midway.request_stop(); };
    EXPECT_THROW(session.download(get(hub.fileURL(repo, "f.bin")), folder / "f.bin", stopAtFirstBytes, midway.get_token()),
                 CancellationError);
    EXPECT_TRUE(folderEntries(folder.path()).empty());

    std::stop_source waiting;
    std::jthread stopper([&] {
        while (hub.requestsTo(LoopbackHub::filePath(repo, "late.bin")).empty()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        waiting.request_stop();
    });
    EXPECT_THROW(session.data(get(hub.fileURL(repo, "late.bin")), waiting.get_token()), CancellationError);
}

TEST(HttpSession, AuthorizationFollowsRedirectsOnlyToTheSameHostAndPort) {
    LoopbackHub hub;
    LoopbackHub sameHostOtherPort;
    LoopbackHub otherHost("127.0.0.2");
    for (auto* server : {&hub, &sameHostOtherPort, &otherHost}) server->addFile(repo, "target.bin", "payload");
    hub.addFault("/same", HubFault::reply(302).withHeader("Location", hub.fileURL(repo, "target.bin")));
    hub.addFault("/port", HubFault::reply(302).withHeader("Location", sameHostOtherPort.fileURL(repo, "target.bin")));
    hub.addFault("/host", HubFault::reply(307).withHeader("Location", otherHost.fileURL(repo, "target.bin")));
    HttpSession session;
    const std::vector<std::pair<std::string, std::string>> headers = {{"Authorization", "Bearer secret"}};

    struct Case {
        const char* path;
        LoopbackHub* landing;
        std::optional<std::string> authorization;
    };
    for (const Case& c : {Case{"/same", &hub, "Bearer secret"}, Case{"/port", &sameHostOtherPort, std::nullopt},
                          Case{"/host", &otherHost, std::nullopt}}) {
        auto result = session.data(get(hub.baseURL() + c.path, headers));
        EXPECT_EQ(result.response.statusCode, 200) << c.path;
        EXPECT_EQ(result.body, "payload") << c.path;
        EXPECT_EQ(result.response.url, c.landing->fileURL(repo, "target.bin")) << c.path;
        auto landed = c.landing->requestsTo(LoopbackHub::filePath(repo, "target.bin"));
        ASSERT_FALSE(landed.empty()) << c.path;
        EXPECT_EQ(landed.back().header("Authorization"), c.authorization) << c.path;
    }
}

TEST(HttpSession, ProxiesComeOnlyFromTheConfiguration) {
    LoopbackHub origin;
    LoopbackHub proxy("127.0.0.2");
    origin.addFile(repo, "f.json", "origin");
    proxy.addFile(repo, "f.json", "proxied");
    testsupport::ScopedEnvironment environment;
    environment.set("http_proxy", proxy.baseURL()).set("HTTP_PROXY", proxy.baseURL()).set("https_proxy", proxy.baseURL()).set("ALL_PROXY", proxy.baseURL());

    HttpSession direct;
    EXPECT_EQ(direct.data(get(origin.fileURL(repo, "f.json"))).body, "origin");
    EXPECT_TRUE(proxy.requests().empty());

    HttpSession::Configuration viaProxy;
    viaProxy.proxies.http = HttpProxy{"127.0.0.2", proxy.port()};
    HttpSession proxied(viaProxy);
    auto result = proxied.data(get(origin.fileURL(repo, "f.json")));
    EXPECT_EQ(result.body, "proxied");
    ASSERT_EQ(proxy.requests().size(), 1u);
    EXPECT_EQ(proxy.requests()[0].target, origin.fileURL(repo, "f.json"));

    // An https address goes through its own proxy, as a tunnel that never carries the token.
    proxy.clearRequests();
    HttpSession::Configuration viaTunnel;
    viaTunnel.proxies.https = HttpProxy{"127.0.0.2", proxy.port()};
    HttpSession tunnelled(viaTunnel);
    EXPECT_THROW(tunnelled.data(get("https://hub.invalid/x", {{"Authorization", "Bearer secret"}})), NetworkError);
    ASSERT_EQ(proxy.requests().size(), 1u);
    EXPECT_EQ(proxy.requests()[0].method, "CONNECT");
    EXPECT_EQ(proxy.requests()[0].target, "hub.invalid:443");
    EXPECT_FALSE(proxy.requests()[0].header("Authorization"));
}

TEST(HttpSession, FileAddressesAnswerWithoutHttpAndUnreachableHostsFail) {
    testsupport::TemporaryDirectory folder;
    auto file = folder.write("local.txt", "local bytes");
    HttpSession session;
    auto result = session.data(get("file://" + file.string()));
    EXPECT_FALSE(result.response.isHTTP);
    EXPECT_EQ(result.body, "local bytes");

    int closedPort;
    { closedPort = LoopbackHub().port(); }
    EXPECT_EQ(failureKind([&] { session.data(get("http://127.0.0.1:" + std::to_string(closedPort) + "/x")); }),
              NetworkError::Kind::cannotConnectToHost);
    EXPECT_EQ(failureKind([&] { session.data(get("gopher://127.0.0.1/x")); }), NetworkError::Kind::unsupportedURL);
}
