#pragma once

#include <string>

#include "platform/log/Log.h"

namespace velto {

// One entry in the process log under the application's subsystem.
void logVelto(platform::log::OsLogType type, const std::string& category, const std::string& message);

}  // namespace velto
