#include "velto/core/settings/TooLargeToSave.h"

#include <string>

#include "velto/core/StoreFile.h"

namespace velto {

Alert TooLargeToSave::alert(std::string_view subject, std::string_view fileName, std::uintmax_t maxBytes, std::string_view advice,
                            Change change) {
    // Every store's limit is a whole number of megabytes.
    const std::string megabytes = std::to_string(maxBytes >> 20);
    const std::string wayOut = change == Change::removal
                                   ? "What is left would still be larger once written out in full. To make room, quit Ravik and shorten " +
                                         StoreFile::pathOf(fileName).string() + " by hand, or restore the defaults."
                                   : std::string(advice);
    return {.style = Alert::Style::warning,
            .messageText = "This change would leave " + std::string(subject) + " too large to save",
            .informativeText = std::string(fileName) + " can hold at most " + megabytes +
                               " MB: a larger file could not be read when Ravik starts, so the change was not made. " + wayOut,
            .buttons = {Alert::okTitle}};
}

}  // namespace velto
