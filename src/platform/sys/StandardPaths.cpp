#include "platform/sys/StandardPaths.h"

#include <pwd.h>
#include <unistd.h>

#include <vector>

#include "platform/sys/Environment.h"

namespace platform::sys {

namespace {
std::filesystem::path absoluteFromEnvironment(const char* name) {
    auto value = environmentValue(name);
    if (!value || value->empty()) return {};
    std::filesystem::path p(*value);
    return p.is_absolute() ? p : std::filesystem::path{};
}

std::filesystem::path xdgFolder(const char* variable, const char* fallbackBelowHome) {
    auto p = absoluteFromEnvironment(variable);
    return p.empty() ? homeDirectory() / fallbackBelowHome : p;
}
}  // namespace

std::filesystem::path homeDirectory() {
    if (auto home = absoluteFromEnvironment("HOME"); !home.empty()) return home;
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* result = nullptr;
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &result) == 0 && result && result->pw_dir)
        return result->pw_dir;
    return "/";
}

std::filesystem::path dataHome() { return xdgFolder("XDG_DATA_HOME", ".local/share"); }
std::filesystem::path configHome() { return xdgFolder("XDG_CONFIG_HOME", ".config"); }
std::filesystem::path cacheHome() { return xdgFolder("XDG_CACHE_HOME", ".cache"); }

std::filesystem::path temporaryDirectory() {
    auto p = absoluteFromEnvironment("TMPDIR");
    return p.empty() ? std::filesystem::path("/tmp") : p;
}

}  // namespace platform::sys
