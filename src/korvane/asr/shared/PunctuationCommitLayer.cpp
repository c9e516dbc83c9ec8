#include "korvane/asr/shared/PunctuationCommitLayer.h"

#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <stop_token>
#include <thread>
#include <vector>

#include "korvane/shared/TextTrimming.h"
#include "platform/text/Unicode.h"

namespace korvane {

namespace {

// A character is white space when its first scalar is (line breaks included); trimming finds it.
bool isWhitespace(const std::string& character) {
    return !character.empty() && TextTrimming::trimmingWhitespaceAndNewlines(character).size() != character.size();
}

std::string joined(const std::vector<std::string>& characters, std::size_t from, std::size_t to) {
    std::string text;
    for (std::size_t i = from; i < to; ++i) text += characters[i];
    return text;
}

// Appends `piece`, with one space between where neither side brings white space.
void appendCommitted(std::string& committed, const std::string& piece) {
    if (!committed.empty() && !piece.empty()) {
        const auto last = platform::text::graphemeClusters(committed).back();
        const auto first = platform::text::graphemeClusters(piece).front();
        if (!isWhitespace(last) && !isWhitespace(first)) committed += ' ';
    }
    committed += piece;
}

}  // namespace

bool CommitReason::operator==(const CommitReason& other) const {
    if (kind_ != other.kind_) return false;
    return kind_ != Kind::punctuation || platform::text::canonicallyEquivalent(character_, other.character_);
}

struct PunctuationCommitLayer::State : std::enable_shared_from_this<State> {
    using Clock = platform::concurrency::Clock;

    State(double timeout, const std::set<std::string>& marks, bool commitOnTimeout, std::shared_ptr<Clock> clock)
        : debounceTimeout(timeout), commitOnTimeout(commitOnTimeout), clock(std::move(clock)) {
        // Characters compare by canonical equivalence, so the set holds composed forms.
        for (const auto& mark : marks) punctuationMarks.insert(platform::text::composed(mark));
        lastUpdateTime = this->clock->now();
    }

    std::mutex mutex;
    const double debounceTimeout;
    std::set<std::string> punctuationMarks;
    const bool commitOnTimeout;
    const std::shared_ptr<Clock> clock;
    std::string committedText;
    std::string ghostText;
    Clock::TimePoint lastUpdateTime;
    std::optional<std::stop_source> debounceTask;
    std::uint64_t debounceGeneration = 0;
    UpdateCallback updateCallback;
    bool closed = false;

    // Updates not yet handed to the callback, and who is handing them over.
    std::deque<CommitLayerUpdate> undelivered;
    std::optional<std::thread::id> deliverer;
    std::condition_variable deliveryDone;

    CommitLayerUpdate update(std::optional<CommitReason> reason) const {
        return CommitLayerUpdate{committedText, ghostText, committedText + ghostText, std::move(reason), clock->now()};
    }

    // Hands the update (and any queued behind it) to the callback with the mutex released.
    void deliver(std::unique_lock<std::mutex>& lock, CommitLayerUpdate next) {
        undelivered.push_back(std::move(next));
        if (deliverer) return;
        deliverer = std::this_thread::get_id();
        while (!undelivered.empty()) {
            CommitLayerUpdate current = std::move(undelivered.front());
            undelivered.pop_front();
            UpdateCallback callback = updateCallback;
            if (!callback) continue;
            lock.unlock();
            callback(current);
            lock.lock();
        }
        deliverer.reset();
        deliveryDone.notify_all();
    }

    void invalidateDebounce() {
        if (debounceTask) debounceTask->request_stop();
        debounceTask.reset();
        ++debounceGeneration;  // wraps at 2^64
    }

    void touch() {
        invalidateDebounce();
        lastUpdateTime = clock->now();
    }

