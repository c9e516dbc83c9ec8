#include "velto/core/settings/history/HistoryTexts.h"

#include <fmt/format.h>
#include <unicode/calendar.h>
#include <unicode/datefmt.h>
#include <unicode/timezone.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <cmath>
#include <limits>

#include "platform/text/Unicode.h"

namespace velto {

std::int64_t HistoryTexts::wholeSeconds(double seconds) {
    if (!std::isfinite(seconds)) return 0;
    // 2^63 is exact as a double; anything at or past it would overflow the cast.
    constexpr double limit = 9223372036854775808.0;
    if (seconds >= limit) return std::numeric_limits<std::int64_t>::max();
    if (seconds <= -limit) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(std::trunc(seconds));
}

std::int64_t HistoryTexts::wordCount(std::string_view text) {
    // A word starts at each character other than a space that opens the text or follows one.
    // Counted sixteen bytes at a time: the pane counts every transcript when the history
    // changes, 16 MiB for a full file.
    if (text.empty()) return 0;
    std::int64_t count = text.front() != ' ';
    std::size_t i = 1;
#if defined(__SSE2__)
    const __m128i space = _mm_set1_epi8(' ');
    while (i + 16 <= text.size()) {
        __m128i starts = _mm_setzero_si128();  // per byte lane, for at most 255 blocks
        for (int block = 0; block < 255 && i + 16 <= text.size(); ++block, i += 16) {
            const __m128i here = _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + i)), space);
            const __m128i before = _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + i - 1)), space);
            starts = _mm_sub_epi8(starts, _mm_andnot_si128(here, before));  // one more where a space comes before another
        }
        const __m128i sums = _mm_sad_epu8(starts, _mm_setzero_si128());
        count += _mm_cvtsi128_si64(sums) + _mm_cvtsi128_si64(_mm_unpackhi_epi64(sums, sums));
    }
#endif
    for (; i < text.size(); ++i) count += text[i] != ' ' && text[i - 1] == ' ';
    return count;
}

std::int64_t HistoryTexts::wpm(std::string_view text, double duration) {
    return duration > 0.1 ? wpm(wordCount(text), duration) : 0;
}

std::int64_t HistoryTexts::wpm(std::int64_t words, double duration) {
    if (!(duration > 0.1)) return 0;
    return wholeSeconds(static_cast<double>(words) / (duration / 60));
}

std::string HistoryTexts::durationLabel(double duration) {
    const std::int64_t d = wholeSeconds(duration);
    return fmt::format("{}:{:02d}", d / 60, d % 60);
}

std::string HistoryTexts::formatDuration(double seconds) {
    const std::int64_t s = wholeSeconds(seconds);
    if (s < 60) return fmt::format("{}s", s);
    if (s < 3600) return fmt::format("{}m {}s", s / 60, s % 60);
    return fmt::format("{}h {}m", s / 3600, (s % 3600) / 60);
}

std::string HistoryTexts::appInitial(const std::optional<std::string>& appName) {
    if (!appName || appName->empty()) return "·";
    const auto graphemes = platform::text::graphemeClusters(*appName);
    return graphemes.empty() ? std::string("·") : platform::text::uppercased(graphemes.front());
}

std::string_view HistoryTexts::engineLabel(EnginePreference preference) {
    return shortName(preference);  // the same short labels
}

struct HistoryCalendar::Impl {
    std::unique_ptr<icu::TimeZone> zone;
    icu::Locale locale;
    // Made once: a formatter costs far more to make than to use, and each row shows a date.
    std::unique_ptr<icu::DateFormat> shortDate, mediumDateShortTime;

    static UDate udate(TimePoint time) {
        return static_cast<UDate>(std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count());
    }

    static TimePoint timePoint(UDate date) {
        return TimePoint(std::chrono::duration_cast<TimePoint::duration>(std::chrono::duration<double, std::milli>(date)));
    }

    std::string format(std::unique_ptr<icu::DateFormat>& formatter, icu::DateFormat::EStyle dateStyle, icu::DateFormat::EStyle timeStyle,
                       TimePoint time) const {
        if (!formatter) {
            formatter.reset(icu::DateFormat::createDateTimeInstance(dateStyle, timeStyle, locale));
            if (!formatter) return {};
            formatter->setTimeZone(*zone);
        }
        icu::UnicodeString text;
        formatter->format(udate(time), text);
        std::string out;
        text.toUTF8String(out);
        return out;
    }
};

HistoryCalendar::HistoryCalendar(std::string timeZone, std::string locale) : impl_(std::make_unique<Impl>()) {
    impl_->zone.reset(timeZone.empty() ? icu::TimeZone::createDefault()
                                       : icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(timeZone)));
    impl_->locale = locale.empty() ? icu::Locale::getDefault() : icu::Locale(locale.c_str());
}

HistoryCalendar::~HistoryCalendar() = default;
HistoryCalendar::HistoryCalendar(HistoryCalendar&&) noexcept = default;
HistoryCalendar& HistoryCalendar::operator=(HistoryCalendar&&) noexcept = default;

std::optional<HistoryCalendar::Days> HistoryCalendar::days(TimePoint now) const {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Calendar> calendar(icu::Calendar::createInstance(impl_->zone->clone(), impl_->locale, status));
    if (U_FAILURE(status)) return std::nullopt;
    // The first moment of a day: midnight, or the first hour there is when a clock change skips it.
    const auto dayStart = [&](int offset) {
        calendar->setTime(Impl::udate(now), status);
        calendar->add(UCAL_DATE, offset, status);
        for (auto field : {UCAL_HOUR_OF_DAY, UCAL_MINUTE, UCAL_SECOND, UCAL_MILLISECOND}) calendar->set(field, 0);
        return Impl::timePoint(calendar->getTime(status));
    };
    Days days{dayStart(-1), dayStart(0), dayStart(1)};
    if (U_FAILURE(status)) return std::nullopt;
    return days;
}

std::string HistoryCalendar::shortDate(TimePoint time) const {
    return impl_->format(impl_->shortDate, icu::DateFormat::kShort, icu::DateFormat::kNone, time);
}

std::string HistoryCalendar::mediumDateShortTime(TimePoint time) const {
    return impl_->format(impl_->mediumDateShortTime, icu::DateFormat::kMedium, icu::DateFormat::kShort, time);
}

std::string HistoryCalendar::relativeTime(TimePoint now, TimePoint time) const {
    // In seconds: nanosecond time points centuries apart overflow when subtracted.
    using std::chrono::seconds;
    const std::int64_t delta =
        std::chrono::floor<seconds>(now).time_since_epoch().count() - std::chrono::floor<seconds>(time).time_since_epoch().count();
    if (delta < 60) return "just now";
    if (delta < 3600) return fmt::format("{}m ago", delta / 60);
    if (delta < 86400) return fmt::format("{}h ago", delta / 3600);
    return shortDate(time);
}

}  // namespace velto
