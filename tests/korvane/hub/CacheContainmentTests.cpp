// Downloads against a hostile hub with links planted in the cache: nothing outside the cache
// changes, bodies never pass their caps, and temporaries of killed downloads are swept.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <ctime>
#include <functional>
#include <map>

#include "HubFixture.h"
#include "korvane/AssetDownloader.h"
#include "korvane/CacheFolder.h"
#include "korvane/shared/AppLogger.h"
#include "korvane/tts/kokoro/KokoroAneResourceDownloader.h"
#include "korvane/tts/kokoro/KokoroAneVoicePack.h"
#include "korvane/tts/magpie/assets/MagpieResourceDownloader.h"
#include "korvane/tts/pockettts/assets/PocketTtsResourceDownloader.h"
#include "platform/net/NetworkError.h"
#include "platform/sys/FileDescriptor.h"

using namespace hubtests;
using korvane::AssetDownloader;
using korvane::DownloadUtils;
using korvane::Repo;
using testsupport::HubFault;
using testsupport::LoopbackHub;
namespace fs = std::filesystem;

namespace {

const std::string kokoro = "Tessaly/kokoro-82m-coreml";
constexpr std::uint64_t twoGiB = std::uint64_t{2} << 30;
// Far below any body above, far above what socket buffers hold once a client stops reading.
constexpr std::uint64_t boundedBytes = std::uint64_t{48} << 20;

platform::net::Url url(const std::string& text) { return *platform::net::Url::parse(text); }

// Every entry below `folder` (links not followed): its kind and, for files, the contents.
std::map<std::string, std::string> snapshot(const fs::path& folder) {
    std::map<std::string, std::string> entries;
    for (auto it = fs::recursive_directory_iterator(folder); it != fs::recursive_directory_iterator(); ++it) {
        const auto relative = it->path().lexically_relative(folder).string();
        if (it->is_symlink()) entries[relative] = "link to " + fs::read_symlink(it->path()).string();
        else if (it->is_directory()) entries[relative] = "folder";
        else entries[relative] = "file " + testsupport::readText(it->path());
    }
    return entries;
}

// How a link is planted below the folder a downloader writes into, and the path it then writes.
struct Planting {
    std::string name;
    std::string link;     // planted at root/link, leading to the outside folder
    std::string written;  // relative to root
};

const std::vector<Planting> plantings = {
    {"folder link then existing file", "link", "link/victim/x.json"},
    {"folder link then new folder", "link", "link/newfolder/x.json"},
    {"link as the asset folder", "assets", "assets/x.json"},
};

}  // namespace

class CacheContainment : public HubTest {
protected:
    CacheContainment() {
        outside.write("victim", "the user's file");
        fs::create_directories(outside / "kept");
    }

    void plant(const fs::path& root, const std::string& link) {
        fs::create_directories((root / link).parent_path());
        fs::create_directory_symlink(outside.path(), root / link);
    }

    // The hub lists `path` at the top of the Kokoro repository and would serve it.
    void listHostile(const std::string& folder, const std::string& path) {
        hub.addListingEntry(kokoro, folder, R"({"type":"file","path":")" + path + R"(","size":3})");
        hub.addFault(LoopbackHub::filePath(kokoro, path), HubFault::reply(200, "bad"));
    }

    AssetDownloader::Descriptor asset(const fs::path& root, const std::string& written, AssetDownloader::TransferMode mode,
                                      std::int64_t cap = 1 << 20) {
        hub.addFile(kokoro, "asset.json", "bad");
        return AssetDownloader::Descriptor({.description = "asset",
                                            .remoteURL = url(hub.fileURL(kokoro, "asset.json")),
                                            .destinationURL = root / written,
                                            .skipIfExists = false,
                                            .transferMode = std::move(mode),
                                            .cacheRoot = root,
                                            .maximumBytes = cap});
    }

    platform::net::HttpSession session;
    korvane::AppLogger logger{"Test"};
    testsupport::TemporaryDirectory outside;
};

