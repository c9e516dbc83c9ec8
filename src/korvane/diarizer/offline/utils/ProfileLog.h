#pragma once

#include <string_view>

namespace korvane {

class AppLogger;

// Writes "[Profiling] " + message + a line feed straight to standard error, outside the log, so
// stage timings can be read from a plain run. A failed write is logged as a warning on `logger`.
void emitProfileLog(std::string_view message, const AppLogger& logger);

}  // namespace korvane
