#include "platform/desktop/DesktopLog.h"

namespace platform::desktop {

void logDesktop(platform::log::OsLogType type, std::string_view category, const std::string& message) {
    auto sink = platform::log::osLogSink();
    if (sink && sink->isEnabled(type)) sink->write({"Velto", std::string(category), type, message});
}

}  // namespace platform::desktop
