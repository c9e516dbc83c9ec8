#pragma once

#include <optional>
#include <string>

namespace platform::sys {

// The value of an environment variable; a variable set to "" is present.
std::optional<std::string> environmentValue(const std::string& name);

// Sets (or with nullopt removes) a variable of this process.
void setEnvironmentValue(const std::string& name, const std::optional<std::string>& value);

}  // namespace platform::sys
