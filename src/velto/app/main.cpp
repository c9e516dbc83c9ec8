// Until the dictation application's windows exist, the program describes what
// the speech package can do on this machine and exits.
#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "korvane/Repo.h"
#include "korvane/shared/SystemInfo.h"

int main() {
    std::printf("Ravik - push-to-talk dictation (in development)\n");
    std::printf("The speech package is built; the desktop application is not assembled yet.\n\n");
    std::printf("Host: %s\n\n", korvane::SystemInfo::summary().c_str());

    auto repos = korvane::allRepos();
    std::vector<std::pair<std::string, std::string>> rows;
    std::size_t width = 0;
    for (auto repo : repos) {
        std::string hubId = korvane::remotePath(repo);
        if (auto sub = korvane::subPath(repo)) hubId += " [" + *sub + "]";
        width = std::max(width, hubId.size());
        rows.emplace_back(std::move(hubId), korvane::folderName(repo));
    }
    std::printf("Model catalogue (%zu repositories on the model hub, each cached in its own local folder):\n", rows.size());
    for (const auto& [hubId, folder] : rows) std::printf("  %-*s -> %s\n", static_cast<int>(width), hubId.c_str(), folder.c_str());
    return 0;
}
