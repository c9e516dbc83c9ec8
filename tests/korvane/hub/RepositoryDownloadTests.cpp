#include <filesystem>

#include "HubFixture.h"
#include "platform/net/NetworkError.h"

using namespace hubtests;
using korvane::DownloadUtils;
using korvane::Repo;
using testsupport::HubFault;
using testsupport::LoopbackHub;
namespace fs = std::filesystem;

namespace {

// Repository without a variant folder: required {G2PEncoder.mlmodelc, G2PDecoder.mlmodelc, g2p_vocab.json}.
const std::string kokoro = "Tessaly/kokoro-82m-coreml";
// Variant folder "160ms"; required {streaming_encoder.mlmodelc, decoder.mlmodelc, joint_decision.mlmodelc, vocab.json}.
const std::string eou = "Tessaly/parakeet-realtime-eou-120m-coreml";

std::vector<std::string> resolvedFiles(const std::vector<testsupport::HubRequest>& requests, const std::string& repo) {
    std::vector<std::string> files;
    std::string prefix = LoopbackHub::filePath(repo, "");
    for (const auto& request : requests) {
        if (request.path.rfind(prefix, 0) == 0) files.push_back(request.path.substr(prefix.size()));
    }
    return files;
}

}  // namespace

class RepositoryDownload : public HubTest {
protected:
    void addKokoro() {
        addBundle(kokoro, "G2PEncoder.mlmodelc");
        addBundle(kokoro, "G2PDecoder.mlmodelc");
        hub.addFile(kokoro, "g2p_vocab.json", R"({"a":1})");
        hub.addFile(kokoro, "config.json", "{}");
        hub.addFile(kokoro, "notes.txt", "n");
        hub.addFile(kokoro, "README.md", "readme");
        hub.addFile(kokoro, "extra.model", "model");
        hub.addFile(kokoro, "other/y.json", "{}");
        addBundle(kokoro, "ANE/KokoroAlbert.mlmodelc");
    }
};

TEST_F(RepositoryDownload, MirrorsTheRequiredFilesAndReportsByteAndFileProgress) {
    addKokoro();
    DownloadUtils::downloadRepo(Repo::kokoro, cache.path(), std::nullopt, recorder());

    EXPECT_EQ(filesBelow(cache / "kokoro"),
              (std::vector<std::string>{"G2PDecoder.mlmodelc/coremldata.bin", "G2PDecoder.mlmodelc/weights/weight.bin",
                                        "G2PEncoder.mlmodelc/coremldata.bin", "G2PEncoder.mlmodelc/weights/weight.bin", "config.json",
                                        "g2p_vocab.json", "notes.txt"}));
    EXPECT_EQ(testsupport::readText(cache / "kokoro/g2p_vocab.json"), R"({"a":1})");
    // Folders that lead to no required bundle are never listed; the top listing has no trailing "/".
    auto paths = requestPaths();
    EXPECT_EQ(paths.front(), LoopbackHub::listingPath(kokoro));
    EXPECT_EQ(std::count(paths.begin(), paths.end(), LoopbackHub::listingPath(kokoro, "other")), 0);
    EXPECT_EQ(std::count(paths.begin(), paths.end(), LoopbackHub::listingPath(kokoro, "ANE")), 0);

    // Sizes: 6 + 300 per bundle, then 2, 7 and 1 bytes.
    const std::vector<double> doneAfter = {6, 306, 312, 612, 614, 621, 622};
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.front(), (Progress{0.0, Phase::listing()}));
    EXPECT_EQ(progress.back(), (Progress{0.5, Phase::downloading(7, 7)}));
    bool sawBytes = false;
    for (std::size_t i = 1; i < progress.size(); ++i) {
        const auto& p = progress[i];
        ASSERT_EQ(p.phase.kind(), Phase::Kind::downloading);
        EXPECT_EQ(p.phase.totalFiles(), 7);
        EXPECT_LE(p.fractionCompleted, 0.5);
        EXPECT_GE(p.fractionCompleted, progress[i - 1].fractionCompleted);
        EXPECT_GE(p.phase.completedFiles(), progress[i - 1].phase.completedFiles());
        if (i + 1 < progress.size() && progress[i + 1].phase.completedFiles() == p.phase.completedFiles()) sawBytes = true;
    }
    EXPECT_TRUE(sawBytes);
    for (int k = 1; k <= 7; ++k) {
        Progress afterFile{doneAfter[static_cast<std::size_t>(k - 1)] * 0.5 / 622, Phase::downloading(k, 7)};
        EXPECT_NE(std::find(progress.begin(), progress.end(), afterFile), progress.end()) << k;
    }
    for (const char* line : {"Downloading kokoro from HuggingFace...", "Found 7 files to download", "Downloaded 7/7 files",
                             "Downloaded all required models for kokoro"}) {
        EXPECT_TRUE(logged(line)) << line;
    }

    // Once complete, a repeat only lists.
    hub.clearRequests();
    DownloadUtils::downloadRepo(Repo::kokoro, cache.path());
    EXPECT_TRUE(resolvedFiles(hub.requests(), kokoro).empty());
    EXPECT_FALSE(hub.requests().empty());
}

