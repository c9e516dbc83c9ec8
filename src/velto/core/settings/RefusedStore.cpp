#include "velto/core/settings/RefusedStore.h"

#include <string>

namespace velto {

Alert RefusedStore::alert(std::string_view subject, const StoreFile::Refusal& refusal) {
    return {.style = Alert::Style::warning,
            .messageText = "This change to " + std::string(subject) + " will not be kept",
            .informativeText = "Ravik does not save to " + refusal.file.string() + ": " + refusal.reason +
                               ". Changes made here are lost when Ravik quits. To save changes, quit Ravik, remove or repair that file "
                               "(or the link or folder named), start Ravik again and redo them.",
            .buttons = {Alert::okTitle}};
}

void RefusedStore::tell(AlertPresenting& alerts, std::string_view subject, const std::optional<StoreFile::Refusal>& refusal) {
    if (refusal) alerts.runModal(alert(subject, *refusal));
}

}  // namespace velto
