// Links: korvane test_support_hub
//
// Hub listings are answers from a server the package does not control. A loopback hub answers
// each listing request with a section of the input and serves every file the listings name;
// whatever they say, a download ends with files or a typed error, and nothing is written, created
// or removed outside the cache folder, even where links planted in the cache ("link", "asset")
// lead out of it to a folder holding a file ("link/victim") and a folder ("link/folder").
//
// Input: the first byte picks the call (a repository download with or without a variant folder,
// or a folder download); then sections separated by "\n===\n", each a folder path, a newline and
// the JSON that listing answers ("" for the folder the call starts from).
#include <cstdio>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <set>

#include "FuzzSupport.h"
#include "korvane/DownloadUtils.h"
#include "korvane/ModelRegistry.h"
#include "platform/sys/Error.h"
#include "support/hub/LoopbackHub.h"

namespace {

namespace fs = std::filesystem;
using korvane::DownloadUtils;
using korvane::Repo;
using testsupport::HubFault;
using testsupport::LoopbackHub;

LoopbackHub& hub() {
    static LoopbackHub* instance = [] {
        for (const char* name : {"HF_TOKEN", "HUGGING_FACE_HUB_TOKEN", "HUGGINGFACEHUB_API_TOKEN"}) ::unsetenv(name);
        auto* created = new LoopbackHub();
        korvane::ModelRegistry::setBaseURL(created->baseURL());
        return created;
    }();
    return *instance;
}

// Every file a listing names gets a body: as long as its listed size when that is small, so some
// downloads complete, and one byte otherwise. Answers are faults, which go with the input.
void serveNamedFiles(const std::string& repo, std::string_view listing) {
    const auto json = nlohmann::json::parse(listing, nullptr, false);
    if (!json.is_array()) return;
    for (const auto& entry : json) {
        if (!entry.is_object() || !entry.contains("path") || !entry["path"].is_string()) continue;
        const std::string path = entry["path"].get<std::string>();
        std::size_t size = 1;
        if (auto listed = entry.find("size");
            listed != entry.end() && listed->is_number_unsigned() && listed->get<std::uint64_t>() <= 4096) {
            size = listed->get<std::size_t>();
        }
        hub().addFault(LoopbackHub::filePath(repo, path), HubFault::reply(200, std::string(size, 'w')));
    }
}

// Every path below the scratch folder but those inside the cache, with the sizes of files.
std::set<std::string> everythingOutside(const fs::path& cache) {
    std::set<std::string> paths;
    for (auto it = fs::recursive_directory_iterator(fuzzsupport::scratch()); it != fs::recursive_directory_iterator(); ++it) {
        if (it->path() == cache) {
            it.disable_recursion_pending();
            continue;
        }
        std::error_code ec;
        const auto size = it->is_regular_file(ec) ? std::to_string(it->file_size(ec)) : std::string("-");
        paths.insert(it->path().string() + " " + size);
    }
    return paths;
}

// Links where listed paths start (the repository folder, or the folder of a folder download):
// "link" to a folder outside, and "asset" to its subfolder.
void plantLinks(const fs::path& outside, const fs::path& start) {
    fs::create_directories(outside / "folder");
    std::FILE* victim = std::fopen((outside / "victim").c_str(), "w");
    if (victim) {
        std::fputs("keep", victim);
        std::fclose(victim);
    }
    fs::create_directories(start);
    fs::create_directory_symlink(outside, start / "link");
    fs::create_directory_symlink(outside / "folder", start / "asset");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const fs::path models = fuzzsupport::freshFolder("models");
    const fs::path cache = models / "cache";
    fs::create_directory(cache);
    const Repo repos[] = {Repo::kokoro, Repo::parakeetEou160, Repo::kokoro};
    const int call = data[0] % 3;
    const Repo repo = repos[call];
    const std::string remote = korvane::remotePath(repo);
    const std::string start = call == 2 ? "voices" : korvane::subPath(repo).value_or("");

    hub().clearFaults();
    hub().clearRequests();
    const auto sections = fuzzsupport::sections(fuzzsupport::text(data + 1, size - 1), "\n===\n", 8);
    for (std::size_t i = 0; i < sections.size(); ++i) {
        std::string folder = start;
        std::string_view listing = sections[i];
        if (i > 0) {
            const auto newline = listing.find('\n');
            if (newline == std::string_view::npos) continue;
            folder = std::string(listing.substr(0, newline));
            listing.remove_prefix(newline + 1);
        }
        hub().addFault(LoopbackHub::listingPath(remote, folder),
                       HubFault::reply(200, std::string(listing)).withContentType("application/json"));
        serveNamedFiles(remote, listing);
    }

    plantLinks(models / "outside", call == 2 ? cache / start : cache / korvane::folderName(repo));
    const auto before = everythingOutside(cache);
    try {
        if (call == 2)
            DownloadUtils::downloadSubdirectory(repo, start, cache);
        else
            DownloadUtils::downloadRepo(repo, cache);
    } catch (const platform::Error& error) {
        // Listings that are no listing, unsafe paths, missing or mismatched files: typed errors.
        fuzzsupport::expected(error);
    }
    FUZZ_CHECK(everythingOutside(cache) == before);
    return 0;
}
