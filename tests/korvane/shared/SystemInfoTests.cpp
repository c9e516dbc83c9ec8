#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>
#include <thread>
#include <vector>

#include "korvane/shared/AppLogger.h"
#include "korvane/shared/SystemInfo.h"
#include "support/CapturingLog.h"
#include "support/TemporaryDirectory.h"

using korvane::SystemInfo;

namespace {

// A machine described entirely by files in a temporary folder and fixed figures.
struct FakeHost {
    testsupport::TemporaryDirectory dir;
    SystemInfo::Sources sources;
    std::optional<SystemInfo::KernelIdentity> kernel =
        SystemInfo::KernelIdentity{"6.1.0-18-amd64", std::string(SystemInfo::architecture())};

    FakeHost() {
        sources.osReleaseFiles = {dir / "etc-os-release", dir / "usr-lib-os-release"};
        sources.cpuInfoFile = dir / "cpuinfo";
        sources.modelFiles = {dir / "device-tree-model", dir / "dmi-product"};
        sources.processStatusFile = dir / "status";
        sources.kernel = [this] { return kernel; };
        sources.activeProcessorCount = [] { return 6L; };
        sources.processorCount = [] { return 8L; };
        sources.physicalMemory = []() -> std::optional<std::uint64_t> { return 16ull << 30; };
    }

    // Everything after "chip=" up to the next comma.
    std::string chip() const {
        auto line = SystemInfo::summary(sources);
        auto start = line.find("chip=") + 5;
        return line.substr(start, line.find(", cores=") - start);
    }
};

}  // namespace

TEST(SystemInfo, SummaryLineFromItsSources) {
    FakeHost host;
    host.dir.write("etc-os-release", "NAME=\"Debian GNU/Linux\"\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\nID=debian\n");
    host.dir.write("cpuinfo", "processor\t: 0\nmodel name\t: Example CPU @ 3.00GHz\n\nprocessor\t: 1\nmodel name\t: Other\n");
    EXPECT_EQ(SystemInfo::summary(host.sources),
              "Linux Debian GNU/Linux 12 (bookworm) (kernel 6.1.0-18-amd64), arch=" + std::string(SystemInfo::architecture()) +
                  ", chip=Example CPU @ 3.00GHz, cores=6/8, mem=16 GB, rosetta=false");

    // The second os-release location, unquoted values, no kernel answer.
    host.kernel.reset();
    host.dir.write("usr-lib-os-release", "PRETTY_NAME=Plain\\ Linux\n");
    std::filesystem::remove(host.dir / "etc-os-release");
    EXPECT_TRUE(SystemInfo::summary(host.sources).starts_with("Linux Plain Linux, arch=")) << SystemInfo::summary(host.sources);
    std::filesystem::remove(host.dir / "usr-lib-os-release");
    EXPECT_TRUE(SystemInfo::summary(host.sources).starts_with("Linux Unknown, arch="));
}

TEST(SystemInfo, ChipFallsBackFromProcessorTableToMachineModel) {
    FakeHost host;
    EXPECT_EQ(host.chip(), "UnknownChip");
    host.dir.write("dmi-product", "Example Board 9000\n");
    EXPECT_EQ(host.chip(), "Example Board 9000");
    host.dir.write("device-tree-model", std::string("Raspberry Pi 4 Model B Rev 1.4\0", 31));
    EXPECT_EQ(host.chip(), "Raspberry Pi 4 Model B Rev 1.4");
    host.dir.write("cpuinfo", "processor\t: 0\nBogoMIPS\t: 108.00\nCPU implementer\t: 0x41\nCPU part\t: 0xd08\n");
    EXPECT_EQ(host.chip(), "ARM implementer 0x41 part 0xd08");
    host.dir.write("cpuinfo", "processor\t: 0\nHardware\t: BCM2835\nCPU implementer\t: 0x41\nCPU part\t: 0xd08\n");
    EXPECT_EQ(host.chip(), "BCM2835");
    host.dir.write("cpuinfo", "model name\t:   \nHardware\t: BCM2835\n");
    EXPECT_EQ(host.chip(), "BCM2835");
}

