#pragma once

#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <utility>

namespace platform::concurrency {

// Why a stream ended, as its termination handler is told.
enum class StreamTermination { finished, cancelled };

// A one-way stream of values with an unbounded buffer: a producer side (StreamContinuation) that
// never waits, and reader handles (Stream) read with a blocking next(). The stream ends once: the
// producer finishes or fails it, a reader cancels it, a reader's wait is stopped through its stop
// token, or the last reader handle (or the last producer handle) is released. Its termination
// handler runs exactly once, on the thread that ended it, after every lock is released.
template <typename T>
class StreamContinuation;

template <typename T>
class Stream {
    struct State;

public:
    using Continuation = StreamContinuation<T>;

    // A new stream and its producer side.
    static std::pair<Stream, Continuation> make();

    // The next value, waiting for one. Nothing once the stream has ended and its buffer is
    // empty, or when it was cancelled (buffered values are dropped then); throws the producer's
    // failure once. A stop requested before or while waiting cancels the stream.
    std::optional<T> next(std::stop_token stop = {}) const {
        if (stop.stop_requested()) {
            cancel();
            return std::nullopt;
        }
        auto& state = *state_;
        std::unique_lock lock(state.mutex);
        const bool arrived = state.available.wait(lock, stop, [&] { return !state.values.empty() || state.ended; });
        if (!arrived) {
            lock.unlock();
            cancel();
            return std::nullopt;
        }
        if (!state.values.empty()) {
            T value = std::move(state.values.front());
            state.values.pop_front();
            return value;
        }
        if (state.error) std::rethrow_exception(std::exchange(state.error, nullptr));
        return std::nullopt;
    }

    // Ends the stream from the reader's side; values not yet read are dropped.
    void cancel() const { state_->end(nullptr, StreamTermination::cancelled); }

    // A handle that does not keep the stream alive. lock() gives a reader handle: a full one
    // while another reader handle exists, else one of the ended stream.
    class Weak {
    public:
        explicit Weak(const Stream& stream) : state_(stream.state_), life_(stream.life_) {}
        Stream lock() const { return Stream(state_, life_.lock()); }

    private:
        std::shared_ptr<State> state_;
        std::weak_ptr<void> life_;
    };

private:
    friend class StreamContinuation<T>;

    struct State {
        std::mutex mutex;
        std::condition_variable_any available;
        std::deque<T> values;
        bool ended = false;
        bool terminated = false;
        StreamTermination reason = StreamTermination::finished;
        std::exception_ptr error;
        std::function<void(StreamTermination)> onTermination;
        std::shared_ptr<void> whileRead;

        // Ends the stream (a no-op once ended) and runs the handler when it has not run yet.
        void end(std::exception_ptr failure, StreamTermination reason) {
            std::function<void(StreamTermination)> handler;
            {
                std::lock_guard lock(mutex);
                if (!ended) {
                    ended = true;
                    error = std::move(failure);
                    if (reason == StreamTermination::cancelled) values.clear();
                }
                if (!terminated) {
                    terminated = true;
                    this->reason = reason;
                    handler = std::exchange(onTermination, nullptr);
                }
            }
            available.notify_all();
            if (handler) handler(reason);
        }
    };

    // Shared by the reader handles; the last one going away cancels the stream.
    struct ReaderLife {
        explicit ReaderLife(std::shared_ptr<State> state) : state(std::move(state)) {}
        ReaderLife(const ReaderLife&) = delete;
        ReaderLife& operator=(const ReaderLife&) = delete;
        std::shared_ptr<State> state;
        ~ReaderLife() {
            state->end(nullptr, StreamTermination::cancelled);
            std::shared_ptr<void> owned;
            {
                std::lock_guard lock(state->mutex);
                owned = std::move(state->whileRead);
            }
        }
    };

    Stream(std::shared_ptr<State> state, std::shared_ptr<void> life) : state_(std::move(state)), life_(std::move(life)) {}

    std::shared_ptr<State> state_;
    std::shared_ptr<void> life_;
};

template <typename T>
class StreamContinuation {
public:
    // Appends a value; false (and the value dropped) once the stream has ended.
    bool yield(T value) const {
        auto& state = *state_;
        {
            std::lock_guard lock(state.mutex);
            if (state.ended) return false;
            state.values.push_back(std::move(value));
        }
        state.available.notify_one();
        return true;
    }

    void finish() const { state_->end(nullptr, StreamTermination::finished); }
    // The reader receives the error after the values sent before it.
    void fail(std::exception_ptr error) const {
        state_->end(error ? std::move(error) : std::make_exception_ptr(std::exception()), StreamTermination::finished);
    }

    // Installed once, before or after the end; after the end it runs at once, on this thread.
    void setOnTermination(std::function<void(StreamTermination)> handler) const {
        auto& state = *state_;
        StreamTermination reason;
        {
            std::lock_guard lock(state.mutex);
            if (!state.terminated) {
                state.onTermination = std::move(handler);
                return;
            }
            reason = state.reason;
        }
        if (handler) handler(reason);
    }

    // Keeps `owner` until the last reader handle is released, whose thread then lets it go (after
    // the termination handler has run).
    void keepWhileRead(std::shared_ptr<void> owner) const {
        std::lock_guard lock(state_->mutex);
        state_->whileRead = std::move(owner);
    }

private:
    friend class Stream<T>;
    using State = typename Stream<T>::State;

    // Shared by the producer handles; the last one going away finishes the stream.
    struct ProducerLife {
        explicit ProducerLife(std::shared_ptr<State> state) : state(std::move(state)) {}
        ProducerLife(const ProducerLife&) = delete;
        ProducerLife& operator=(const ProducerLife&) = delete;
        std::shared_ptr<State> state;
        ~ProducerLife() { state->end(nullptr, StreamTermination::finished); }
    };

    StreamContinuation(std::shared_ptr<State> state, std::shared_ptr<ProducerLife> life)
        : state_(std::move(state)), life_(std::move(life)) {}

    std::shared_ptr<State> state_;
    std::shared_ptr<ProducerLife> life_;
};

template <typename T>
std::pair<Stream<T>, StreamContinuation<T>> Stream<T>::make() {
    auto state = std::make_shared<State>();
    auto readerLife = std::make_shared<ReaderLife>(state);
    auto producerLife = std::make_shared<typename StreamContinuation<T>::ProducerLife>(state);
    return {Stream(state, std::move(readerLife)), StreamContinuation<T>(state, std::move(producerLife))};
}

}  // namespace platform::concurrency
