#pragma once

#include <cstdint>
#include <string_view>

#include "velto/core/kit/AlertPresenting.h"

namespace velto {

// What a pane says when its store refused a change because the store's file
// would have grown past the size at which it is read back.
struct TooLargeToSave {
    // What was refused. A removal is refused only when what is left is still
    // too large once written out in full (a list written compactly by hand):
    // removing is no way out then, and the alert names the file to shorten by
    // hand, by its path, and the defaults instead of the pane's advice.
    enum class Change { additionOrEdit, removal };

    // subject: what the change makes too large ("the vocabulary"); advice:
    // what to do about a refused addition or edit, a whole sentence.
    static Alert alert(std::string_view subject, std::string_view fileName, std::uintmax_t maxBytes, std::string_view advice,
                       Change change = Change::additionOrEdit);
};

}  // namespace velto
