#pragma once

#include <string>
#include <string_view>

namespace platform::desktop {

// What an AT-SPI element tells about itself that decides its role name.
struct AtspiRoleFacts {
    int role = 0;  // AtspiRole
    std::string roleName;  // AT-SPI's own name of the role ("push button")
    bool editable = false;
    bool singleLine = false;
    bool searchBox = false;  // "xml-roles" names a search box
};

// The application's role name for an AT-SPI element: the five text-input
// roles ("AXTextField", "AXTextArea", "AXComboBox", "AXSearchField",
// "AXSecureTextField") for the elements one types into, AT-SPI's own role
// name for everything else.
std::string roleNameForAtspi(const AtspiRoleFacts& facts);

}  // namespace platform::desktop
