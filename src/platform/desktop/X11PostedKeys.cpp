#include "platform/desktop/X11PostedKeys.h"

#include <algorithm>
#include <deque>

#include "platform/desktop/KeyEvent.h"

namespace platform::desktop {

namespace {
// A tap that reads nothing more (its connection lost) keeps no more than this.
constexpr std::size_t maxExpected = 1024;
}  // namespace

struct X11PostedKeys::Batch {
    std::uint32_t handledBy = 0;  // the server's time; 0 while unknown
    std::optional<std::chrono::steady_clock::time_point> finishedAt;
};

struct X11PostedKeys::Expected {
    struct Entry {
        Key key;
        std::shared_ptr<const Batch> batch;
    };
    std::deque<Entry> entries;
};

struct X11PostedKeys::Shared {
    std::mutex turn;   // held by a posting from its record to its end
    std::mutex mutex;  // guards the rest, and every batch and reader's entries
    std::vector<Expected*> readers;

    static Shared& get() {
        static Shared shared;
        return shared;
    }
};

X11PostedKeys::Posting::Posting(std::vector<Key> keys, Clock clock)
    : turn_(Shared::get().turn), batch_(std::make_shared<Batch>()), clock_(std::move(clock)) {
    Shared& shared = Shared::get();
    std::lock_guard lock(shared.mutex);
    for (Expected* reader : shared.readers) {
        for (const Key& key : keys) reader->entries.push_back({key, batch_});
        while (reader->entries.size() > maxExpected) reader->entries.pop_front();
    }
}

X11PostedKeys::Posting::~Posting() {
    const auto now = clock_();
    std::lock_guard lock(Shared::get().mutex);
    batch_->finishedAt = now;
}

void X11PostedKeys::Posting::handledBy(std::uint32_t serverTime) {
    std::lock_guard lock(Shared::get().mutex);
    batch_->handledBy = serverTime;
}

X11PostedKeys::Reader::Reader(std::optional<std::vector<int>> xtestKeyboards, Clock clock)
    : expected_(std::make_unique<Expected>()), xtestKeyboards_(std::move(xtestKeyboards)), clock_(std::move(clock)) {
    Shared& shared = Shared::get();
    std::lock_guard lock(shared.mutex);
    shared.readers.push_back(expected_.get());
}

X11PostedKeys::Reader::~Reader() {
    Shared& shared = Shared::get();
    std::lock_guard lock(shared.mutex);
    std::erase(shared.readers, expected_.get());
}

bool X11PostedKeys::Reader::take(int sourceDevice, unsigned keycode, bool press, std::uint32_t time) {
    const auto now = clock_();
    std::lock_guard lock(Shared::get().mutex);
    auto& entries = expected_->entries;
    // An event the server made after it had handled a posting is none of
    // that posting's, nor of any before it: what of them has not come by now
    // never will.
    const auto handledBefore = [&](const Expected::Entry& entry) {
        return entry.batch->handledBy != 0 && time != 0 && isLaterTime(time, entry.batch->handledBy);
    };
    if (auto last = std::find_if(entries.rbegin(), entries.rend(), handledBefore); last != entries.rend())
        entries.erase(entries.begin(), last.base());
    // Without the server's time only the clock tells, generously: the tap's
    // thread may be slow to read what the server sent.
    while (!entries.empty() && entries.front().batch->handledBy == 0 && entries.front().batch->finishedAt &&
           now - *entries.front().batch->finishedAt > unknownTimeBound)
        entries.pop_front();

    if (xtestKeyboards_ && std::find(xtestKeyboards_->begin(), xtestKeyboards_->end(), sourceDevice) == xtestKeyboards_->end())
        return false;
    if (entries.empty() || !(entries.front().key == Key{keycode, press})) return false;
    entries.pop_front();
    return true;
}

bool X11PostedKeys::Reader::awaiting() const {
    std::lock_guard lock(Shared::get().mutex);
    return !expected_->entries.empty();
}

}  // namespace platform::desktop