TEST_F(RepositoryDownload, VariantFolderIsListedFromItsSubPathAndStrippedLocally) {
    for (const char* bundle : {"streaming_encoder.mlmodelc", "decoder.mlmodelc", "joint_decision.mlmodelc"}) {
        addBundle(eou, std::string("160ms/") + bundle);
    }
    hub.addFile(eou, "160ms/vocab.json", "{}");
    hub.addFile(eou, "160ms/tokenizer.model", "m");
    hub.addFile(eou, "160ms/extras/data.bin", "b");
    hub.addFile(eou, "160ms/extras/readme.md", "r");
    hub.addFile(eou, "160ms/extras/more.model", "m");
    addBundle(eou, "320ms/decoder.mlmodelc");
    hub.addFile(eou, "README.json", "{}");

    DownloadUtils::downloadRepo(Repo::parakeetEou160, cache.path());

    EXPECT_EQ(filesBelow(cache / "parakeet-eou-streaming/160ms"),
              (std::vector<std::string>{"decoder.mlmodelc/coremldata.bin", "decoder.mlmodelc/weights/weight.bin", "extras/data.bin",
                                        "extras/more.model", "joint_decision.mlmodelc/coremldata.bin",
                                        "joint_decision.mlmodelc/weights/weight.bin", "streaming_encoder.mlmodelc/coremldata.bin",
                                        "streaming_encoder.mlmodelc/weights/weight.bin", "tokenizer.model", "vocab.json"}));
    EXPECT_EQ(requestPaths().front(), LoopbackHub::listingPath(eou, "160ms"));
    auto files = resolvedFiles(hub.requests(), eou);
    EXPECT_NE(std::find(files.begin(), files.end(), "160ms/vocab.json"), files.end());
    EXPECT_EQ(std::count_if(files.begin(), files.end(), [](const std::string& f) { return f.rfind("320ms", 0) == 0; }), 0);
}

