#include "velto/core/indicators/ElapsedTime.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>

#include "platform/desktop/TimerScheduler.h"

namespace velto {

namespace {
// Far beyond any recording, and small enough for exact whole seconds.
constexpr double longestShown = 1e15;

double shownSeconds(double seconds) {
    return seconds > 0 ? std::min(seconds, longestShown) : 0;  // also NaN and -0
}
}  // namespace

std::string minutesAndSeconds(double seconds) {
    const auto whole = std::int64_t(shownSeconds(seconds));
    const std::int64_t remainder = whole % 60;
    return std::to_string(whole / 60) + (remainder < 10 ? ":0" : ":") + std::to_string(remainder);
}

std::string secondsWithTenths(double seconds) {
    // to_chars, not printf: the same decimal point in every locale.
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, shownSeconds(seconds), std::chars_format::fixed, 1);
    return std::string(buffer, result.ptr) + "s";
}

double secondsBetween(std::chrono::system_clock::time_point start, std::chrono::system_clock::time_point now) {
    return std::chrono::duration<double>(now - start).count();
}

ElapsedTimeCounter::ElapsedTimeCounter(platform::desktop::TimerScheduler& timers, WallClock clock, std::chrono::milliseconds tick,
                                       std::function<void(double)> write)
    : timers_(timers), clock_(std::move(clock)), tick_(tick), write_(std::move(write)) {}

ElapsedTimeCounter::~ElapsedTimeCounter() = default;

void ElapsedTimeCounter::restart() {
    start_ = clock_();
    scheduleTick();
}

void ElapsedTimeCounter::adopt(std::chrono::system_clock::time_point start) {
    start_ = start;
    write_(secondsBetween(start, clock_()));
    scheduleTick();
}

void ElapsedTimeCounter::stop() {
    timer_.reset();
}

void ElapsedTimeCounter::scheduleTick() {
    const auto start = start_.value_or(clock_());
    // The pending tick dies with this object, so `this` outlives it.
    timer_ = timers_.schedule(tick_, [this, start] {
        write_(secondsBetween(start, clock_()));
        scheduleTick();
    });
}

}  // namespace velto