TEST(SystemInfo, TranslatedOnlyWhenTheKernelReportsAnotherMachine) {
    FakeHost host;
    EXPECT_TRUE(SystemInfo::summary(host.sources).ends_with(", rosetta=false"));
    host.kernel = SystemInfo::KernelIdentity{"6.1", SystemInfo::architecture() == "x86_64" ? "aarch64" : "x86_64"};
    EXPECT_TRUE(SystemInfo::summary(host.sources).ends_with(", rosetta=true"));
    host.kernel.reset();
    EXPECT_TRUE(SystemInfo::summary(host.sources).ends_with(", rosetta=false"));
}

TEST(SystemInfo, MemorySizesInBinaryUnits) {
    const std::pair<std::uint64_t, const char*> cases[] = {
        {0, "Zero KB"},
        {1, "1 byte"},
        {1023, "1023 bytes"},
        {1024, "1 KB"},
        {1536, "2 KB"},
        {1ull << 20, "1 MB"},
        {(1ull << 20) * 5 / 2, "2.5 MB"},
        {16ull << 30, "16 GB"},
        {(16ull << 30) - (400ull << 20), "15.61 GB"},
        {3ull << 40, "3 TB"},
    };
    for (auto [bytes, text] : cases) EXPECT_EQ(SystemInfo::formatMemory(bytes), text) << bytes;
}

TEST(SystemInfo, ResidentMemoryFromProcessStatus) {
    FakeHost host;
    EXPECT_EQ(SystemInfo::currentResidentMemoryBytes(host.sources), std::nullopt);
    host.dir.write("status", "Name:\tx\nVmHWM:\t    2048 kB\nVmRSS:\t    1024 kB\n");
    EXPECT_EQ(SystemInfo::currentResidentMemoryBytes(host.sources), 1024u * 1024u);
    EXPECT_EQ(SystemInfo::peakResidentMemoryBytes(host.sources), 2048u * 1024u);
    host.dir.write("status", "VmRSS:\tlots\n");
    EXPECT_EQ(SystemInfo::currentResidentMemoryBytes(host.sources), std::nullopt);

    // This process: resident memory is non-zero and never above its peak.
    auto current = SystemInfo::currentResidentMemoryBytes();
    auto peak = SystemInfo::peakResidentMemoryBytes();
    ASSERT_TRUE(current && peak);
    EXPECT_GT(*current, 0u);
    EXPECT_LE(*current, *peak);
}

TEST(SystemInfo, RealHostSummaryHasEveryPart) {
    std::regex shape(R"(Linux .+, arch=(x86_64|aarch64|unknown), chip=.+, cores=\d+/\d+, mem=[0-9.]+ [KMGTPE]B, rosetta=(true|false))");
    EXPECT_TRUE(std::regex_match(SystemInfo::summary(), shape)) << SystemInfo::summary();
}

TEST(SystemInfo, ConcurrentLoadersProduceOneHostLine) {
    testsupport::CapturingLog log;
    korvane::SystemInfoReporter reporter;
    std::vector<std::thread> loaders;
    for (int i = 0; i < 8; ++i)
        loaders.emplace_back(
            [&, i] { reporter.logOnce(korvane::AppLogger("Loader" + std::to_string(i)), [] { return std::string("host"); }); });
    for (auto& t : loaders) t.join();
    auto entries = log.entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].message, "Host environment: host");
    EXPECT_EQ(entries[0].type, platform::log::OsLogType::info);
    EXPECT_TRUE(reporter.didLog());
}

TEST(SystemInfo, LogOnceLogsTheRealSummaryOncePerProcess) {
    // The flag lives for the whole process, so the check runs in a fresh child.
    GTEST_FLAG_SET(death_test_style, "threadsafe");  // a freshly started child
    EXPECT_EXIT(
        {
            testsupport::CapturingLog log;
            SystemInfo::logOnce(korvane::AppLogger("First"));
            SystemInfo::logOnce(korvane::AppLogger("Second"));
            auto entries = log.entries();
            bool ok = entries.size() == 1 && entries[0].category == "First" && entries[0].message.starts_with("Host environment: Linux ");
            std::exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}
