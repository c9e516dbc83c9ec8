#pragma once

#include <cstdint>
#include <string_view>

#include "velto/core/kit/AlertPresenting.h"

namespace velto {

// What a pane says when its store refused a change because the store's file
// would have grown past the size at which it is read back.
struct TooLargeToSave {
    // subject: what the change makes too large ("the vocabulary"); advice:
    // what to do about it, a whole sentence.
    static Alert alert(std::string_view subject, std::string_view fileName, std::uintmax_t maxBytes, std::string_view advice);
};

}  // namespace velto