    void startDebounceTimer() {
        invalidateDebounce();
        // With nothing to commit on timeout, or no finite timeout, the timer could only expire.
        if (!commitOnTimeout || !std::isfinite(debounceTimeout)) return;
        const std::uint64_t generation = debounceGeneration;
        const double nanoseconds = std::trunc(debounceTimeout * 1e9);
        const auto delay =
            nanoseconds < 0x1p63 ? std::chrono::nanoseconds(static_cast<std::int64_t>(nanoseconds)) : std::chrono::nanoseconds::max();
        debounceTask.emplace();
        // The timer holds the state weakly: a discarded layer is not kept alive by it.
        clock->schedule(
            delay,
            [weak = weak_from_this(), generation] {
                if (auto state = weak.lock()) state->debounceExpired(generation);
            },
            debounceTask->get_token());
    }

    void debounceExpired(std::uint64_t generation) {
        std::unique_lock lock(mutex);
        // Any operation since the timer started has moved the generation on.
        if (closed || generation != debounceGeneration) return;
        if (auto committed = commitGhostText(CommitReason::debounceTimeout())) deliver(lock, std::move(*committed));
    }

    std::optional<CommitLayerUpdate> commitGhostText(CommitReason reason) {
        if (ghostText.empty()) return std::nullopt;
        appendCommitted(committedText, ghostText);
        ghostText.clear();
        return update(std::move(reason));
    }

    CommitLayerUpdate processPartialText(const std::string& text) {
        std::unique_lock lock(mutex);
        touch();
        const std::vector<std::string> characters = platform::text::graphemeClusters(text);
        std::optional<std::size_t> mark;
        for (std::size_t i = characters.size(); i-- > 0;) {
            if (punctuationMarks.contains(platform::text::composed(characters[i]))) {
                mark = i;
                break;
            }
        }
        std::optional<CommitReason> reason;
        if (mark) {
            const std::size_t afterMark = *mark + 1;
            std::size_t rest = afterMark;
            while (rest < characters.size() && isWhitespace(characters[rest])) ++rest;
            const std::string separator = rest > afterMark ? joined(characters, afterMark, rest) : " ";
            appendCommitted(committedText, joined(characters, 0, afterMark) + separator);
            ghostText = joined(characters, rest, characters.size());
            reason = CommitReason::punctuation(characters[*mark]);
        } else {
            ghostText = joined(characters, 0, characters.size());
            startDebounceTimer();
        }
        CommitLayerUpdate result = update(std::move(reason));
        deliver(lock, result);
        return result;
    }

    CommitLayerUpdate commitAll(CommitReason reason) {
        std::unique_lock lock(mutex);
        touch();
        commitGhostText(reason);
        CommitLayerUpdate result = update(std::move(reason));
        deliver(lock, result);
        return result;
    }

    void reset() {
        std::unique_lock lock(mutex);
        touch();
        committedText.clear();
        ghostText.clear();
        deliver(lock, update(std::nullopt));
    }

    void close() {
        std::unique_lock lock(mutex);
        closed = true;
        invalidateDebounce();
        updateCallback = nullptr;
        // A callback that destroys its own layer cannot wait for itself.
        deliveryDone.wait(lock, [&] { return !deliverer || *deliverer == std::this_thread::get_id(); });
    }
};

PunctuationCommitLayer::PunctuationCommitLayer(double debounceTimeout, const std::set<std::string>& punctuationMarks, bool commitOnTimeout,
                                               std::shared_ptr<platform::concurrency::Clock> clock)
    : state_(std::make_shared<State>(debounceTimeout, punctuationMarks, commitOnTimeout, std::move(clock))) {}

PunctuationCommitLayer::~PunctuationCommitLayer() {
    state_->close();
}

CommitLayerUpdate PunctuationCommitLayer::processPartialText(const std::string& text) {
    return state_->processPartialText(text);
}

CommitLayerUpdate PunctuationCommitLayer::processEOU() {
    return state_->commitAll(CommitReason::endOfUtterance());
}

CommitLayerUpdate PunctuationCommitLayer::manualCommit() {
    return state_->commitAll(CommitReason::manualCommit());
}

void PunctuationCommitLayer::reset() {
    state_->reset();
}

void PunctuationCommitLayer::setUpdateCallback(UpdateCallback callback) {
    std::lock_guard lock(state_->mutex);
    state_->updateCallback = std::move(callback);
}

}  // namespace korvane
