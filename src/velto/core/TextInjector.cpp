#include "velto/core/TextInjector.h"

#include <functional>
#include <memory>

#include "platform/desktop/DesktopLog.h"
#include "platform/desktop/QtTimerScheduler.h"
#include "velto/core/MainTask.h"
#include "velto/core/MainThread.h"
#include "velto/core/ModifierFlags.h"

namespace velto {

namespace {
constexpr std::int64_t keyV = 9;
using platform::desktop::PostOutcome;

void logKeyboardElsewhere() {
    platform::desktop::logDesktop(platform::log::OsLogType::info, "TextInjector",
                                  "The keyboard is no longer where the text was asked for; the rest of it was not sent");
}
}

TextInjector::TextInjector(platform::desktop::Pasteboard& pasteboard, platform::desktop::KeyPoster& keys, std::uint64_t restoreDelayMs,
                           std::uint64_t interStepDelayMs, std::uint64_t interKeyDelayMs, Sleep sleep, std::uint64_t readBoundMs,
                           std::shared_ptr<platform::desktop::TimerScheduler> timers)
    : restoreDelayMs(restoreDelayMs), interStepDelayMs(interStepDelayMs), interKeyDelayMs(interKeyDelayMs), readBoundMs(readBoundMs),
      pasteboard_(pasteboard), keys_(keys), timers_(std::move(timers)), sleep_(std::move(sleep)) {
    if (!timers_) timers_ = std::make_shared<platform::desktop::QtTimerScheduler>();
    if (!sleep_)
        sleep_ = [timers = timers_](std::chrono::milliseconds duration) -> QCoro::Task<> { co_await sleepFor(timers, duration); };
}

// Waits until no other injection runs, then holds the turn. Trivially
// destructible on purpose: GCC 12 may destroy a co_await operand's
// temporaries twice.
struct TextInjector::Turn {
    TextInjector& injector;
    bool await_ready() noexcept {
        if (injector.busy_) return false;
        injector.busy_ = true;
        return true;
    }
    void await_suspend(std::coroutine_handle<> handle) { injector.waiting_.push_back(handle); }
    void await_resume() const noexcept {}
};

// Hands the turn on to the next waiting injection when the holder ends.
class TextInjector::HeldTurn {
public:
    explicit HeldTurn(TextInjector& injector) : injector_(injector), alive_(injector.alive_) {}
    ~HeldTurn() {
        if (!*alive_) return;
        if (injector_.waiting_.empty()) {
            injector_.busy_ = false;
            return;
        }
        auto next = injector_.waiting_.front();
        injector_.waiting_.pop_front();
        startOnMainThread([next] { next.resume(); });
    }
    HeldTurn(const HeldTurn&) = delete;
    HeldTurn& operator=(const HeldTurn&) = delete;

private:
    TextInjector& injector_;
    std::shared_ptr<bool> alive_;
};

TextInjector::~TextInjector() {
    *alive_ = false;
    // The user's pasteboard must not stay replaced by ours.
    if (auto restore = std::exchange(pending_, std::nullopt)) restorePasteboard(restore->snapshot, restore->written);
    // Each sees the injector gone and ends without a paste.
    for (auto waiting = std::exchange(waiting_, {}); auto handle : waiting) handle.resume();
}

QCoro::Task<bool> TextInjector::paste(std::string text) {
    const auto alive = alive_;
    const Target target = keys_.keyboardTarget();
    co_await Turn{*this};
    // Gone: there is no one left to tell.
    if (!*alive) co_return true;
    HeldTurn held(*this);
    co_return co_await pasteInTurn(std::move(text), target);
}

void TextInjector::startPaste(std::string text, std::function<void()> undelivered) {
    handOver(paste(std::move(text)), std::move(undelivered));
}

void TextInjector::startPasteSequence(std::vector<InjectionSegment> segments, std::function<void()> undelivered) {
    handOver(pasteSequence(std::move(segments)), std::move(undelivered));
}

namespace {

QCoro::Task<> tellIfUndelivered(QCoro::Task<bool> injection, std::function<void()> undelivered, std::shared_ptr<bool> alive) {
    const bool delivered = co_await injection;
    if (!delivered && *alive && undelivered) undelivered();
}

}  // namespace

void TextInjector::handOver(QCoro::Task<bool> injection, std::function<void()> undelivered) {
    // Runs on by itself; the coroutine frames go when it ends.
    auto running = tellIfUndelivered(std::move(injection), std::move(undelivered), alive_);
}

bool TextInjector::stillAt(const Target& target) {
    // No stroke of ours ever reaches a window of ours (a hotkey capture sheet
    // would take it for the user's keys).
    if (target && !target->ours && keys_.keyboardTarget() == target) return true;
    logKeyboardElsewhere();
    return false;
}

QCoro::Task<bool> TextInjector::pasteInTurn(std::string text, Target target) {
    const auto alive = alive_;
    // The keyboard went elsewhere while the paste waited its turn: the text
    // must not reach another window, nor the pasteboard.
    if (!stillAt(target)) co_return false;
    pending_ = Restore{capturePasteboard(), putString(text)};
    const auto sent = sendPasteStroke(*target);
    if (sent == PostOutcome::elsewhere) {
        finish();
        co_return false;
    }
    if (sent == PostOutcome::posted && pasteboard_.seesReads())
        co_await waitForRead();
    else
        co_await wait(restoreDelayMs);
    if (!*alive) co_return true;
    finish();
    co_return true;
}

QCoro::Task<bool> TextInjector::pasteSequence(std::vector<InjectionSegment> segments) {
    if (segments.empty()) co_return true;
    const auto alive = alive_;
    const Target target = keys_.keyboardTarget();
    co_await Turn{*this};
    if (!*alive) co_return true;
    HeldTurn held(*this);
    if (segments.size() == 1 && !segments.front().isKey()) co_return co_await pasteInTurn(segments.front().text(), target);
    if (!stillAt(target)) co_return false;
    pending_ = Restore{capturePasteboard(), pasteboard_.changeCount()};
    for (const auto& segment : segments) {
        if (segment.isKey()) {
            if (postKeyStroke(segment.key().keycode, segment.key().modifiers, *target) == PostOutcome::elsewhere) {
                finish();
                co_return false;
            }
            co_await wait(interKeyDelayMs);
            if (!*alive) co_return true;
            continue;
        }
        const auto& text = segment.text();
        if (text.empty()) continue;
        // Someone copied since our last write: that copy, not what was there
        // before the sequence, is what the pasteboard holds once it ends.
        if (pasteboard_.changeCount() != pending_->written) pending_->snapshot = capturePasteboard();
        pending_->written = putString(text);
        const auto sent = sendPasteStroke(*target);
        if (sent == PostOutcome::elsewhere) {
            finish();
            co_return false;
        }
        // The next text must not replace this one before the target has it.
        if (sent == PostOutcome::posted && pasteboard_.seesReads()) co_await waitForRead();
        if (!*alive) co_return true;
        co_await wait(interStepDelayMs);
        if (!*alive) co_return true;
    }
    if (!pasteboard_.seesReads()) co_await wait(restoreDelayMs);
    if (!*alive) co_return true;
    finish();
    co_return true;
}

void TextInjector::finish() {
    if (auto restore = std::exchange(pending_, std::nullopt)) restorePasteboard(restore->snapshot, restore->written);
}

std::vector<TextInjector::PasteboardItemSnapshot> TextInjector::capturePasteboard() {
    std::vector<PasteboardItemSnapshot> snapshot;
    auto items = pasteboard_.itemTypes();
    if (!items) return snapshot;
    for (std::size_t index = 0; index < items->size(); ++index) {
        PasteboardItemSnapshot item;
        for (const auto& type : (*items)[index])
            if (auto data = pasteboard_.data(index, type)) item.typedData.emplace_back(type, std::move(*data));
        if (!item.typedData.empty()) snapshot.push_back(std::move(item));
    }
    return snapshot;
}

void TextInjector::restorePasteboard(const std::vector<PasteboardItemSnapshot>& snapshot, std::uint64_t ourChangeCount) {
    if (pasteboard_.changeCount() != ourChangeCount) {
        platform::desktop::logDesktop(platform::log::OsLogType::info, "TextInjector",
                                      "The pasteboard changed while pasting; its new contents are kept");
        return;
    }
    pasteboard_.clearContents();
    if (snapshot.empty()) return;
    pasteboard_.writeItems(snapshot);
}

std::uint64_t TextInjector::putString(const std::string& text) {
    pasteboard_.clearContents();
    pasteboard_.setString(text);
    return pasteboard_.changeCount();
}

PostOutcome TextInjector::sendPasteStroke(const platform::desktop::KeyTarget& target) {
    auto outcome = PostOutcome::failed;
    pasteboard_.sendPasteStroke([&] {
        outcome = postKeyStroke(keyV, ModifierFlags::command, target);
        return outcome == PostOutcome::posted;
    });
    return outcome;
}

PostOutcome TextInjector::postKeyStroke(std::int64_t keycode, std::uint64_t flags, const platform::desktop::KeyTarget& target) {
    const auto outcome = keys_.postKeyStroke(keycode, flags, target);
    if (outcome == PostOutcome::failed)
        platform::desktop::logDesktop(platform::log::OsLogType::error, "TextInjector",
                                      "Cannot post key " + std::to_string(keycode) + "; nothing was sent");
    if (outcome == PostOutcome::elsewhere) logKeyboardElsewhere();
    return outcome;
}

QCoro::Task<> TextInjector::wait(std::uint64_t milliseconds) {
    co_await sleep_(std::chrono::milliseconds(milliseconds));
}

QCoro::Task<> TextInjector::waitForRead() {
    co_await sleepUnlessWoken(timers_, std::chrono::milliseconds(readBoundMs),
                              [this](std::function<void()> wake) { pasteboard_.whenRead(std::move(wake)); });
}

}  // namespace velto