TEST_F(RepositoryDownload, ListedSizesDecideRequestsAndBoundTheProgress) {
    addBundle(kokoro, "G2PEncoder.mlmodelc");
    addBundle(kokoro, "G2PDecoder.mlmodelc");
    hub.addFile(kokoro, "g2p_vocab.json", "{}");
    hub.setListedSize(kokoro, "G2PEncoder.mlmodelc/coremldata.bin", 0);                 // made empty, never fetched
    hub.setListedSize(kokoro, "G2PDecoder.mlmodelc/weights/weight.bin", std::nullopt);  // fetched, counts nothing
    // Present at the listed size, or of no listed size: kept as it is. Of another size: fetched again.
    cache.write("kokoro/G2PDecoder.mlmodelc/coremldata.bin", "stale!");
    cache.write("kokoro/G2PDecoder.mlmodelc/weights/weight.bin", "old");
    cache.write("kokoro/g2p_vocab.json", "{ }");

    DownloadUtils::downloadRepo(Repo::kokoro, cache.path(), std::nullopt, recorder());

    EXPECT_EQ(resolvedFiles(hub.requests(), kokoro),
              (std::vector<std::string>{"G2PEncoder.mlmodelc/weights/weight.bin", "g2p_vocab.json"}));
    EXPECT_EQ(testsupport::readText(cache / "kokoro/G2PDecoder.mlmodelc/coremldata.bin"), "stale!");
    EXPECT_EQ(testsupport::readText(cache / "kokoro/G2PDecoder.mlmodelc/weights/weight.bin"), "old");
    EXPECT_EQ(testsupport::readText(cache / "kokoro/g2p_vocab.json"), "{}");
    EXPECT_TRUE(fs::exists(cache / "kokoro/G2PEncoder.mlmodelc/coremldata.bin"));
    EXPECT_EQ(fs::file_size(cache / "kokoro/G2PEncoder.mlmodelc/coremldata.bin"), 0u);
    EXPECT_EQ(fs::file_size(cache / "kokoro/G2PEncoder.mlmodelc/weights/weight.bin"), 300u);
    for (const auto& p : progress) EXPECT_LE(p.fractionCompleted, 0.5);
}

TEST_F(RepositoryDownload, AFileOfAnotherSizeThanListedFailsAndLeavesNothing) {
    const std::string weights = "G2PEncoder.mlmodelc/weights/weight.bin";
    struct Case {
        std::string served;
        std::int64_t listed;
        std::string description;
        bool bytesArrive = true;
    };
    const std::int64_t huge = std::numeric_limits<std::int64_t>::max();
    const std::vector<Case> cases = {
        {"short", 300, "Received 5 bytes where the listing gives 300."},
        // Refused from its Content-Length, before any of the body.
        {std::string(300, 'w'), 10, "Received more than 10 bytes where the listing gives 10.", false},
        // Listed sizes that no sum of integers holds still give a sane progress.
        {std::string(300, 'w'), huge, "Received 300 bytes where the listing gives 9223372036854775807."},
    };
    for (const auto& c : cases) {
        hub.addFile(kokoro, weights, c.served);
        hub.setListedSize(kokoro, weights, c.listed);
        hub.addFile(kokoro, "g2p_vocab.json", "{}");
        hub.setListedSize(kokoro, "g2p_vocab.json", c.listed == huge ? std::optional(huge) : std::nullopt);
        testsupport::TemporaryDirectory folder;
        progress.clear();

        auto error = thrownError<HubError>([&] { DownloadUtils::downloadRepo(Repo::kokoro, folder.path(), std::nullopt, recorder()); });
        EXPECT_EQ(error.kind(), HubError::Kind::downloadFailed);
        EXPECT_EQ(error.description(), "Failed to download " + weights + ": " + c.description);
        EXPECT_EQ(filesBelow(folder.path()), std::vector<std::string>{}) << c.description;
        EXPECT_EQ(progress.size() > 1, c.bytesArrive);
        for (const auto& p : progress) EXPECT_TRUE(p.fractionCompleted >= 0 && p.fractionCompleted <= 0.5) << p.fractionCompleted;
    }
}

TEST_F(RepositoryDownload, WithoutSizesProgressCountsFiles) {
    hub.addFile(kokoro, "G2PEncoder.mlmodelc/coremldata.bin", "x");
    hub.addFile(kokoro, "G2PDecoder.mlmodelc/coremldata.bin", "y");
    hub.addFile(kokoro, "g2p_vocab.json", "{}");
    for (const char* path : {"G2PEncoder.mlmodelc/coremldata.bin", "G2PDecoder.mlmodelc/coremldata.bin", "g2p_vocab.json"}) {
        hub.setListedSize(kokoro, path, std::nullopt);
    }
    DownloadUtils::downloadRepo(Repo::kokoro, cache.path(), std::nullopt, recorder());
    EXPECT_EQ(progress, (std::vector<Progress>{{0.0, Phase::listing()},
                                               {0.5 / 3, Phase::downloading(1, 3)},
                                               {1.0 / 3, Phase::downloading(2, 3)},
                                               {0.5, Phase::downloading(3, 3)}}));
}

