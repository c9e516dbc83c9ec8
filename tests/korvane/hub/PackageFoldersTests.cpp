// The folders the package makes in the user's home, whatever the umask, and what another account
// puts in them: never read as a model found in the cache, never written into.
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <set>

#include "HubFixture.h"
#include "korvane/ModelNames.h"
#include "korvane/diarizer/lseend/LSEENDModel.h"
#include "korvane/shared/MLModelConfigurationUtils.h"
#include "korvane/tts/magpie/assets/MagpieResourceDownloader.h"
#include "korvane/tts/shared/TtsCacheDirectory.h"
#include "korvane/tts/styletts2/assets/StyleTTS2ResourceDownloader.h"
#include "korvane/tts/supertonic3/Supertonic3ResourceDownloader.h"
#include "platform/sys/UntrustedFolderError.h"
#include "support/ScopedUmask.h"

using namespace hubtests;
namespace fs = std::filesystem;

namespace {

constexpr uid_t otherAccount = 65534;

mode_t modeOf(const fs::path& path) {
    struct stat status {};
    EXPECT_EQ(::lstat(path.c_str(), &status), 0) << path;
    return status.st_mode & 07777;
}

void giveAway(const fs::path& path) {
    ASSERT_EQ(::lchown(path.c_str(), otherAccount, static_cast<gid_t>(-1)), 0) << path << ": " << std::strerror(errno);
}

// Runs what may fail for want of models on the hub: only the folders made on the way count here.
template <typename Call>
void tolerated(Call call) {
    try {
        call();
    } catch (const std::exception&) {
    }
}

}  // namespace

// A user's home of its own, with the default data and cache folders below it.
class PackageFolders : public HubTest {
protected:
    PackageFolders() {
        environment.set("HOME", home().string()).unset("XDG_DATA_HOME").unset("XDG_CACHE_HOME");
    }
    fs::path home() const { return cache / "user"; }
    fs::path supertonicModels() const { return home() / ".cache/korvane/Models" / korvane::folderName(korvane::Repo::supertonic3); }
};

TEST_F(PackageFolders, EveryFolderThePackageMakesIsTheUsersAloneWhateverTheUmask) {
    using namespace korvane;
    for (const mode_t mask : {000, 002, 022, 077}) {
        SCOPED_TRACE("umask " + std::to_string(mask));
        fs::remove_all(home());
        {
            const testsupport::ScopedUmask umask(mask);
            tolerated([] {
                LSEENDModel::loadFromHuggingFace(ModelNames::LSEEND::Variant::ami, ModelNames::LSEEND::StepSize::step100ms, std::nullopt,
                                                 platform::ml::ComputeUnits::cpuOnly);
            });
            tolerated([] { DownloadUtils::loadModels(Repo::kokoro, {"G2PEncoder.mlmodelc"}, MLModelConfigurationUtils::defaultModelsDirectory(), {}); });
            TtsCacheDirectory::ensure();
            Supertonic3ResourceDownloader::defaultModelsRoot();
            tolerated([] { Supertonic3ResourceDownloader::ensureModels(std::nullopt); });
            tolerated([] { MagpieResourceDownloader::ensureAssets({}, std::nullopt, false); });
            tolerated([] { StyleTTS2ResourceDownloader::ensureDefaultModels(std::nullopt); });
        }
        std::set<std::string> folders;
        for (auto it = fs::recursive_directory_iterator(cache.path()); it != fs::recursive_directory_iterator(); ++it) {
            if (!it->is_directory() || it->is_symlink()) continue;
            folders.insert(it->path().lexically_relative(home()).string());
            EXPECT_EQ(modeOf(it->path()), 0700u) << it->path();
        }
        for (const char* made : {".local", ".local/share", ".local/share/Korvane", ".local/share/Korvane/Models", ".cache", ".cache/korvane",
                                 ".cache/korvane/Models"})
            EXPECT_TRUE(folders.count(made)) << made << " was not made";
    }
}

// As in an open cache left by an earlier version: another account plants the six names of a
// Supertonic-3 model. They are not found in the cache, and nothing is fetched into its folder.
TEST_F(PackageFolders, AModelAnotherAccountPutInTheCacheCountsAsMissingAndItsFolderIsNotWrittenInto) {
    using namespace korvane;
    if (::geteuid() != 0) GTEST_SKIP() << "only root can give a folder to another account";
    const fs::path models = home() / ".cache/korvane/Models";
    fs::create_directories(supertonicModels());
    std::set<std::string> planted;
    for (const auto& name : ModelNames::Supertonic3::requiredFiles()) {
        std::ofstream(supertonicModels() / name) << "planted";
        planted.insert(name);
    }
    ::chmod(models.c_str(), 0777);
    ::chmod(supertonicModels().c_str(), 0777);
    giveAway(supertonicModels());
    hub.addFile("Tessaly/supertonic-3-coreml", "config.json", "{}");

    const auto refused = thrownError<platform::Error>([] { Supertonic3ResourceDownloader::ensureModels(std::nullopt); });
    EXPECT_NE(refused.description().find("\": the folder \"" + supertonicModels().string() + "\" belongs to another account, uid 65534"),
              std::string::npos)
        << refused.description();
    EXPECT_FALSE(log.contains("found in cache")) << ::testing::PrintToString(log.messages());
    EXPECT_TRUE(log.contains("Made \"" + models.string() + "\" private (mode 0700): it was 0777, which could be written by every account"))
        << ::testing::PrintToString(log.messages());
    EXPECT_EQ(modeOf(models), 0700u);
    std::set<std::string> found;
    for (const auto& entry : fs::directory_iterator(supertonicModels())) {
        found.insert(entry.path().filename().string());
        EXPECT_EQ(testsupport::readText(entry.path()), "planted") << entry.path();
    }
    EXPECT_EQ(found, planted) << "something was fetched into it";

    // The same files of the user's own are the model found.
    ASSERT_EQ(::chown(supertonicModels().c_str(), ::geteuid(), static_cast<gid_t>(-1)), 0);
    log.clear();
    EXPECT_EQ(Supertonic3ResourceDownloader::ensureModels(std::nullopt), supertonicModels());
    EXPECT_TRUE(log.contains("found in cache"));
}

TEST_F(PackageFolders, ACacheFolderOfAnotherAccountIsNotUsed) {
    using namespace korvane;
    if (::geteuid() != 0) GTEST_SKIP() << "only root can give a folder to another account";
    fs::create_directories(home() / ".cache/korvane");
    giveAway(home() / ".cache/korvane");
    try {
        TtsCacheDirectory::ensure();
        ADD_FAILURE() << "another account's cache folder was used";
    } catch (const platform::sys::UntrustedFolderError& error) {
        EXPECT_EQ(error.description(), "Refused to use the folder \"" + (home() / ".cache/korvane").string() +
                                           "\": it belongs to another account, uid 65534, which could have put it there and written "
                                           "into it; move it aside so that a folder of your own is made");
    }
    EXPECT_FALSE(fs::exists(home() / ".cache/korvane/Models"));

    fs::create_directories(home() / ".local/share/Korvane/Models");
    giveAway(home() / ".local/share/Korvane/Models");
    EXPECT_THROW(DownloadUtils::loadModels(Repo::kokoro, {"G2PEncoder.mlmodelc"}, MLModelConfigurationUtils::defaultModelsDirectory(), {}),
                 platform::sys::UntrustedFolderError);
    EXPECT_TRUE(fs::is_empty(home() / ".local/share/Korvane/Models"));
}
