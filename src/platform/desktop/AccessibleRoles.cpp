#include "platform/desktop/AccessibleRoles.h"

#include <atspi/atspi-constants.h>

namespace platform::desktop {

std::string roleNameForAtspi(const AtspiRoleFacts& facts) {
    switch (facts.role) {
    case ATSPI_ROLE_PASSWORD_TEXT:
        return "AXSecureTextField";
    case ATSPI_ROLE_ENTRY:
    case ATSPI_ROLE_EDITBAR:
        if (!facts.editable) break;
        return facts.searchBox ? "AXSearchField" : "AXTextField";
    case ATSPI_ROLE_TEXT:
        if (!facts.editable) break;
        return facts.singleLine ? "AXTextField" : "AXTextArea";
    case ATSPI_ROLE_COMBO_BOX:
        if (!facts.editable) break;
        return "AXComboBox";
    // A terminal takes typing but not a paste by Control-V.
    case ATSPI_ROLE_TERMINAL:
        return facts.roleName;
    default:
        // Editable rich text (a document body, an editable web region).
        if (facts.editable) return "AXTextArea";
    }
    return facts.roleName;
}

}  // namespace platform::desktop
