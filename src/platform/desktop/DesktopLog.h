#pragma once

#include <string>
#include <string_view>

#include "platform/log/Log.h"

namespace platform::desktop {

// Log lines of the desktop services, under the application's subsystem.
void logDesktop(platform::log::OsLogType type, std::string_view category, const std::string& message);

}  // namespace platform::desktop
