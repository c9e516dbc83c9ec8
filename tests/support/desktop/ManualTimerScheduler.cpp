#include "support/desktop/ManualTimerScheduler.h"

#include <algorithm>

namespace testsupport {

namespace {
class Handle : public platform::desktop::ScheduledTimer {
public:
    explicit Handle(std::shared_ptr<bool> live) : live_(std::move(live)) {}
    ~Handle() override { *live_ = false; }

private:
    std::shared_ptr<bool> live_;
};
}  // namespace

std::unique_ptr<platform::desktop::ScheduledTimer> ManualTimerScheduler::schedule(std::chrono::milliseconds delay,
                                                                                  std::function<void()> action) {
    requestedDelays_.push_back(delay);
    auto live = std::make_shared<bool>(true);
    entries_.push_back({now_ + delay, std::move(action), live});
    return std::make_unique<Handle>(live);
}

void ManualTimerScheduler::advance(std::chrono::milliseconds by) {
    const auto target = now_ + by;
    for (;;) {
        std::erase_if(entries_, [](const Entry& entry) { return !*entry.live; });
        auto next = std::min_element(entries_.begin(), entries_.end(), [](const Entry& a, const Entry& b) { return a.due < b.due; });
        if (next == entries_.end() || next->due > target) break;
        now_ = next->due;
        Entry entry = std::move(*next);
        entries_.erase(next);
        *entry.live = false;
        entry.action();  // may schedule more
    }
    now_ = target;
}

std::size_t ManualTimerScheduler::pendingCount() const {
    return static_cast<std::size_t>(std::count_if(entries_.begin(), entries_.end(), [](const Entry& entry) { return *entry.live; }));
}

}  // namespace testsupport
