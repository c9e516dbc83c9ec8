#pragma once

#include <optional>
#include <string>

namespace velto {

// The version the build gave the application (the project version); nothing
// when the build set none.
std::optional<std::string> applicationShortVersion();

}  // namespace velto
