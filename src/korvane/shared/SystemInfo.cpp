#include "korvane/shared/SystemInfo.h"

#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <fstream>
#include <sstream>

#include "korvane/shared/AppLogger.h"
#include "platform/text/NumberFormat.h"
#include "platform/text/Unicode.h"

namespace korvane {

namespace {

std::optional<std::string> readSmallFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream contents;
    contents << in.rdbuf();
    return contents.str();
}

std::string_view trimmed(std::string_view text) {
    constexpr std::string_view space = " \t\r\n";
    auto first = text.find_first_not_of(space);
    if (first == std::string_view::npos) return {};
    auto last = text.find_last_not_of(space);
    return text.substr(first, last - first + 1);
}

// Each "key: value" or "KEY=value" line, in order.
template <typename Visit>
void forEachField(std::string_view contents, char separator, Visit visit) {
    while (!contents.empty()) {
        auto end = contents.find('\n');
        std::string_view line = contents.substr(0, end);
        contents = end == std::string_view::npos ? std::string_view() : contents.substr(end + 1);
        auto at = line.find(separator);
        if (at == std::string_view::npos) continue;
        if (!visit(trimmed(line.substr(0, at)), trimmed(line.substr(at + 1)))) return;
    }
}

std::optional<std::string> firstField(std::string_view contents, char separator, std::string_view key) {
    std::optional<std::string> found;
    forEachField(contents, separator, [&](std::string_view k, std::string_view v) {
        if (k != key || v.empty()) return true;
        found = std::string(v);
        return false;
    });
    return found;
}

// An os-release value: shell-style, optionally quoted; backslash escapes hold
// outside single quotes.
std::string unquoted(std::string_view value) {
    bool quoted = value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front();
    if (quoted) {
        char quote = value.front();
        value = value.substr(1, value.size() - 2);
        if (quote == '\'') return std::string(value);
    }
    std::string out;
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] == '\\' && i + 1 < value.size()) ++i;
        out += value[i];
    }
    return out;
}

std::string operatingSystemVersion(const SystemInfo::Sources& sources, const std::optional<SystemInfo::KernelIdentity>& kernel) {
    std::string name = "Unknown";
    for (const auto& file : sources.osReleaseFiles) {
        auto contents = readSmallFile(file);
        if (!contents) continue;
        if (auto pretty = firstField(*contents, '=', "PRETTY_NAME")) {
            auto text = unquoted(*pretty);
            if (!text.empty()) name = text;
        }
        break;  // the first file that exists is the one that counts
    }
    if (kernel && !kernel->release.empty()) name += " (kernel " + kernel->release + ")";
    return name;
}

std::optional<std::string> chipFromCpuInfo(std::string_view contents) {
    if (auto model = firstField(contents, ':', "model name")) return model;
    if (auto hardware = firstField(contents, ':', "Hardware")) return hardware;
    auto implementer = firstField(contents, ':', "CPU implementer");
    auto part = firstField(contents, ':', "CPU part");
    if (implementer && part) return "ARM implementer " + *implementer + " part " + *part;
    return std::nullopt;
}

std::string chip(const SystemInfo::Sources& sources) {
    if (auto contents = readSmallFile(sources.cpuInfoFile))
        if (auto found = chipFromCpuInfo(*contents)) return platform::text::repairUtf8(*found);
    for (const auto& file : sources.modelFiles) {
        auto contents = readSmallFile(file);
        if (!contents) continue;
        // Device-tree strings end in NUL.
        auto text = trimmed(std::string_view(*contents).substr(0, contents->find('\0')));
        if (!text.empty()) return platform::text::repairUtf8(text);
    }
    return "UnknownChip";
}

std::optional<std::uint64_t> statusKilobytes(const SystemInfo::Sources& sources, std::string_view key) {
    auto contents = readSmallFile(sources.processStatusFile);
    if (!contents) return std::nullopt;
    auto value = firstField(*contents, ':', key);
    if (!value) return std::nullopt;
    std::uint64_t kilobytes = 0;
    auto [end, error] = std::from_chars(value->data(), value->data() + value->size(), kilobytes);
    if (error != std::errc() || trimmed(std::string_view(end, value->data() + value->size() - end)) != "kB") return std::nullopt;
    return kilobytes * 1024;
}

}  // namespace

