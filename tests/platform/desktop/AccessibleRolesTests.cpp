#include <gtest/gtest.h>

#include <atspi/atspi-constants.h>

#include "platform/desktop/AccessibleRoles.h"

using platform::desktop::AtspiRoleFacts;
using platform::desktop::roleNameForAtspi;

TEST(AccessibleRoles, TextInputsGetTheFiveRoleNames) {
    struct Case {
        AtspiRoleFacts facts;
        const char* expected;
    } cases[] = {
        {{ATSPI_ROLE_PASSWORD_TEXT, "password text", false, true, false}, "AXSecureTextField"},
        {{ATSPI_ROLE_ENTRY, "entry", true, true, false}, "AXTextField"},
        {{ATSPI_ROLE_ENTRY, "entry", true, true, true}, "AXSearchField"},
        {{ATSPI_ROLE_ENTRY, "entry", false, true, false}, "entry"},
        {{ATSPI_ROLE_TEXT, "text", true, true, false}, "AXTextField"},
        {{ATSPI_ROLE_TEXT, "text", true, false, false}, "AXTextArea"},
        {{ATSPI_ROLE_TEXT, "text", false, false, false}, "text"},
        {{ATSPI_ROLE_COMBO_BOX, "combo box", true, true, false}, "AXComboBox"},
        {{ATSPI_ROLE_COMBO_BOX, "combo box", false, true, false}, "combo box"},
        {{ATSPI_ROLE_SECTION, "section", true, false, false}, "AXTextArea"},
        {{ATSPI_ROLE_PUSH_BUTTON, "push button", false, false, false}, "push button"},
        {{ATSPI_ROLE_DOCUMENT_WEB, "document web", false, false, false}, "document web"},
        {{ATSPI_ROLE_TERMINAL, "terminal", true, false, false}, "terminal"},
    };
    for (const auto& c : cases) EXPECT_EQ(roleNameForAtspi(c.facts), c.expected) << c.facts.roleName << " " << c.facts.editable;
}
