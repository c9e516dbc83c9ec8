#pragma once

#include <string>
#include <vector>

#include "support/CapturingLog.h"

namespace magpietests {

// The captured messages of one category, each led by its level ("info", "notice", "warning",
// "debug"), keeping those that contain `fragment`.
inline std::vector<std::string> logLines(const testsupport::CapturingLog& log, const std::string& category,
                                         const std::string& fragment = "") {
    using T = platform::log::OsLogType;
    std::vector<std::string> lines;
    for (const auto& entry : log.entries()) {
        if (entry.category != category || entry.message.find(fragment) == std::string::npos) continue;
        const char* level = entry.type == T::debug         ? "debug"
                            : entry.type == T::info        ? "info"
                            : entry.type == T::defaultType ? "notice"
                                                           : "warning";
        lines.push_back(std::string(level) + " " + entry.message);
    }
    return lines;
}

}  // namespace magpietests
