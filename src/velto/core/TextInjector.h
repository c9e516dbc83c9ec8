#pragma once

#include <chrono>
#include <coroutine>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <qcoro/qcorotask.h>

#include "platform/desktop/KeyPoster.h"
#include "platform/desktop/Pasteboard.h"
#include "platform/desktop/TimerScheduler.h"
#include "velto/core/InjectionSegment.h"

namespace velto {

// Puts text into the focused application the way a user would: through the
// general pasteboard and a synthetic command-V, then gives the pasteboard its
// earlier contents back. Where the pasteboard sees the target read, the text
// stays until it has (a late target would otherwise get the earlier
// contents, or nothing); elsewhere for a fixed time. Main thread only.
// Injections take turns: one asked for while another runs waits for its end,
// since it would otherwise take the other's text for the user's pasteboard
// and "restore" that. Each goes only to the window that had the keyboard
// when it was asked for: should the keyboard be elsewhere when a stroke's
// turn comes, that stroke and the rest of the injection are not sent at all.
class TextInjector {
public:
    using PasteboardItemSnapshot = platform::desktop::PasteboardItem;
    // Waits the given time; resumes on the main thread.
    using Sleep = std::function<QCoro::Task<>(std::chrono::milliseconds)>;

    // Every wait runs on `timers` (Qt's timers when none are given), except
    // that `sleep`, when given, takes the fixed ones.
    TextInjector(platform::desktop::Pasteboard& pasteboard, platform::desktop::KeyPoster& keys, std::uint64_t restoreDelayMs = 150,
                 std::uint64_t interStepDelayMs = 30, std::uint64_t interKeyDelayMs = 15, Sleep sleep = {},
                 std::uint64_t readBoundMs = 5000, std::shared_ptr<platform::desktop::TimerScheduler> timers = {});
    // An injection still waiting for its target gives the pasteboard back at
    // once; those waiting for their turn are dropped.
    ~TextInjector();
    TextInjector(const TextInjector&) = delete;
    TextInjector& operator=(const TextInjector&) = delete;

    // The wait before the restore where the pasteboard cannot see reads.
    const std::uint64_t restoreDelayMs;
    const std::uint64_t interStepDelayMs;
    const std::uint64_t interKeyDelayMs;
    // The longest wait for the target to read a pasted text: a target that
    // never reads (a terminal given ^V) gets the earlier contents back then.
    // Behind a screen reader answering 300 ms per key, a target reads a
    // re-paste about 4 s after its paste key (every key of the hotkey and of
    // the paste queues before it).
    const std::uint64_t readBoundMs;

    // Each returns once the text is pasted, the last wait is over and the
    // pasteboard is restored: true, or false when the keyboard no longer went
    // to its window (or went nowhere or to one of ours from the start) and so
    // not all of it was sent. One dropped as the injector goes answers true:
    // there is no one left to tell.
    QCoro::Task<bool> paste(std::string text);
    QCoro::Task<bool> pasteSequence(std::vector<InjectionSegment> segments);
    // The same, handed over: each returns at once and the injection runs on
    // by itself in its turn, after every one asked for before it. When none
    // runs, its first paste or key stroke is sent before it returns; the
    // waits for the target that follow hold the caller back no longer.
    // `undelivered` runs when not all of it was sent.
    void startPaste(std::string text, std::function<void()> undelivered = {});
    void startPasteSequence(std::vector<InjectionSegment> segments, std::function<void()> undelivered = {});

    // An injection runs or waits for its turn.
    bool isBusy() const { return busy_; }

private:
    struct Turn;
    class HeldTurn;
    // What the running injection gives back when it ends.
    struct Restore {
        std::vector<platform::desktop::PasteboardItem> snapshot;
        std::uint64_t written = 0;
    };

    using Target = std::optional<platform::desktop::KeyTarget>;
    QCoro::Task<bool> pasteInTurn(std::string text, Target target);
    // Whether the keyboard still goes where the injection was asked for.
    bool stillAt(const Target& target);
    // Runs `undelivered` when the injection's answer is false.
    void handOver(QCoro::Task<bool> injection, std::function<void()> undelivered);
    std::vector<PasteboardItemSnapshot> capturePasteboard();
    // Puts the snapshot back unless the pasteboard changed since our last write
    // (someone copied meanwhile: theirs is newer than ours and is kept).
    void restorePasteboard(const std::vector<PasteboardItemSnapshot>& snapshot, std::uint64_t ourChangeCount);
    // Gives back what the running injection took.
    void finish();
    std::uint64_t putString(const std::string& text);
    platform::desktop::PostOutcome sendPasteStroke(const platform::desktop::KeyTarget& target);
    platform::desktop::PostOutcome postKeyStroke(std::int64_t keycode, std::uint64_t flags, const platform::desktop::KeyTarget& target);
    QCoro::Task<> wait(std::uint64_t milliseconds);
    // Until the target has read the text put last, or the bound has passed.
    QCoro::Task<> waitForRead();

    platform::desktop::Pasteboard& pasteboard_;
    platform::desktop::KeyPoster& keys_;
    std::shared_ptr<platform::desktop::TimerScheduler> timers_;
    Sleep sleep_;
    bool busy_ = false;
    std::deque<std::coroutine_handle<>> waiting_;  // for their turn, in order
    std::optional<Restore> pending_;
    // Injections run on by themselves: after each wait they look here before
    // touching the injector, which may be gone.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace velto
