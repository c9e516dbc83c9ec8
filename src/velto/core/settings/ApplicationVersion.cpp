#include "velto/core/settings/ApplicationVersion.h"

namespace velto {

std::optional<std::string> applicationShortVersion() {
#ifdef RAVIK_SHORT_VERSION
    return std::string(RAVIK_SHORT_VERSION);
#else
    return std::nullopt;
#endif
}

}  // namespace velto
