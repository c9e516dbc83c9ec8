#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <qcoro/qcorotask.h>

#include "platform/desktop/KeyPoster.h"
#include "platform/desktop/Pasteboard.h"
#include "velto/core/InjectionSegment.h"

namespace velto {

// Puts text into the focused application the way a user would: through the
// general pasteboard and a synthetic command-V, then gives the pasteboard its
// earlier contents back. Main thread only; injections must not overlap.
class TextInjector {
public:
    using PasteboardItemSnapshot = platform::desktop::PasteboardItem;
    // Waits the given time; resumes on the main thread.
    using Sleep = std::function<QCoro::Task<>(std::chrono::milliseconds)>;

    TextInjector(platform::desktop::Pasteboard& pasteboard, platform::desktop::KeyPoster& keys, std::uint64_t restoreDelayMs = 150,
                 std::uint64_t interStepDelayMs = 30, std::uint64_t interKeyDelayMs = 15, Sleep sleep = {});

    const std::uint64_t restoreDelayMs;
    const std::uint64_t interStepDelayMs;
    const std::uint64_t interKeyDelayMs;

    // Each returns once the text is pasted, the last wait is over and the
    // pasteboard is restored. Neither fails.
    QCoro::Task<> paste(std::string text);
    QCoro::Task<> pasteSequence(std::vector<InjectionSegment> segments);

private:
    std::vector<PasteboardItemSnapshot> capturePasteboard();
    // Puts the snapshot back unless the pasteboard changed since our last write
    // (someone copied meanwhile: theirs is newer than ours and is kept).
    void restorePasteboard(const std::vector<PasteboardItemSnapshot>& snapshot, std::uint64_t ourChangeCount);
    std::uint64_t putString(const std::string& text);
    void postKeyStroke(std::int64_t keycode, std::uint64_t flags);
    QCoro::Task<> wait(std::uint64_t milliseconds);

    platform::desktop::Pasteboard& pasteboard_;
    platform::desktop::KeyPoster& keys_;
    Sleep sleep_;
};

}  // namespace velto
