#pragma once

#include <optional>
#include <string_view>

#include "velto/core/StoreFile.h"
#include "velto/core/kit/AlertPresenting.h"

namespace velto {

// What a pane says at the first change made in a run to a store whose file was
// left as it is when it was loaded (refused, unreadable, or damaged with no copy
// kept): the change lives in memory only, so the user learns which file, why,
// and what to do, rather than finding the change gone at the next start.
struct RefusedStore {
    // subject: what the change was made to ("the vocabulary").
    static Alert alert(std::string_view subject, const StoreFile::Refusal& refusal);
    // Shows the alert for the store's refusal, when it has one not told yet.
    static void tell(AlertPresenting& alerts, std::string_view subject, const std::optional<StoreFile::Refusal>& refusal);
};

}  // namespace velto
