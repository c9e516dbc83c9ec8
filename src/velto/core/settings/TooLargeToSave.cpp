#include "velto/core/settings/TooLargeToSave.h"

#include <string>

namespace velto {

Alert TooLargeToSave::alert(std::string_view subject, std::string_view fileName, std::uintmax_t maxBytes, std::string_view advice) {
    // Every store's limit is a whole number of megabytes.
    const std::string megabytes = std::to_string(maxBytes >> 20);
    return {.style = Alert::Style::warning,
            .messageText = "This change would leave " + std::string(subject) + " too large to save",
            .informativeText = std::string(fileName) + " can hold at most " + megabytes +
                               " MB: a larger file could not be read when Ravik starts, so the change was not made. " + std::string(advice),
            .buttons = {Alert::okTitle}};
}

}  // namespace velto
