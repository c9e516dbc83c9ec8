#include "HubFixture.h"
#include "korvane/shared/AppLogger.h"
#include "platform/concurrency/Cancellation.h"

using namespace hubtests;
using korvane::DownloadUtils;
using korvane::Repo;
using platform::net::Url;
using testsupport::HubFault;
using testsupport::LoopbackHub;

namespace {
const std::string kokoro = "Tessaly/kokoro-82m-coreml";

Url url(const std::string& text) { return *Url::parse(text); }
}  // namespace

class HubRequests : public HubTest {};

TEST_F(HubRequests, TokenComesFromTheFirstVariablePresent) {
    struct Case {
        std::vector<std::pair<const char*, const char*>> variables;
        std::optional<std::string> header;
    };
    const std::vector<Case> cases = {
        {{}, std::nullopt},
        {{{"HF_TOKEN", ""}, {"HUGGING_FACE_HUB_TOKEN", "second"}}, "Bearer "},
        {{{"HUGGING_FACE_HUB_TOKEN", "second"}, {"HUGGINGFACEHUB_API_TOKEN", "third"}}, "Bearer second"},
        {{{"HUGGINGFACEHUB_API_TOKEN", "third"}}, "Bearer third"},
    };
    for (const auto& c : cases) {
        testsupport::ScopedEnvironment scoped;
        for (const auto& [name, value] : c.variables) scoped.set(name, value);
        auto request = DownloadUtils::authorizedRequest(url("https://hub.example/x"));
        std::optional<std::string> header;
        for (const auto& [name, value] : request.headers) {
            if (name == "Authorization") header = value;
        }
        EXPECT_EQ(header, c.header);
        EXPECT_EQ(request.headers.size(), c.header ? 1u : 0u);
        EXPECT_EQ(request.idleTimeout, std::chrono::seconds(1800));
    }
}

TEST_F(HubRequests, EveryHubRequestCarriesTheTokenAndNoTextShowsIt) {
    environment.set("HF_TOKEN", "hf_secret_value");
    hub.addFile(kokoro, "G2PEncoder.mlmodelc/coremldata.bin", "x");
    hub.addFile(kokoro, "G2PDecoder.mlmodelc/coremldata.bin", "y");
    hub.addFault(LoopbackHub::filePath(kokoro, "G2PDecoder.mlmodelc/coremldata.bin"), HubFault::reply(500));

    auto error = thrownError<HubError>([&] { DownloadUtils::downloadRepo(Repo::kokoro, cache.path(), std::nullopt, recorder()); });
    ASSERT_GE(hub.requests().size(), 3u);
    for (const auto& request : hub.requests()) EXPECT_EQ(request.header("Authorization"), "Bearer hf_secret_value") << request.path;
    EXPECT_EQ(error.description().find("hf_secret_value"), std::string::npos);
    EXPECT_FALSE(log.contains("hf_secret_value"));
}

TEST_F(HubRequests, HtmlTestLooksAtTheTrimmedBodyWhateverItsCase) {
    struct Case {
        std::string body;
        std::optional<std::string> snippet;
    };
    const std::string longPage = "<html>" + std::string(200, 'x');
    const std::vector<Case> cases = {
        {" \n\t <html><body>busy</body></html>\n", "<html><body>busy</body></html>"},
        {R"([{"path":"a","note":"<!DOCTYPE HTML>"}])", R"([{"path":"a","note":"<!DOCTYPE HTML>"}])"},
        {longPage, longPage.substr(0, 100)},
        {"\u00A0\u3000<p>\u00E9t\u00E9</p>", "<p>\u00E9t\u00E9</p>"},
        {R"([{"path":"a","type":"file"}])", std::nullopt},
        {"<\xFF\xFE not text", std::nullopt},
    };
    for (const auto& c : cases) {
        if (!c.snippet) {
            EXPECT_NO_THROW(DownloadUtils::validateJSONResponse(c.body, "folder")) << c.body;
            continue;
        }
        auto error = thrownError<HubError>([&] { DownloadUtils::validateJSONResponse(c.body, "folder"); });
        EXPECT_EQ(error.kind(), HubError::Kind::htmlErrorResponse);
        EXPECT_EQ(error.snippet(), *c.snippet);
        EXPECT_EQ(error.description(), "HuggingFace returned HTML instead of JSON for folder (rate limit or server issue): " + *c.snippet);
    }
}