TEST_F(CacheContainment, NoDownloaderFamilyChangesAnythingOutsideThroughALink) {
    const auto data = AssetDownloader::TransferMode::data(AssetDownloader::defaultDataWriter);
    const auto file = AssetDownloader::TransferMode::file(AssetDownloader::defaultFileMover);
    // Each family: the folder it writes into, given the cache, and a download writing `written` there.
    struct Family {
        std::string name;
        std::function<fs::path(const fs::path&)> root;
        std::function<void(const fs::path& root, const std::string& written)> download;
    };
    const std::vector<Family> families = {
        {"downloadRepo", [](const fs::path& c) { return c / "kokoro"; },
         [&](const fs::path&, const std::string& written) {
             listHostile("", written);
             DownloadUtils::downloadRepo(Repo::kokoro, cache.path());
         }},
        {"downloadSubdirectory", [](const fs::path& c) { return c / "repo"; },
         [&](const fs::path& root, const std::string& written) {
             listHostile("voices", "voices/" + written);
             hub.addDirectory(kokoro, "voices");
             DownloadUtils::downloadSubdirectory(Repo::kokoro, "voices", root);
         }},
        {"asset data", [](const fs::path& c) { return c / "kokoro"; },
         [&](const fs::path& root, const std::string& written) { AssetDownloader::ensure(asset(root, written, data), session, logger); }},
        {"asset file", [](const fs::path& c) { return c / "kokoro"; },
         [&](const fs::path& root, const std::string& written) { AssetDownloader::ensure(asset(root, written, file), session, logger); }},
    };
    for (const auto& family : families) {
        for (const auto& planting : plantings) {
            SCOPED_TRACE(family.name + ": " + planting.name);
            fs::remove_all(cache.path());
            fs::create_directories(cache.path());
            hub.clearFaults();
            hub.clearListingEntries(kokoro);
            hub.clearRequests();
            const fs::path root = family.root(cache.path());
            // downloadSubdirectory writes below the listed path's first folder.
            plant(family.name == "downloadSubdirectory" ? root / "voices" : root, planting.link);
            const auto before = snapshot(outside.path());

            auto error = thrownError<platform::Error>([&] { family.download(root, planting.written); });
            EXPECT_NE(error.description().find("through the link"), std::string::npos) << error.description();
            EXPECT_EQ(snapshot(outside.path()), before);
            EXPECT_TRUE(hub.fileRequests(kokoro).empty());
        }
    }
}

TEST_F(CacheContainment, SynthesizerDownloadsRefuseAnAssetFolderLinkedOutOfTheModelFolder) {
    const fs::path model = cache / "kokoro";
    // Each case: the asset folder below the model folder, and the download; the text of the failure.
    auto failure = [](const std::function<void()>& download) { return thrownError<platform::Error>(download).description(); };
    const std::vector<std::pair<std::string, std::function<std::string()>>> cases = {
        {"voices", [&] { return failure([&] { korvane::KokoroAneResourceDownloader::ensureVoicePack("zf_001", model, korvane::KokoroAneVariant::mandarin); }); }},
        {"g2p", [&] { return failure([&] { korvane::KokoroAneResourceDownloader::ensureMandarinG2P(model); }); }},
        {"g2pw", [&] {
             // Optional assets: the refusal is logged and the front end goes without them.
             EXPECT_FALSE(korvane::KokoroAneResourceDownloader::ensureMandarinG2pw(model));
             return log.messages().back();
         }},
        {"constants_bin", [&] { return failure([&] { korvane::PocketTtsResourceDownloader::ensureVoice("alba", korvane::PocketTtsLanguage::english, model); }); }},
        {"tokenizer", [&] { return failure([&] { korvane::MagpieResourceDownloader::ensureTokenizer(korvane::MagpieLanguage::german, model); }); }},
    };
    for (const auto& [folder, download] : cases) {
        SCOPED_TRACE(folder);
        fs::remove_all(cache.path());
        fs::create_directories(model);
        plant(model, folder);
        const auto before = snapshot(outside.path());
        const auto text = download();
        EXPECT_NE(text.find("through the link \"" + (model / folder).string() + "\""), std::string::npos) << text;
        EXPECT_EQ(snapshot(outside.path()), before);
    }
    EXPECT_TRUE(hub.requests().empty());
}

TEST_F(CacheContainment, AModelFolderMovedElsewhereAndLinkedBackIsStillFilled) {
    addBundle(kokoro, "G2PEncoder.mlmodelc");
    addBundle(kokoro, "G2PDecoder.mlmodelc");
    hub.addFile(kokoro, "g2p_vocab.json", "{}");
    fs::create_directories(outside / "moved");
    fs::create_directory_symlink(outside / "moved", cache / "kokoro");

    DownloadUtils::downloadRepo(Repo::kokoro, cache.path());
    EXPECT_EQ(testsupport::readText(outside / "moved/g2p_vocab.json"), "{}");
    EXPECT_TRUE(fs::exists(outside / "moved/G2PEncoder.mlmodelc/coremldata.bin"));
    EXPECT_TRUE(fs::is_symlink(cache / "kokoro"));
}

TEST_F(CacheContainment, CacheFolderRefusesBeforeTouchingAndNeverRemovesThroughALink) {
    const korvane::CacheFolder folder(cache.path());
    plant(cache.path(), "link");
    const auto before = snapshot(outside.path());
    auto refusal = thrownError<platform::SystemError>([&] { folder.createFolders(cache / "link/victim/sub"); });
    EXPECT_EQ(refusal.code(), EPERM);
    EXPECT_EQ(refusal.description(), "Refused to create \"" + (cache / "link/victim/sub").string() + "\": it leads out of the model cache folder \"" +
                                         cache.path().string() + "\" through the link \"" + (cache / "link").string() + "\".");
    EXPECT_THROW(folder.writeFile(cache / "link/new.json", "x"), platform::SystemError);
    EXPECT_THROW(folder.remove(cache / "link/victim"), platform::SystemError);
    EXPECT_THROW(folder.createFolders(cache / "../elsewhere"), platform::SystemError);
    EXPECT_EQ(snapshot(outside.path()), before);

    // The link itself is inside and goes, what it leads to stays.
    folder.remove(cache / "link");
    EXPECT_FALSE(fs::exists(fs::symlink_status(cache / "link")));
    EXPECT_EQ(snapshot(outside.path()), before);
}