TEST_F(RepositoryDownload, ListingAnswersThatAreNoListingFail) {
    struct Case {
        HubFault fault;
        HubError::Kind kind;
        std::string description;
    };
    const std::string page = "\n  <!DOCTYPE html><html><body>Too many requests</body></html>";
    std::vector<Case> cases = {
        {HubFault::reply(429, "[]").withHeader("Retry-After", "30"), HubError::Kind::rateLimited,
         "Hugging Face rate limit encountered: Rate limited while listing files"},
        {HubFault::reply(503, "[]"), HubError::Kind::rateLimited, "Hugging Face rate limit encountered: Rate limited while listing files"},
        {HubFault::reply(404, page), HubError::Kind::htmlErrorResponse,
         "HuggingFace returned HTML instead of JSON for  (rate limit or server issue): "
         "<!DOCTYPE html><html><body>Too many requests</body></html>"},
        {HubFault::reply(404, R"({"error":"Repository not found"})"), HubError::Kind::invalidResponse,
         "Received an invalid response from Hugging Face."},
        {HubFault::reply(200, R"([{"path":"a","type":"file"}, 3])"), HubError::Kind::invalidResponse,
         "Received an invalid response from Hugging Face."},
    };
    for (const auto& c : cases) {
        hub.clearFaults();
        hub.addFault(LoopbackHub::listingPath(kokoro), c.fault);
        auto error = thrownError<HubError>([&] { DownloadUtils::downloadRepo(Repo::kokoro, cache.path()); });
        EXPECT_EQ(error.kind(), c.kind) << c.description;
        EXPECT_EQ(error.description(), c.description);
        if (c.kind == HubError::Kind::rateLimited) {
            EXPECT_EQ(error.statusCode(), c.fault.status);
        }
    }

    hub.clearFaults();
    hub.addFault(LoopbackHub::listingPath(kokoro), HubFault::reply(200, "not json"));
    auto parseError = thrownError<platform::SystemError>([&] { DownloadUtils::downloadRepo(Repo::kokoro, cache.path()); });
    EXPECT_EQ(parseError.code(), 3840);

    hub.clearFaults();
    hub.addFault(LoopbackHub::listingPath(kokoro), HubFault::reply(200, "[" + std::string(DownloadUtils::maximumListingBytes, ' ') + "]"));
    auto tooLong = thrownError<platform::net::NetworkError>([&] { DownloadUtils::downloadRepo(Repo::kokoro, cache.path()); });
    EXPECT_EQ(tooLong.kind(), platform::net::NetworkError::Kind::dataLengthExceedsMaximum);
}

