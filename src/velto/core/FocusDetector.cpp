#include "velto/core/FocusDetector.h"

namespace velto {

FocusDetector::FocusDetector(platform::desktop::Accessibility& accessibility, std::set<std::string> textInputRoles)
    : textInputRoles(std::move(textInputRoles)), accessibility_(accessibility) {}

std::set<std::string> FocusDetector::standardTextInputRoles() {
    return {"AXTextField", "AXTextArea", "AXComboBox", "AXSearchField", "AXSecureTextField"};
}

FocusedElementKind FocusDetector::currentFocus() {
    auto element = accessibility_.focusedElement();
    if (!element) return FocusedElementKind::noFocusedElement;
    auto role = element->role();
    if (!role) return FocusedElementKind::nonTextInput;
    return textInputRoles.count(*role) ? FocusedElementKind::textInput : FocusedElementKind::nonTextInput;
}

}  // namespace velto
