#include "velto/core/settings/general/PermissionsCardLayout.h"

namespace velto {

const char* PermissionsCardLayout::title(PermissionKind kind) {
    switch (kind) {
        case PermissionKind::microphone:
            return "Microphone";
        case PermissionKind::accessibility:
            return "Accessibility";
        case PermissionKind::inputMonitoring:
            return "Input monitoring";
        case PermissionKind::speechRecognition:
            return "Speech recognition";
    }
    return "";
}

}  // namespace velto
