#pragma once

#include <optional>
#include <string>

namespace velto {

// The version the build gave the application (the project version); nothing
// when the build set none.
std::optional<std::string> applicationShortVersion();
// The build number set when the build was configured; nothing when none was.
std::optional<std::string> applicationBuildNumber();

}  // namespace velto