TEST_F(CacheContainment, BodiesPastTheirLimitsAreRefusedWithoutTakingThemOrLeavingTemporaries) {
    // Each case: the path served with a generated body, and the call that asks for it.
    struct Case {
        std::string name;
        std::string path;
        HubFault body;
        std::function<void()> download;
    };
    // A file listed at 3 bytes in a folder of its own, fetched by a folder download.
    auto listed = [&](const std::string& folder, const std::string& path) {
        hub.addDirectory(kokoro, folder);
        hub.addListingEntry(kokoro, folder, R"({"type":"file","path":")" + path + R"(","size":3})");
        return [this, folder] { DownloadUtils::downloadSubdirectory(Repo::kokoro, folder, cache.path()); };
    };
    const auto file = AssetDownloader::TransferMode::file(AssetDownloader::defaultFileMover);
    const auto data = AssetDownloader::TransferMode::data(AssetDownloader::defaultDataWriter);
    const std::vector<Case> cases = {
        {"larger than listed, length not announced", "big/a.json", HubFault::generated(std::uint64_t{256} << 20, false), listed("big", "big/a.json")},
        {"Content-Length of 2 GiB on a listed file", "huge/a.json", HubFault::generated(twoGiB, true), listed("huge", "huge/a.json")},
        {"asset into a file past its cap", "asset.json", HubFault::generated(twoGiB, true),
         [&] { AssetDownloader::ensure(asset(cache / "kokoro", "a.json", file), session, logger); }},
        {"asset into memory past its cap, not announced", "asset.json", HubFault::generated(std::uint64_t{256} << 20, false),
         [&] { AssetDownloader::ensure(asset(cache / "kokoro", "a.json", data), session, logger); }},
        {"voice pack past its size", "ANE/af_big.bin", HubFault::generated(twoGiB, true),
         [&] { korvane::KokoroAneResourceDownloader::ensureVoicePack("af_big", cache / "kokoro", korvane::KokoroAneVariant::english); }},
        {"hub file fetch", "fetched.bin", HubFault::generated(twoGiB, true),
         [&] { DownloadUtils::fetchHuggingFaceFile(url(hub.fileURL(kokoro, "fetched.bin")), "fetched", 1, 0); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        hub.addFault(LoopbackHub::filePath(kokoro, c.path), c.body);
        const auto sentBefore = hub.generatedBytesSent();
        auto error = thrownError<platform::Error>(c.download);
        const bool refused = error.description().find("resource exceeds maximum size") != std::string::npos ||
                             error.description().find("Received more than 3 bytes where the listing gives 3.") != std::string::npos ||
                             error.description().find("Received more than 522240 bytes of af_big voice pack") != std::string::npos;
        EXPECT_TRUE(refused) << error.description();
        const auto sent = hub.generatedBytesSent() - sentBefore;
        EXPECT_LT(sent, boundedBytes);
        RecordProperty(c.name, std::to_string(sent));  // the bytes the hub got rid of, in the XML report
        EXPECT_EQ(filesBelow(cache.path()), std::vector<std::string>{});
        hub.clearFaults();
    }
}

TEST_F(CacheContainment, ADownloadSweepsOnlyTheTemporariesKilledDownloadsLeft) {
    hub.addFile(kokoro, "g2p_vocab.json", "{}");
    const fs::path folder = cache / "kokoro";
    fs::create_directories(folder);
    auto planted = [&](const std::string& name, bool old) {
        auto path = cache.write("kokoro/" + name, "partial");
        if (old) fs::last_write_time(path, fs::last_write_time(path) - std::chrono::hours(2));
        return path;
    };
    planted(".G2PEncoder.mlmodelc.download-a1B2c3", true);
    planted(".weight.bin.download-Zz9Yy8", true);
    auto live = planted(".g2p_vocab.json.download-L1veL1", true);  // its writer still runs
    planted(".fresh.bin.download-Fr3sh0", false);                  // just created, not yet locked
    planted(".notes.txt", true);
    fs::create_symlink(outside / "victim", folder / ".victim.download-L1nk00");
    platform::sys::FileDescriptor writer(::open(live.c_str(), O_RDONLY | O_CLOEXEC));
    ASSERT_EQ(::flock(writer.get(), LOCK_EX), 0);

    try {
        DownloadUtils::downloadRepo(Repo::kokoro, cache.path());
    } catch (const HubError&) {
        // The required bundles are not on this hub; the vocabulary's download is what matters.
    }
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(folder)) left.push_back(entry.path().filename().string());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{".fresh.bin.download-Fr3sh0", ".g2p_vocab.json.download-L1veL1", ".notes.txt",
                                              ".victim.download-L1nk00", "g2p_vocab.json"}));
    EXPECT_EQ(testsupport::readText(outside / "victim"), "the user's file");
}