SystemInfo::Sources SystemInfo::Sources::system() {
    Sources s;
    s.osReleaseFiles = {"/etc/os-release", "/usr/lib/os-release"};
    s.cpuInfoFile = "/proc/cpuinfo";
    s.modelFiles = {"/proc/device-tree/model", "/sys/firmware/devicetree/base/model", "/sys/devices/virtual/dmi/id/product_name"};
    s.processStatusFile = "/proc/self/status";
    s.kernel = []() -> std::optional<KernelIdentity> {
        utsname names{};
        if (::uname(&names) != 0) return std::nullopt;
        return KernelIdentity{names.release, names.machine};
    };
    s.activeProcessorCount = [] { return ::sysconf(_SC_NPROCESSORS_ONLN); };
    s.processorCount = [] { return ::sysconf(_SC_NPROCESSORS_CONF); };
    s.physicalMemory = []() -> std::optional<std::uint64_t> {
        long pages = ::sysconf(_SC_PHYS_PAGES);
        long pageSize = ::sysconf(_SC_PAGE_SIZE);
        if (pages <= 0 || pageSize <= 0) return std::nullopt;
        return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(pageSize);
    };
    return s;
}

std::string_view SystemInfo::architecture() {
#if defined(__x86_64__)
    return "x86_64";
#elif defined(__aarch64__)
    return "aarch64";
#else
    return "unknown";
#endif
}

std::string SystemInfo::summary() {
    return summary(Sources::system());
}

std::string SystemInfo::summary(const Sources& sources) {
    auto kernel = sources.kernel ? sources.kernel() : std::nullopt;
    // A machine word other than the one we were built for means a translator runs us.
    bool translated = kernel && !kernel->machine.empty() && kernel->machine != architecture();
    long active = sources.activeProcessorCount ? sources.activeProcessorCount() : 0;
    long total = sources.processorCount ? sources.processorCount() : 0;
    auto memory = sources.physicalMemory ? sources.physicalMemory() : std::nullopt;

    std::string line = "Linux " + operatingSystemVersion(sources, kernel);
    line += ", arch=";
    line += architecture();
    line += ", chip=" + chip(sources);
    line += ", cores=" + std::to_string(std::max(active, 0L)) + "/" + std::to_string(std::max(total, 0L));
    line += ", mem=" + formatMemory(memory.value_or(0));
    line += translated ? ", rosetta=true" : ", rosetta=false";
    return line;
}

void SystemInfo::logOnce(const AppLogger& logger) {
    SystemInfoReporter::shared().logOnce(logger, [] { return summary(); });
}

std::optional<std::uint64_t> SystemInfo::currentResidentMemoryBytes() {
    return currentResidentMemoryBytes(Sources::system());
}
std::optional<std::uint64_t> SystemInfo::peakResidentMemoryBytes() {
    return peakResidentMemoryBytes(Sources::system());
}

std::optional<std::uint64_t> SystemInfo::currentResidentMemoryBytes(const Sources& sources) {
    return statusKilobytes(sources, "VmRSS");
}
std::optional<std::uint64_t> SystemInfo::peakResidentMemoryBytes(const Sources& sources) {
    return statusKilobytes(sources, "VmHWM");
}

std::string SystemInfo::formatMemory(std::uint64_t bytes) {
    if (bytes == 0) return "Zero KB";
    if (bytes == 1) return "1 byte";
    if (bytes < 1024) return std::to_string(bytes) + " bytes";
    static constexpr const char* units[] = {"KB", "MB", "GB", "TB", "PB", "EB"};
    // Fraction digits grow with the unit: none for KB, one for MB, two above.
    static constexpr int decimals[] = {0, 1, 2, 2, 2, 2};
    double value = static_cast<double>(bytes) / 1024.0;
    std::size_t unit = 0;
    while (value >= 1024.0 && unit + 1 < std::size(units)) {
        value /= 1024.0;
        ++unit;
    }
    std::string number = platform::text::formatFixed(value, decimals[unit]);
    if (number.find('.') != std::string::npos) {
        while (number.back() == '0') number.pop_back();
        if (number.back() == '.') number.pop_back();
    }
    return number + " " + units[unit];
}

SystemInfoReporter& SystemInfoReporter::shared() {
    static SystemInfoReporter instance;
    return instance;
}

void SystemInfoReporter::logOnce(const AppLogger& logger, const std::function<std::string()>& summary) {
    std::lock_guard lock(mutex_);
    if (didLog_) return;
    didLog_ = true;
    logger.info("Host environment: " + summary());
}

bool SystemInfoReporter::didLog() const {
    std::lock_guard lock(mutex_);
    return didLog_;
}

}  // namespace korvane
