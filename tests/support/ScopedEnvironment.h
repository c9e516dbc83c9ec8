#pragma once

#include <map>
#include <optional>
#include <string>

#include "platform/sys/Environment.h"

namespace testsupport {

// Sets or removes environment variables for one scope and restores them after.
class ScopedEnvironment {
public:
    ScopedEnvironment() = default;
    ~ScopedEnvironment() {
        for (auto& [name, value] : saved_) platform::sys::setEnvironmentValue(name, value);
    }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

    ScopedEnvironment& set(const std::string& name, const std::string& value) { return change(name, value); }
    ScopedEnvironment& unset(const std::string& name) { return change(name, std::nullopt); }

private:
    ScopedEnvironment& change(const std::string& name, const std::optional<std::string>& value) {
        if (!saved_.count(name)) saved_[name] = platform::sys::environmentValue(name);
        platform::sys::setEnvironmentValue(name, value);
        return *this;
    }
    std::map<std::string, std::optional<std::string>> saved_;
};

}  // namespace testsupport