TEST_F(RepositoryDownload, FileFailuresKeepEarlierFilesAndLeaveNoPartialFile) {
    addBundle(kokoro, "G2PDecoder.mlmodelc");
    addBundle(kokoro, "G2PEncoder.mlmodelc");
    hub.addFile(kokoro, "g2p_vocab.json", std::string(5000, 'v'));
    const std::string vocab = LoopbackHub::filePath(kokoro, "g2p_vocab.json");

    hub.addFault(vocab, HubFault::reply(503).times(1));
    auto limited = thrownError<HubError>([&] { DownloadUtils::downloadRepo(Repo::kokoro, cache.path()); });
    EXPECT_EQ(limited.description(), "Hugging Face rate limit encountered: Rate limited while downloading g2p_vocab.json");
    EXPECT_EQ(limited.statusCode(), 503);
    EXPECT_EQ(filesBelow(cache / "kokoro").size(), 4u);

    hub.addFault(vocab, HubFault::reply(404, "Entry not found").times(1));
    auto failed = thrownError<HubError>([&] { DownloadUtils::downloadRepo(Repo::kokoro, cache.path()); });
    EXPECT_EQ(failed.kind(), HubError::Kind::downloadFailed);
    EXPECT_EQ(failed.description(), "Failed to download g2p_vocab.json: The operation couldn\u2019t be completed. (HTTP error 404.)");
    auto underlying = thrownError<platform::SystemError>([&] { std::rethrow_exception(failed.underlying()); });
    EXPECT_EQ(underlying.domain(), "HTTP");
    EXPECT_EQ(underlying.code(), 404);

    hub.addFault(vocab, HubFault::truncated(100).times(1));
    EXPECT_THROW(DownloadUtils::downloadRepo(Repo::kokoro, cache.path()), platform::net::NetworkError);
    EXPECT_EQ(filesBelow(cache / "kokoro").size(), 4u);  // no temporary file, nothing under the final name

    // The next call resumes with the file that failed.
    hub.clearRequests();
    DownloadUtils::downloadRepo(Repo::kokoro, cache.path());
    EXPECT_EQ(resolvedFiles(hub.requests(), kokoro), std::vector<std::string>{"g2p_vocab.json"});
    EXPECT_EQ(fs::file_size(cache / "kokoro/g2p_vocab.json"), 5000u);
}

TEST_F(RepositoryDownload, RequiredFileMissingFromTheHubIsReported) {
    addBundle(kokoro, "G2PDecoder.mlmodelc");
    addBundle(kokoro, "G2PEncoder.mlmodelc");
    auto error = thrownError<HubError>([&] { DownloadUtils::downloadRepo(Repo::kokoro, cache.path()); });
    EXPECT_EQ(error.kind(), HubError::Kind::modelNotFound);
    EXPECT_EQ(error.description(), "Model file not found: g2p_vocab.json");
}

TEST_F(RepositoryDownload, ListedPathsThatLeaveTheRepositoryAreRejected) {
    testsupport::TemporaryDirectory outside;
    const std::vector<std::string> hostile = {
        R"({"type":"file","path":"../evil.json","size":3})",
        R"({"type":"file","path":"/tmp/evil.json","size":3})",
        R"({"type":"file","path":"G2PEncoder.mlmodelc\\..\\..\\evil.json","size":3})",
        R"({"type":"file","path":"evil\u0000.json","size":3})",
        R"({"type":"directory","path":".."})",
        R"({"type":"file","path":"G2PEncoder.mlmodelc/../../evil.json","size":3})",
        R"({"type":"file","path":"","size":3})",
    };
    for (const auto& entry : hostile) {
        LoopbackHub evil;
        korvane::ModelRegistry::setBaseURL(evil.baseURL());
        evil.addFile(kokoro, "g2p_vocab.json", "{}");
        evil.addListingEntry(kokoro, "", entry);
        auto error = thrownError<HubError>([&] { DownloadUtils::downloadRepo(Repo::kokoro, cache.path()); });
        EXPECT_EQ(error.kind(), HubError::Kind::downloadFailed) << entry;
        EXPECT_EQ(error.description().find('\0'), std::string::npos);
    }

    // A folder of the cache that is a link to elsewhere is not followed.
    korvane::ModelRegistry::setBaseURL(hub.baseURL());
    addBundle(kokoro, "G2PEncoder.mlmodelc");
    fs::create_directories(cache / "kokoro");
    fs::create_directory_symlink(outside.path(), cache / "kokoro/G2PEncoder.mlmodelc");
    auto error = thrownError<HubError>([&] { DownloadUtils::downloadRepo(Repo::kokoro, cache.path()); });
    EXPECT_EQ(error.kind(), HubError::Kind::downloadFailed);
    EXPECT_TRUE(filesBelow(outside.path()).empty());
    EXPECT_FALSE(fs::exists(cache / "evil.json"));
}

