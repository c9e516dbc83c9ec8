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
    explicit HeldTurn(TextInjector& injector) : injector_(injector) {}
    ~HeldTurn() {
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
};

QCoro::Task<> TextInjector::paste(std::string text) {
    co_await Turn{*this};
    HeldTurn held(*this);
    co_await pasteInTurn(std::move(text));
}

QCoro::Task<> TextInjector::pasteInTurn(std::string text) {
    auto snapshot = capturePasteboard();
    std::uint64_t written = putString(text);
    postKeyStroke(keyV, ModifierFlags::command);
    if (pasteboard_.seesReads())
        co_await waitForRead();
    else
        co_await wait(restoreDelayMs);
    restorePasteboard(snapshot, written);
}

QCoro::Task<> TextInjector::pasteSequence(std::vector<InjectionSegment> segments) {
    if (segments.empty()) co_return;
    co_await Turn{*this};
    HeldTurn held(*this);
    if (segments.size() == 1 && !segments.front().isKey()) {
        co_await pasteInTurn(segments.front().text());
        co_return;
    }
    auto snapshot = capturePasteboard();
    std::uint64_t written = pasteboard_.changeCount();
    for (const auto& segment : segments) {
        if (segment.isKey()) {
            postKeyStroke(segment.key().keycode, segment.key().modifiers);
            co_await wait(interKeyDelayMs);
            continue;
        }
        const auto& text = segment.text();
        if (text.empty()) continue;
        written = putString(text);
        postKeyStroke(keyV, ModifierFlags::command);
        // The next text must not replace this one before the target has it.
        if (pasteboard_.seesReads()) co_await waitForRead();
        co_await wait(interStepDelayMs);
    }
    if (!pasteboard_.seesReads()) co_await wait(restoreDelayMs);
    restorePasteboard(snapshot, written);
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

void TextInjector::postKeyStroke(std::int64_t keycode, std::uint64_t flags) {
    if (!keys_.postKeyStroke(keycode, flags))
        platform::desktop::logDesktop(platform::log::OsLogType::error, "TextInjector",
                                      "Cannot post key " + std::to_string(keycode) + "; nothing was sent");
}

QCoro::Task<> TextInjector::wait(std::uint64_t milliseconds) {
    co_await sleep_(std::chrono::milliseconds(milliseconds));
}

QCoro::Task<> TextInjector::waitForRead() {
    co_await sleepUnlessWoken(timers_, std::chrono::milliseconds(readBoundMs),
                              [this](std::function<void()> wake) { pasteboard_.whenRead(std::move(wake)); });
}

}  // namespace velto
