#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "velto/core/EnginePreference.h"

namespace velto {

// The history views' text rules. Durations come from transcripts.json, which
// anyone may edit: one that is not finite counts as 0 and one beyond 64-bit
// whole seconds is clamped before any integer conversion.
struct HistoryTexts {
    HistoryTexts() = delete;

    // Whole seconds toward zero, clamped to the 64-bit range; 0 when not finite.
    static std::int64_t wholeSeconds(double seconds);
    // Runs between plain spaces (U+0020); other white space joins words.
    static std::int64_t wordCount(std::string_view text);
    // Words per minute toward zero; 0 for 0.1 s or less.
    static std::int64_t wpm(std::string_view text, double duration);
    // The same from the text's word count.
    static std::int64_t wpm(std::int64_t words, double duration);
    // "1:01": minutes never roll into hours.
    static std::string durationLabel(double duration);
    // "42s", "3m 5s", "2h 2m".
    static std::string formatDuration(double seconds);
    // The first grapheme upper-cased; "·" without a name.
    static std::string appInitial(const std::optional<std::string>& appName);
    // The history views' own label of an engine.
    static std::string_view engineLabel(EnginePreference preference);
};

// Calendar days and dates in a time zone and locale (ICU ids; empty means the
// system's). Main thread only.
class HistoryCalendar {
public:
    using TimePoint = std::chrono::system_clock::time_point;

    explicit HistoryCalendar(std::string timeZone = {}, std::string locale = {});
    ~HistoryCalendar();
    HistoryCalendar(HistoryCalendar&&) noexcept;
    HistoryCalendar& operator=(HistoryCalendar&&) noexcept;

    // Where the calendar day of `now` begins, the day before it and the day after.
    struct Days {
        TimePoint yesterday, today, tomorrow;
        bool isToday(TimePoint time) const { return time >= today && time < tomorrow; }
        bool isYesterday(TimePoint time) const { return time >= yesterday && time < today; }
    };
    // None when the calendar cannot place `now`.
    std::optional<Days> days(TimePoint now) const;
    // The short date style, no time.
    std::string shortDate(TimePoint time) const;
    // The medium date style and the short time style.
    std::string mediumDateShortTime(TimePoint time) const;
    // "just now", "5m ago", "3h ago", else the short date.
    std::string relativeTime(TimePoint now, TimePoint time) const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace velto
