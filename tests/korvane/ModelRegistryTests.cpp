#include <gtest/gtest.h>

#include <cstdlib>

#include "korvane/ModelRegistry.h"
#include "support/CapturingLog.h"
#include "support/ScopedEnvironment.h"

using korvane::ModelRegistry;
using Settings = ModelRegistry::ProxySettings;

namespace {

// A clean environment: no address override and no proxy variables.
struct RegistryEnvironment : testsupport::ScopedEnvironment {
    RegistryEnvironment() {
        for (const char* name : {"REGISTRY_URL", "MODEL_REGISTRY_URL", "https_proxy", "http_proxy", "HTTPS_PROXY", "HTTP_PROXY"})
            unset(name);
    }
};

}  // namespace

TEST(ModelRegistry, PublicHubAddressesByDefault) {
    RegistryEnvironment env;
    EXPECT_EQ(ModelRegistry::baseURL(), "https://huggingface.co");
    EXPECT_EQ(ModelRegistry::resolveModel("Tessaly/parakeet-realtime-eou-120m-coreml", "160ms/vocab.json").string(),
              "https://huggingface.co/Tessaly/parakeet-realtime-eou-120m-coreml/resolve/main/160ms/vocab.json");
}

TEST(ModelRegistry, AddressesAreJoinedAsPlainText) {
    RegistryEnvironment env;
    env.set("REGISTRY_URL", "http://127.0.0.1:8123");
    const std::string repo = "Tessaly/kokoro-82m-coreml";
    EXPECT_EQ(ModelRegistry::apiModels(repo, "tree/main/ANE").string(),
              "http://127.0.0.1:8123/api/models/Tessaly/kokoro-82m-coreml/tree/main/ANE");
    EXPECT_EQ(ModelRegistry::apiDatasets(repo, "tree/main").string(),
              "http://127.0.0.1:8123/api/datasets/Tessaly/kokoro-82m-coreml/tree/main");
    EXPECT_EQ(ModelRegistry::resolveModel(repo, "a%20b.json").string(),
              "http://127.0.0.1:8123/Tessaly/kokoro-82m-coreml/resolve/main/a%20b.json");
    EXPECT_EQ(ModelRegistry::resolveDatasetBase(repo), "http://127.0.0.1:8123/datasets/Tessaly/kokoro-82m-coreml/resolve/main");
    EXPECT_EQ(ModelRegistry::resolveDataset(repo, "x/y.bin").string(),
              "http://127.0.0.1:8123/datasets/Tessaly/kokoro-82m-coreml/resolve/main/x/y.bin");
    EXPECT_EQ(ModelRegistry::resolveModel(repo, "").string(), "http://127.0.0.1:8123/Tessaly/kokoro-82m-coreml/resolve/main/");

    env.set("REGISTRY_URL", "http://hub.test/");
    EXPECT_EQ(ModelRegistry::resolveModel(repo, "f").string(), "http://hub.test//Tessaly/kokoro-82m-coreml/resolve/main/f");
}

TEST(ModelRegistry, EnvironmentPrecedenceIsReadOnEveryCall) {
    RegistryEnvironment env;
    env.set("MODEL_REGISTRY_URL", "https://second.test");
    EXPECT_EQ(ModelRegistry::baseURL(), "https://second.test");
    env.set("REGISTRY_URL", "https://first.test");
    EXPECT_EQ(ModelRegistry::baseURL(), "https://first.test");
    // Set but empty still counts: texts start with "/".
    env.set("REGISTRY_URL", "");
    EXPECT_EQ(ModelRegistry::baseURL(), "");
    EXPECT_EQ(ModelRegistry::resolveModel("Tessaly/vad", "m.json").string(), "/Tessaly/vad/resolve/main/m.json");
}

