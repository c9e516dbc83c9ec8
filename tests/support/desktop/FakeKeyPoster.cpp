#include "support/desktop/FakeKeyPoster.h"

#include <cstdio>

namespace testsupport {

bool FakeKeyPoster::postKeyStroke(std::int64_t keycode, std::uint64_t flags) {
    if (!canPost) return false;
    strokes.push_back({keycode, flags});
    if (journal_) {
        char text[64];
        std::snprintf(text, sizeof text, "key %lld 0x%llX", static_cast<long long>(keycode), static_cast<unsigned long long>(flags));
        journal_->push_back(text);
    }
    if (posted) posted(strokes.back());
    return true;
}

}  // namespace testsupport