TEST_F(RepositoryDownload, PlainFilesInTheWayAreReplacedOnlyInsideTheCache) {
    addBundle(kokoro, "G2PEncoder.mlmodelc");
    addBundle(kokoro, "G2PDecoder.mlmodelc");
    hub.addFile(kokoro, "g2p_vocab.json", "{}");
    cache.write("kokoro/G2PEncoder.mlmodelc/weights", "a file where a folder belongs");

    DownloadUtils::downloadRepo(Repo::kokoro, cache.path());
    EXPECT_TRUE(fs::is_directory(cache / "kokoro/G2PEncoder.mlmodelc/weights"));
    EXPECT_EQ(fs::file_size(cache / "kokoro/G2PEncoder.mlmodelc/weights/weight.bin"), 300u);
    auto lines = log.stderrLines();
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [&](const std::string& line) {
                                return line.find("Removing file blocking directory creation: " +
                                                 (cache / "kokoro/G2PEncoder.mlmodelc/weights").string()) != std::string::npos;
                            }),
              1);

    testsupport::TemporaryDirectory outside;
    auto blocking = outside.write("user-file", "keep me");
    EXPECT_THROW(DownloadUtils::createDirectoryRobustly(blocking / "sub", cache.path()), platform::SystemError);
    EXPECT_EQ(testsupport::readText(blocking), "keep me");
}

TEST_F(RepositoryDownload, SubdirectoryMirrorsItsTreeWithSkipsAndFileProgress) {
    hub.addFile(kokoro, "voices/a.bin", "a");
    hub.addFile(kokoro, "voices/en/b.bin", "bb");
    hub.addFile(kokoro, "voices/skip/c.bin", "c");
    hub.addFile(kokoro, "voices/empty.bin", "not fetched");
    hub.setListedSize(kokoro, "voices/empty.bin", 0);
    hub.addDirectory(kokoro, "nothing");

    DownloadUtils::downloadSubdirectory(Repo::kokoro, "voices", cache.path(), recorder(),
                                        [](const std::string& path) { return path == "voices/skip"; });

    EXPECT_EQ(filesBelow(cache / "voices"), (std::vector<std::string>{"a.bin", "empty.bin", "en/b.bin"}));
    auto paths = requestPaths();
    EXPECT_EQ(std::count(paths.begin(), paths.end(), LoopbackHub::listingPath(kokoro, "voices/skip")), 0);
    EXPECT_EQ(resolvedFiles(hub.requests(), kokoro), (std::vector<std::string>{"voices/a.bin", "voices/en/b.bin"}));
    EXPECT_EQ(progress, (std::vector<Progress>{{0.0, Phase::listing()},
                                               {0.0, Phase::downloading(0, 3)},
                                               {1.0 / 3, Phase::downloading(1, 3)},
                                               {2.0 / 3, Phase::downloading(2, 3)},
                                               {1.0, Phase::downloading(3, 3)}}));
    for (const char* line : {"Found 3 files in voices", "Downloaded 3/3 voices files", "Downloaded voices from kokoro"}) {
        EXPECT_TRUE(logged(line)) << line;
    }

    progress.clear();
    DownloadUtils::downloadSubdirectory(Repo::kokoro, "nothing", cache.path(), recorder());
    EXPECT_EQ(progress, (std::vector<Progress>{{0.0, Phase::listing()}, {1.0, Phase::downloading(0, 0)}}));
    EXPECT_TRUE(logged("Found 0 files in nothing"));
    EXPECT_TRUE(logged("Downloaded nothing from kokoro"));

    hub.addFault(LoopbackHub::listingPath(kokoro, "voices"), HubFault::reply(429));
    auto error = thrownError<HubError>([&] { DownloadUtils::downloadSubdirectory(Repo::kokoro, "voices", cache.path()); });
    EXPECT_EQ(error.description(), "Hugging Face rate limit encountered: Rate limited while listing files in voices");
}
