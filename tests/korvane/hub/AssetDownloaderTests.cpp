#include "HubFixture.h"
#include "korvane/AssetDownloader.h"
#include "korvane/CacheFolder.h"
#include "korvane/shared/AppLogger.h"

using namespace hubtests;
using korvane::AssetDownloader;
using testsupport::HubFault;
using testsupport::LoopbackHub;
namespace fs = std::filesystem;

namespace {
const std::string repo = "Tessaly/pocket-tts-coreml";

platform::net::Url url(const std::string& text) { return *platform::net::Url::parse(text); }

constexpr std::int64_t cap = 1 << 20;

AssetDownloader::TransferMode modeOf(AssetDownloader::TransferMode::Kind kind) {
    return kind == AssetDownloader::TransferMode::Kind::data ? AssetDownloader::TransferMode::data(AssetDownloader::defaultDataWriter)
                                                             : AssetDownloader::TransferMode::file(AssetDownloader::defaultFileMover);
}
}  // namespace

class AssetDownloads : public HubTest {
protected:
    platform::net::HttpSession session;
    korvane::AppLogger logger{"PocketTTS"};
    const std::vector<AssetDownloader::TransferMode::Kind> kinds = {AssetDownloader::TransferMode::Kind::data,
                                                                    AssetDownloader::TransferMode::Kind::file};
};

TEST_F(AssetDownloads, ExistingDestinationIsTakenWithoutAnyRequestWhenAllowed) {
    cache.write("voices/empty.bin", "");
    fs::create_directories(cache / "voices/folder.bin");
    for (const char* name : {"empty.bin", "folder.bin"}) {
        AssetDownloader::Descriptor descriptor({.description = "voice",
                                                .remoteURL = url(hub.fileURL(repo, name)),
                                                .destinationURL = cache / "voices" / name,
                                                .skipIfExists = true,
                                                .transferMode = modeOf(kinds[0]),
                                                .cacheRoot = cache.path(),
                                                .maximumBytes = cap});
        EXPECT_EQ(AssetDownloader::ensure(descriptor, session, logger), cache / "voices" / name);
    }
    EXPECT_TRUE(hub.requests().empty());
    EXPECT_TRUE(log.entries().empty());
}

TEST_F(AssetDownloads, FetchesIntoNewFoldersAndReplacesWhatWasThere) {
    hub.addFile(repo, "voices/alba.bin", "new voice");
    hub.addFile(repo, "empty.json", "");
    for (auto kind : kinds) {
        auto destination = cache / (kind == kinds[0] ? "data" : "file") / "deep/er/alba.bin";
        AssetDownloader::Descriptor descriptor({.description = "alba voice",
                                                .remoteURL = url(hub.fileURL(repo, "voices/alba.bin")),
                                                .destinationURL = destination,
                                                .skipIfExists = false,
                                                .transferMode = modeOf(kind),
                                                .cacheRoot = cache.path(),
                                                .maximumBytes = cap});
        EXPECT_EQ(AssetDownloader::ensure(descriptor, session, logger), destination);
        EXPECT_EQ(testsupport::readText(destination), "new voice");

        // Not skipped: fetched again; the writer replaces a file, the mover removes even a folder first.
        fs::remove(destination);
        if (kind == kinds[0]) cache.write(destination.lexically_relative(cache.path()), "old voice");
        else fs::create_directories(destination / "inside");
        AssetDownloader::ensure(descriptor, session, logger);
        EXPECT_EQ(testsupport::readText(destination), "new voice");
        EXPECT_EQ(std::distance(fs::directory_iterator(destination.parent_path()), fs::directory_iterator()), 1);

        auto empty = destination.parent_path() / "empty.json";
        AssetDownloader::ensure(AssetDownloader::Descriptor({.description = "empty",
                                                             .remoteURL = url(hub.fileURL(repo, "empty.json")),
                                                             .destinationURL = empty,
                                                             .skipIfExists = true,
                                                             .transferMode = modeOf(kind),
                                                             .cacheRoot = cache.path(),
                                                             .maximumBytes = cap}),
                                session, logger);
        EXPECT_TRUE(fs::is_regular_file(empty));
        EXPECT_EQ(fs::file_size(empty), 0u);
    }
    EXPECT_TRUE(logged("Downloading alba voice\u2026"));
    EXPECT_TRUE(logged("Cached alba voice at " + (cache / "file/deep/er/alba.bin").string()));
    EXPECT_EQ(log.entries().front().category, "PocketTTS");
    for (const auto& request : hub.requests()) EXPECT_FALSE(request.header("Authorization"));
}

