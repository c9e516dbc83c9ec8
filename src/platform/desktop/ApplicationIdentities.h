#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::desktop {

// The identifier under which the rules and lists of the application know a
// Linux program (its WM_CLASS, _GTK_APPLICATION_ID or desktop-file id), for
// common terminals, browsers, chat and mail clients, editors, the file manager
// and the desktop shell; none for anything else. Case does not matter.
std::optional<std::string> applicationAlias(std::string_view linuxIdentifier);

// The Linux identifiers, in table order, that stand for `identifier`.
std::vector<std::string_view> linuxIdentifiers(std::string_view identifier);

// Whether `identifier` names one of `known`: itself first, then its alias.
template <class Range>
bool matchesApplication(const Range& known, const std::string& identifier) {
    for (const auto& entry : known)
        if (identifier == entry) return true;
    const auto alias = applicationAlias(identifier);
    if (!alias) return false;
    for (const auto& entry : known)
        if (*alias == entry) return true;
    return false;
}

}  // namespace platform::desktop
