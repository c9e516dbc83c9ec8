#include "velto/core/settings/general/GeneralPaneLayout.h"

namespace velto {

std::string GeneralPaneLayout::versionString(const std::optional<std::string>& shortVersion, const std::optional<std::string>& build,
                                             std::string_view system) {
    return "Ravik " + shortVersion.value_or(fallbackShortVersion) + " \u00B7 build " + build.value_or(fallbackBuild) + " \u00B7 " +
           std::string(system);
}

}  // namespace velto
