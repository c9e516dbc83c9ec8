#include "support/desktop/FakeKeyPoster.h"

#include <cstdio>
#include <string>

namespace testsupport {

platform::desktop::PostOutcome FakeKeyPoster::postKeyStroke(std::int64_t keycode, std::uint64_t flags,
                                                            const platform::desktop::KeyTarget& target) {
    if (!canPost) return platform::desktop::PostOutcome::failed;
    if (focus != target) {
        if (journal_) journal_->push_back("elsewhere " + std::to_string(keycode));
        return platform::desktop::PostOutcome::elsewhere;
    }
    strokes.push_back({keycode, flags});
    if (journal_) {
        char text[64];
        std::snprintf(text, sizeof text, "key %lld 0x%llX", static_cast<long long>(keycode), static_cast<unsigned long long>(flags));
        journal_->push_back(text);
    }
    if (posted) posted(strokes.back());
    return platform::desktop::PostOutcome::posted;
}

}  // namespace testsupport