TEST(ModelRegistry, AssignedBaseWinsForTheRestOfTheProcess) {
    // The assignment cannot be undone, so it runs in a child process.
    GTEST_FLAG_SET(death_test_style, "threadsafe");  // a freshly started child
    EXPECT_EXIT(
        {
            RegistryEnvironment env;
            env.set("REGISTRY_URL", "https://first.test").set("MODEL_REGISTRY_URL", "https://second.test");
            ModelRegistry::setBaseURL("https://mine.test");
            bool ok = ModelRegistry::baseURL() == "https://mine.test";
            ModelRegistry::setBaseURL("https://other.test");
            ok = ok &&
                 ModelRegistry::apiModels("Tessaly/vad", "tree/main").string() == "https://other.test/api/models/Tessaly/vad/tree/main";
            std::exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(ModelRegistry, UnparsableAddressThrowsInvalidUrlWithTheWholeText) {
    RegistryEnvironment env;
    try {
        ModelRegistry::resolveModel("Tessaly/vad", "my file.json");
        FAIL() << "no error";
    } catch (const ModelRegistry::Error& error) {
        EXPECT_EQ(error.kind(), ModelRegistry::Error::Kind::invalidURL);
        EXPECT_EQ(error.text(), "https://huggingface.co/Tessaly/vad/resolve/main/my file.json");
        EXPECT_EQ(error.description(), "Invalid URL construction: https://huggingface.co/Tessaly/vad/resolve/main/my file.json");
    }
    // Credentials in a configured base stay out of the text shown.
    env.set("REGISTRY_URL", "https://user:secret@hub.test");
    try {
        ModelRegistry::apiModels("Tessaly/vad", "tree/main/a b");
        FAIL() << "no error";
    } catch (const ModelRegistry::Error& error) {
        EXPECT_EQ(error.text(), "https://user:secret@hub.test/api/models/Tessaly/vad/tree/main/a b");
        EXPECT_EQ(error.description(), "Invalid URL construction: https://***@hub.test/api/models/Tessaly/vad/tree/main/a b");
    }
}

TEST(ModelRegistry, ProxySettingsFromTheEnvironment) {
    using Keys = ModelRegistry::ProxyKeys;
    const Settings httpsEntries = {{std::string(Keys::httpsEnable), true},
                                   {std::string(Keys::httpsProxy), std::string("secure.proxy")},
                                   {std::string(Keys::httpsPort), 3129}};
    const Settings httpEntries = {{std::string(Keys::httpEnable), true},
                                  {std::string(Keys::httpProxy), std::string("plain.proxy")},
                                  {std::string(Keys::httpPort), 8080}};
    Settings both = httpsEntries;
    both.insert(httpEntries.begin(), httpEntries.end());

    struct Case {
        const char* name;
        const char* https;  // nullptr: unset
        const char* http;
        std::optional<Settings> expected;
        std::vector<std::string> lines;  // the log messages, in order
    };
    const Case cases[] = {
        {"both valid",
         "http://secure.proxy:3129",
         "http://plain.proxy:8080",
         both,
         {"Configured HTTPS proxy: secure.proxy:3129", "Configured HTTP proxy: plain.proxy:8080"}},
        {"only http valid",
         "http://secure.proxy",
         "http://plain.proxy:8080",
         httpEntries,
         {"Invalid HTTPS proxy URL: http://secure.proxy", "Configured HTTP proxy: plain.proxy:8080"}},
        {"only https set",
         "socks5://secure.proxy:3129",
         nullptr,
         Settings{{std::string(Keys::httpsEnable), true},
                  {std::string(Keys::httpsProxy), std::string("secure.proxy")},
                  {std::string(Keys::httpsPort), 3129}},
         {"Configured HTTPS proxy: secure.proxy:3129"}},
        {"bare host and port", nullptr, "plain.proxy:8080", std::nullopt, {"Invalid HTTP proxy URL: plain.proxy:8080"}},
        {"bare address and port", nullptr, "10.0.0.1:8080", std::nullopt, {"Invalid HTTP proxy URL: 10.0.0.1:8080"}},
        {"port out of range", nullptr, "http://plain.proxy:70000", std::nullopt, {"Invalid HTTP proxy URL: http://plain.proxy:70000"}},
        {"empty value", nullptr, "", std::nullopt, {"Invalid HTTP proxy URL: "}},
        {"credentials are dropped",
         nullptr,
         "http://user:secret@plain.proxy:8080",
         httpEntries,
         {"Configured HTTP proxy: plain.proxy:8080"}},
        {"credentials are masked",
         "http://user:secret@secure.proxy",
         nullptr,
         std::nullopt,
         {"Invalid HTTPS proxy URL: http://***@secure.proxy"}},
        {"malformed credentials are masked",
         "http://user:se cret@secure.proxy:1",
         nullptr,
         std::nullopt,
         {"Invalid HTTPS proxy URL: http://***@secure.proxy:1"}},
        {"nothing set", nullptr, nullptr, std::nullopt, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RegistryEnvironment env;
        env.set("HTTPS_PROXY", "http://upper.case:1").set("HTTP_PROXY", "http://upper.case:2");
        if (c.https) env.set("https_proxy", c.https);
        if (c.http) env.set("http_proxy", c.http);
        testsupport::CapturingLog log;
        EXPECT_EQ(ModelRegistry::configureProxySettings(), c.expected);
        EXPECT_EQ(log.messages(), c.lines);
        EXPECT_FALSE(log.contains("secret"));
        for (const auto& line : log.stderrLines())
            EXPECT_NE(line.find("[WARN] [Korvane.ModelRegistry] Invalid "), std::string::npos) << line;
    }
}
