// The engines pane's measure of a model folder, EngineModelFiles::directorySize, over a tree of
// 50,000 files in 250 folders, against the peer `du -sb` on the same tree (a whole process,
// started and waited for, as a user would run it). The tree is written once into the temporary
// folder and read from the page cache by both.
// Run with --benchmark_repetitions=N --benchmark_enable_random_interleaving=true.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "velto/core/settings/engines/EngineModelFiles.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr int folders = 250, filesPerFolder = 200;

// Written on first use, removed at exit.
const fs::path& tree() {
    static const struct Tree {
        fs::path root;
        Tree() {
            char name[] = "/tmp/ravik-bench-sizes-XXXXXX";
            root = mkdtemp(name);
            for (int f = 0; f < folders; ++f) {
                const fs::path folder = root / ("bundle" + std::to_string(f) + ".mlmodelc") / "weights";
                fs::create_directories(folder);
                for (int i = 0; i < filesPerFolder; ++i)
                    std::ofstream(folder / ("part" + std::to_string(i) + ".bin"))
                        << std::string(std::size_t((f * 131 + i * 17) % 3000), 'w');
            }
        }
        ~Tree() {
            std::error_code error;
            fs::remove_all(root, error);
        }
    } instance;
    return instance.root;
}

void BM_DirectorySize(benchmark::State& state) {
    const fs::path& root = tree();
    std::int64_t bytes = 0;
    for (auto _ : state) {
        bytes = velto::EngineModelFiles::directorySize(root);
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["bytes"] = double(bytes);
}
BENCHMARK(BM_DirectorySize)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DuSb(benchmark::State& state) {
    const std::string root = tree().string();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    for (auto _ : state) {
        char du[] = "du", sb[] = "-sb";
        char* argv[] = {du, sb, const_cast<char*>(root.c_str()), nullptr};
        pid_t child = 0;
        if (posix_spawnp(&child, "du", &actions, nullptr, argv, environ) != 0) {
            state.SkipWithError("du could not start");
            break;
        }
        int status = 0;
        waitpid(child, &status, 0);
    }
    posix_spawn_file_actions_destroy(&actions);
}
BENCHMARK(BM_DuSb)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
