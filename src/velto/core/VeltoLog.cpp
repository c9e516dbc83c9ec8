#include "velto/core/VeltoLog.h"

namespace velto {

void logVelto(platform::log::OsLogType type, const std::string& category, const std::string& message) {
    auto sink = platform::log::osLogSink();
    if (sink->isEnabled(type)) sink->write({"Velto", category, type, message});
}

}  // namespace velto
