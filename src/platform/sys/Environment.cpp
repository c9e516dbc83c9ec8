#include "platform/sys/Environment.h"

#include <cstdlib>
#include <mutex>

namespace platform::sys {

namespace {
// getenv/setenv are not safe against each other; writers are tests and start-up.
std::mutex& environmentMutex() {
    static std::mutex m;
    return m;
}
}  // namespace

std::optional<std::string> environmentValue(const std::string& name) {
    std::lock_guard lock(environmentMutex());
    const char* value = std::getenv(name.c_str());
    if (!value) return std::nullopt;
    return std::string(value);
}

void setEnvironmentValue(const std::string& name, const std::optional<std::string>& value) {
    std::lock_guard lock(environmentMutex());
    if (value)
        ::setenv(name.c_str(), value->c_str(), 1);
    else
        ::unsetenv(name.c_str());
}

}  // namespace platform::sys
