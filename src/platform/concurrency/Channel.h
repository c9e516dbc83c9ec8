#pragma once

#include <condition_variable>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <utility>

namespace platform::concurrency {

// An unbounded stream of values from any number of producers, read with a blocking next().
// Copies are handles to the same channel. The channel ends once, normally (finish) or with an
// error (fail); values sent before the end are still delivered, values sent after it are dropped.
template <typename T>
class Channel {
public:
    Channel() : state_(std::make_shared<State>()) {}

    // Appends a value for the reader; false (and the value dropped) once the channel has ended.
    bool send(T value) const {
        {
            std::lock_guard lock(state_->mutex);
            if (state_->ended) return false;
            state_->values.push_back(std::move(value));
        }
        state_->available.notify_one();
        return true;
    }

    // Ends the channel normally; a second end of either kind changes nothing.
    void finish() const { end(nullptr); }
    // Ends the channel with an error, which the reader receives after the buffered values.
    void fail(std::exception_ptr error) const { end(error ? std::move(error) : std::make_exception_ptr(std::exception())); }

    // The next value, waiting for one. Nothing when the channel finished (or after its error was
    // thrown once), or when `stop` is requested before a value arrives; throws the failure error.
    std::optional<T> next(std::stop_token stop = {}) const {
        std::unique_lock lock(state_->mutex);
        state_->available.wait(lock, stop, [&] { return !state_->values.empty() || state_->ended; });
        if (!state_->values.empty()) {
            T value = std::move(state_->values.front());
            state_->values.pop_front();
            return value;
        }
        if (state_->error) std::rethrow_exception(std::exchange(state_->error, nullptr));
        return std::nullopt;
    }

    // Whether finish or fail has been called (values may still be waiting to be read).
    bool hasEnded() const {
        std::lock_guard lock(state_->mutex);
        return state_->ended;
    }

    friend bool operator==(const Channel& a, const Channel& b) { return a.state_ == b.state_; }

private:
    struct State {
        std::mutex mutex;
        std::condition_variable_any available;
        std::deque<T> values;
        bool ended = false;
        std::exception_ptr error;
    };

    void end(std::exception_ptr error) const {
        {
            std::lock_guard lock(state_->mutex);
            if (state_->ended) return;
            state_->ended = true;
            state_->error = std::move(error);
        }
        state_->available.notify_all();
    }

    std::shared_ptr<State> state_;
};

}  // namespace platform::concurrency
