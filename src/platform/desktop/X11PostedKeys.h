#pragma once

#include <chrono>
#include <cstdint>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace platform::desktop {

// The key events this process posts through XTest, in the order it posts
// them, so that its own taps hear them as its own and not as the user's: a
// paste stroke, or the modifiers let go for it and pressed again, must not
// end, start or cancel a hotkey. Another program's XTest events (a screen
// reader, a test driver) come from the same device but not in this order, so
// they stay the user's. Safe from any thread.
class X11PostedKeys {
    struct Batch;
    struct Expected;

public:
    struct Key {
        unsigned keycode = 0;  // the X key code
        bool press = false;
        bool operator==(const Key&) const = default;
    };

    using Clock = std::function<std::chrono::steady_clock::time_point()>;
    // How long events whose server time never came stay expected once their posting ended.
    static constexpr std::chrono::seconds unknownTimeBound{5};

    // The events one poster is about to send, recorded before the first of
    // them goes out. Postings take turns for as long as each lives, so the
    // record's order is the server's.
    class Posting {
    public:
        explicit Posting(std::vector<Key> keys, Clock clock = std::chrono::steady_clock::now);
        ~Posting();
        Posting(const Posting&) = delete;
        Posting& operator=(const Posting&) = delete;

        // The server's time by which it handled every one of them (0: unknown).
        void handledBy(std::uint32_t serverTime);

    private:
        std::unique_lock<std::mutex> turn_;
        std::shared_ptr<Batch> batch_;
        Clock clock_;
    };

    // One tap's view: the events posted from when it is made, each expected
    // once, in order.
    class Reader {
    public:
        // `xtestKeyboards`: the devices XTest types through; nothing when
        // unknown, and then an event from any device may be ours.
        explicit Reader(std::optional<std::vector<int>> xtestKeyboards, Clock clock = std::chrono::steady_clock::now);
        ~Reader();
        Reader(const Reader&) = delete;
        Reader& operator=(const Reader&) = delete;

        // Whether the raw key event (its source device, X key code, direction
        // and server time) is the next one this process posted; it is then
        // taken, and not expected again.
        bool take(int sourceDevice, unsigned keycode, bool press, std::uint32_t time);
        // Whether events posted since it was made have yet to come.
        bool awaiting() const;

    private:
        std::unique_ptr<Expected> expected_;
        std::optional<std::vector<int>> xtestKeyboards_;
        Clock clock_;
    };

    // One of our taps holds the keyboard frozen for as long as one lives,
    // until this process's main thread answers what to do with a key. The
    // keyboard makes none of our posted events meanwhile, so a poster on that
    // thread must not wait for them.
    class AnswerAwaited {
    public:
        AnswerAwaited() { ++count(); }
        ~AnswerAwaited() { --count(); }
        AnswerAwaited(const AnswerAwaited&) = delete;
        AnswerAwaited& operator=(const AnswerAwaited&) = delete;
        static bool any() { return count() > 0; }

    private:
        static std::atomic<int>& count() {
            static std::atomic<int> n{0};
            return n;
        }
    };

private:
    struct Shared;
};

}  // namespace platform::desktop
