#include "velto/core/settings/ApplicationVersion.h"

namespace velto {

std::optional<std::string> applicationShortVersion() {
#ifdef RAVIK_SHORT_VERSION
    return std::string(RAVIK_SHORT_VERSION);
#else
    return std::nullopt;
#endif
}

std::optional<std::string> applicationBuildNumber() {
#ifdef RAVIK_BUILD_NUMBER
    return std::string(RAVIK_BUILD_NUMBER);
#else
    return std::nullopt;
#endif
}

}  // namespace velto