TEST_F(AssetDownloads, BadAnswersAndWriterFailuresStopBeforeCaching) {
    hub.addFault(LoopbackHub::filePath(repo, "gone.bin"), HubFault::reply(404, "<html>missing</html>"));
    for (auto kind : kinds) {
        AssetDownloader::Descriptor descriptor({.description = "lexicon",
                                                .remoteURL = url(hub.fileURL(repo, "gone.bin")),
                                                .destinationURL = cache / "gone.bin",
                                                .skipIfExists = false,
                                                .transferMode = modeOf(kind),
                                                .cacheRoot = cache.path(),
                                                .maximumBytes = cap});
        auto error = thrownError<AssetDownloader::Error>([&] { AssetDownloader::ensure(descriptor, session, logger); });
        EXPECT_EQ(error.description(), "Unexpected response (status 404) while downloading lexicon");
        EXPECT_EQ(error.statusCode(), 404);
        EXPECT_TRUE(fs::is_empty(cache.path()));
    }

    auto local = cache.write("source/local.bin", "local");
    AssetDownloader::Descriptor notHttp({.description = "local copy",
                                         .remoteURL = url("file://" + local.string()),
                                         .destinationURL = cache / "copy.bin",
                                         .skipIfExists = false,
                                         .transferMode = modeOf(kinds[0]),
                                         .cacheRoot = cache.path(),
                                         .maximumBytes = cap});
    EXPECT_EQ(thrownError<AssetDownloader::Error>([&] { AssetDownloader::ensure(notHttp, session, logger); }).statusCode(), -1);

    hub.addFile(repo, "ok.bin", "ok");
    auto failingWriter = AssetDownloader::TransferMode::data([](const std::string&, const fs::path&) {
        throw platform::SystemError(platform::SystemError::posixDomain, 28, "disk full");
    });
    AssetDownloader::Descriptor failing({.description = "tokenizer",
                                         .remoteURL = url(hub.fileURL(repo, "ok.bin")),
                                         .destinationURL = cache / "ok.bin",
                                         .skipIfExists = false,
                                         .transferMode = failingWriter,
                                         .cacheRoot = cache.path(),
                                         .maximumBytes = cap});
    EXPECT_EQ(thrownError<platform::SystemError>([&] { AssetDownloader::ensure(failing, session, logger); }).description(), "disk full");
    EXPECT_FALSE(log.contains("Cached tokenizer"));
}

TEST_F(AssetDownloads, FetchDataReturnsOnlySuccessfulBodies) {
    hub.addFile(repo, "config.json", R"({"a":1})");
    hub.addFault(LoopbackHub::filePath(repo, "broken.json"), HubFault::reply(500, "server error page"));
    EXPECT_EQ(AssetDownloader::fetchData(url(hub.fileURL(repo, "config.json")), "config", session, logger,
                                         AssetDownloader::BodySize::atMost(cap)),
              R"({"a":1})");
    EXPECT_TRUE(logged("Fetching config from " + hub.fileURL(repo, "config.json")));
    auto error = thrownError<AssetDownloader::Error>([&] {
        AssetDownloader::fetchData(url(hub.fileURL(repo, "broken.json")), "broken", session, logger,
                                   AssetDownloader::BodySize::atMost(cap));
    });
    EXPECT_EQ(error.statusCode(), 500);
    EXPECT_EQ(error.description(), "Unexpected response (status 500) while downloading broken");
}

TEST_F(AssetDownloads, AResourceOfKnownSizeIsTakenOnlyAtThatSize) {
    using Size = AssetDownloader::BodySize;
    hub.addFile(repo, "pack.bin", "12345");
    const auto pack = url(hub.fileURL(repo, "pack.bin"));
    EXPECT_EQ(AssetDownloader::fetchData(pack, "pack", session, logger, Size::exactly(5)), "12345");

    const struct {
        HubFault fault;
        std::string received;
    } cases[] = {
        {HubFault::generated(3, true), "3"},             // "Content-Length: 3"
        {HubFault::generated(3, false), "3"},            // chunked, short
        {HubFault::generated(9, true), "more than 5"},   // refused from its Content-Length
        {HubFault::generated(9, false), "more than 5"},  // chunked, long
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.received);
        hub.clearFaults();
        hub.addFault(LoopbackHub::filePath(repo, "pack.bin"), c.fault);
        auto error =
            thrownError<AssetDownloader::Error>([&] { AssetDownloader::fetchData(pack, "pack", session, logger, Size::exactly(5)); });
        EXPECT_EQ(error.kind(), AssetDownloader::Error::Kind::wrongSize);
        EXPECT_EQ(error.description(),
                  "Received " + c.received + " bytes of pack where exactly 5 are expected; nothing was kept. Try again later.");
    }

    // An error page longer than the resource still shows its status.
    hub.clearFaults();
    hub.addFault(LoopbackHub::filePath(repo, "pack.bin"), HubFault::reply(404, std::string(1000, 'x')));
    auto missing =
        thrownError<AssetDownloader::Error>([&] { AssetDownloader::fetchData(pack, "pack", session, logger, Size::exactly(5)); });
    EXPECT_EQ(missing.kind(), AssetDownloader::Error::Kind::invalidResponse);
    EXPECT_EQ(missing.statusCode(), 404);
}

TEST_F(AssetDownloads, ACachedResourceOfKnownSizeCountsOnlyAtThatSize) {
    const korvane::CacheFolder folder(cache.path());
    cache.write("right.bin", "12345");
    cache.write("empty.bin", "");
    cache.write("short.bin", "123");
    fs::create_directories(cache / "folder.bin/inside");
    fs::create_symlink(cache / "gone.bin", cache / "dangling.bin");

    EXPECT_TRUE(AssetDownloader::isCached(cache / "right.bin", 5, folder, logger));
    EXPECT_TRUE(AssetDownloader::isCached(cache / "empty.bin", std::nullopt, folder, logger));  // size unknown: there is enough
    EXPECT_TRUE(AssetDownloader::isCached(cache / "folder.bin", std::nullopt, folder, logger));
    EXPECT_FALSE(AssetDownloader::isCached(cache / "missing.bin", 5, folder, logger));
    EXPECT_TRUE(log.entries().empty());
    // Anything else is removed, so that nothing reads it before it is fetched again.
    for (const char* name : {"short.bin", "empty.bin", "folder.bin", "dangling.bin"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(AssetDownloader::isCached(cache / name, 5, folder, logger));
        EXPECT_FALSE(fs::exists(fs::symlink_status(cache / name)));
    }
    EXPECT_TRUE(logged((cache / "short.bin").string() + " holds 3 bytes where exactly 5 are expected; fetching it again"));
    EXPECT_TRUE(logged((cache / "folder.bin").string() + " is no file where exactly 5 are expected; fetching it again"));
}
