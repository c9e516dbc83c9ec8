#pragma once

#include <set>
#include <string>

#include "platform/desktop/Accessibility.h"

namespace velto {

enum class FocusedElementKind { textInput, nonTextInput, noFocusedElement };

// Whether the element with the keyboard focus, in whatever application, is
// one that takes typed text. Main thread only.
class FocusDetector {
public:
    FocusDetector(platform::desktop::Accessibility& accessibility, std::set<std::string> textInputRoles);

    // "AXTextField", "AXTextArea", "AXComboBox", "AXSearchField", "AXSecureTextField".
    static std::set<std::string> standardTextInputRoles();

    const std::set<std::string> textInputRoles;

    FocusedElementKind currentFocus();

private:
    platform::desktop::Accessibility& accessibility_;
};

}  // namespace velto