TEST_F(HubRequests, FetchRetriesWithDoublingWaitsAndThrowsTheLastError) {
    const std::string path = LoopbackHub::filePath(kokoro, "voice.bin");
    hub.addFault(path, HubFault::reply(503, "busy"));
    std::vector<std::chrono::nanoseconds> waits;
    auto recordWait = [&](std::chrono::nanoseconds wait, std::stop_token) { waits.push_back(wait); };

    auto error = thrownError<HubError>([&] { DownloadUtils::fetchHuggingFaceFile(url(hub.fileURL(kokoro, "voice.bin")), "voice", 3, 1.0, {}, recordWait); });
    EXPECT_EQ(error.kind(), HubError::Kind::rateLimited);
    EXPECT_EQ(error.statusCode(), 503);
    EXPECT_EQ(error.description(), "Hugging Face rate limit encountered: HTTP 503");
    EXPECT_EQ(waits, (std::vector<std::chrono::nanoseconds>{std::chrono::seconds(1), std::chrono::seconds(2)}));
    EXPECT_EQ(hub.requestsTo(path).size(), 3u);
    auto lines = log.stderrLines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[0].find("[WARN] [Korvane.DownloadUtils] Download attempt 1 for voice failed: Hugging Face rate limit encountered: "
                            "HTTP 503. Retrying in 1.0s.\n"),
              std::string::npos);
    EXPECT_NE(lines[1].find("Download attempt 2 for voice failed: Hugging Face rate limit encountered: HTTP 503. Retrying in 2.0s."),
              std::string::npos);

    // One attempt: no wait, no warning; a status like 404 is an invalid response.
    hub.clearFaults();
    waits.clear();
    log.clear();
    auto missing = thrownError<HubError>([&] { DownloadUtils::fetchHuggingFaceFile(url(hub.fileURL(kokoro, "none")), "none", 1, 1.0, {}, recordWait); });
    EXPECT_EQ(missing.kind(), HubError::Kind::invalidResponse);
    EXPECT_TRUE(waits.empty());
    EXPECT_TRUE(log.stderrLines().empty());

    // A later success returns the body.
    hub.addFile(kokoro, "voice.bin", "voice bytes");
    hub.addFault(path, HubFault::reply(429).withHeader("Retry-After", "1").times(1));
    EXPECT_EQ(DownloadUtils::fetchHuggingFaceFile(url(hub.fileURL(kokoro, "voice.bin")), "voice", 2, 0.25, {}, recordWait), "voice bytes");
    EXPECT_EQ(waits, std::vector<std::chrono::nanoseconds>{std::chrono::milliseconds(250)});
}

TEST_F(HubRequests, CancellationWhileWaitingEndsWithTheCancellation) {
    hub.addFault(LoopbackHub::filePath(kokoro, "voice.bin"), HubFault::reply(503));
    std::stop_source source;
    auto cancelledWait = [&](std::chrono::nanoseconds wait, std::stop_token stop) {
        source.request_stop();
        platform::concurrency::sleepFor(wait, stop);
    };
    EXPECT_THROW(DownloadUtils::fetchHuggingFaceFile(url(hub.fileURL(kokoro, "voice.bin")), "voice", 5, 3600, source.get_token(), cancelledWait),
                 platform::concurrency::CancellationError);
    EXPECT_EQ(hub.requests().size(), 1u);
}

TEST_F(HubRequests, FetchWithAuthAndByteDownloadsReturnAnyStatus) {
    hub.addFault("/x", HubFault::reply(500, "failure page"));
    auto fetched = DownloadUtils::fetchWithAuth(url(hub.baseURL() + "/x"));
    EXPECT_EQ(fetched.response.statusCode, 500);
    EXPECT_EQ(fetched.body, "failure page");

    std::vector<std::int64_t> written;
    auto downloaded = DownloadUtils::downloadWithProgress(DownloadUtils::authorizedRequest(url(hub.baseURL() + "/x")), cache / "x",
                                                          [&](std::int64_t bytes, std::int64_t) { written.push_back(bytes); });
    EXPECT_EQ(downloaded.response.statusCode, 500);
    EXPECT_EQ(written.back(), 12);
    EXPECT_EQ(testsupport::readText(downloaded.file.path()), "failure page");

    auto local = cache.write("local.bin", "bytes");
    EXPECT_THROW(DownloadUtils::downloadWithProgress(DownloadUtils::authorizedRequest(url("file://" + local.string())), cache / "y", {}),
                 HubError);
}

TEST_F(HubRequests, SessionProxiesComeFromTheLowerCaseVariables) {
    environment.set("https_proxy", "http://proxy.example:8443").set("http_proxy", "http://127.0.0.2:3128").set("HTTPS_PROXY", "http://other:1");
    auto configuration = DownloadUtils::sessionConfiguration();
    EXPECT_EQ(configuration.proxies.https, (platform::net::HttpProxy{"proxy.example", 8443}));
    EXPECT_EQ(configuration.proxies.http, (platform::net::HttpProxy{"127.0.0.2", 3128}));

    environment.set("https_proxy", "no-port.example").unset("HTTPS_PROXY");
    configuration = DownloadUtils::sessionConfiguration();
    EXPECT_FALSE(configuration.proxies.https);
    EXPECT_EQ(configuration.proxies.http, (platform::net::HttpProxy{"127.0.0.2", 3128}));

    environment.unset("https_proxy").unset("http_proxy");
    EXPECT_EQ(DownloadUtils::sessionConfiguration().proxies, platform::net::ProxySettings{});
}
