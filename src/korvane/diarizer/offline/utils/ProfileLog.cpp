#include "korvane/diarizer/offline/utils/ProfileLog.h"

#include <string>

#include "korvane/shared/AppLogger.h"
#include "platform/log/Log.h"

namespace korvane {

void emitProfileLog(std::string_view message, const AppLogger& logger) {
    std::string line = "[Profiling] ";
    line.append(message);
    line += '\n';
    std::string errorText;
    if (!platform::log::writeToStandardError(line, errorText)) logger.warning("Failed to write profiling log: " + errorText);
}

}  // namespace korvane
