// One save of the vocabulary as a keystroke in one of its fields makes it (Vocabulary::update, 300
// entries), in a fresh home whose ~/.local and ~/.local/share are 0775 in the user's own group, as a
// umask of 002 leaves them where every user has a private group, against the same save in a home
// whose folders only their owner can write. Each save checks the folders on the way to the file;
// what that costs must not grow with the account and group databases, so run it once on a machine
// with a few accounts and once beside a large database, and compare the CPU times.
//
// A run whose folders were made private (the group was not taken for the user's own) stops with an
// error: it measured the other case.
#include <benchmark/benchmark.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "velto/core/Vocabulary.h"

namespace {

namespace fs = std::filesystem;

constexpr std::size_t entryCount = 300;

mode_t modeOf(const fs::path& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 ? status.st_mode & 07777 : 0;
}

// A new home in the temporary folder, the data home at its default place in it.
fs::path freshHome(mode_t folders) {
    std::string pattern = (fs::temp_directory_path() / "bench_store_save-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) std::abort();
    const fs::path home = pattern;
    ::setenv("HOME", home.c_str(), 1);
    ::unsetenv("XDG_DATA_HOME");
    for (const char* folder : {".local", ".local/share"}) {
        fs::create_directory(home / folder);
        if (::chown((home / folder).c_str(), static_cast<uid_t>(-1), ::getegid()) != 0 || ::chmod((home / folder).c_str(), folders) != 0)
            std::abort();
    }
    return home;
}

std::vector<velto::VocabularyEntry> entries() {
    std::vector<velto::VocabularyEntry> list;
    for (std::size_t i = 0; i < entryCount; ++i)
        list.push_back({platform::sys::Uuid::random(), "heard phrase " + std::to_string(i), "Written Form " + std::to_string(i), i % 3 == 0,
                        i % 2 == 0, std::int64_t(i)});
    return list;
}

void BM_VocabularyUpdate(benchmark::State& state, mode_t folders) {
    const fs::path home = freshHome(folders);
    {
        velto::Vocabulary vocabulary;
        vocabulary.setEntries(entries());
        vocabulary.save();
        auto entry = vocabulary.entries()[entryCount / 2];
        const std::string written = entry.to;
        bool changed = false;
        for (auto _ : state) {
            changed = !changed;
            entry.to = changed ? written + "a" : written;
            if (!vocabulary.update(entry)) state.SkipWithError("the update was refused");
        }
    }
    if (modeOf(home / ".local") != folders || modeOf(home / ".local/share") != folders)
        state.SkipWithError("the folders were made private: their group is not this user's own");
    std::error_code ignored;
    fs::remove_all(home, ignored);
}
BENCHMARK_CAPTURE(BM_VocabularyUpdate, groupFolders, mode_t{0775})->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_VocabularyUpdate, privateFolders, mode_t{0700})->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
