#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvane {

class AppLogger;

// One-line description of the host for the package's log, and the process's
// resident memory. Every figure comes from a source that tests can replace.
class SystemInfo {
public:
    SystemInfo() = delete;

    struct KernelIdentity {
        std::string release;  // uname's release
        std::string machine;  // uname's machine, e.g. "x86_64", "aarch64"
    };

    // Where the figures come from; system() reads the running machine.
    struct Sources {
        std::vector<std::filesystem::path> osReleaseFiles;
        std::filesystem::path cpuInfoFile;
        // Machine model names (device tree, DMI), tried in order when the
        // processor table names no chip.
        std::vector<std::filesystem::path> modelFiles;
        std::filesystem::path processStatusFile;
        std::function<std::optional<KernelIdentity>()> kernel;
        std::function<long()> activeProcessorCount;
        std::function<long()> processorCount;
        std::function<std::optional<std::uint64_t>()> physicalMemory;

        static Sources system();
    };

    // The word the program was built for: "x86_64", "aarch64" or "unknown".
    static std::string_view architecture();
    static constexpr bool isAppleSilicon =
#if defined(__aarch64__)
        true;
#else
        false;
#endif
    static constexpr bool isIntelMac =
#if defined(__x86_64__)
        true;
#else
        false;
#endif

    // "Linux <os> (kernel <release>), arch=<arch>, chip=<chip>, cores=<active>/<total>,
    // mem=<size>, rosetta=<translated>"
    static std::string summary();
    static std::string summary(const Sources& sources);

    // Logs "Host environment: " + summary() at info level, once per process;
    // the first caller's logger carries the line.
    static void logOnce(const AppLogger& logger);

    static std::optional<std::uint64_t> currentResidentMemoryBytes();
    static std::optional<std::uint64_t> peakResidentMemoryBytes();
    static std::optional<std::uint64_t> currentResidentMemoryBytes(const Sources& sources);
    static std::optional<std::uint64_t> peakResidentMemoryBytes(const Sources& sources);

    // A byte count in binary units, in the style of the platform's memory sizes:
    // "16 GB", "15.63 GB", "512.5 MB", "3 KB", "12 bytes", "Zero KB".
    static std::string formatMemory(std::uint64_t bytes);
};

// Remembers whether the host line was logged; the test and the setting happen
// together, so loaders that start at once produce one line.
class SystemInfoReporter {
public:
    static SystemInfoReporter& shared();

    // Logs the line with the logger unless this reporter already did.
    void logOnce(const AppLogger& logger, const std::function<std::string()>& summary);
    bool didLog() const;

private:
    mutable std::mutex mutex_;
    bool didLog_ = false;
};

}  // namespace korvane
