#include "velto/core/TranscriptStore.h"

#include <fmt/format.h>

#include <cmath>
#include <nlohmann/json.hpp>

#include "velto/core/JsonCoding.h"

namespace velto {

namespace {
using nlohmann::json;
using nlohmann::ordered_json;
using TimePoint = std::chrono::system_clock::time_point;

// "2024-05-01T09:30:00Z": UTC, whole seconds (the fraction is dropped).
std::string internetDateTime(TimePoint time) {
    using namespace std::chrono;
    auto seconds = floor<std::chrono::seconds>(time);
    auto day = floor<days>(seconds);
    year_month_day date(day);
    hh_mm_ss clock(seconds - day);
    return fmt::format("{:04d}-{:02d}-{:02d}T{:02d}:{:02d}:{:02d}Z", static_cast<int>(date.year()), static_cast<unsigned>(date.month()),
                       static_cast<unsigned>(date.day()), clock.hours().count(), clock.minutes().count(), clock.seconds().count());
}

// The internet date-time form without fractional seconds: a "Z" or a
// "+hh:mm"/"-hh:mm" offset.
std::optional<TimePoint> parseInternetDateTime(std::string_view s) {
    using namespace std::chrono;
    auto number = [&](std::size_t at, std::size_t digits) -> std::optional<int> {
        if (at + digits > s.size()) return std::nullopt;
        int value = 0;
        for (std::size_t i = at; i < at + digits; ++i) {
            if (s[i] < '0' || s[i] > '9') return std::nullopt;
            value = value * 10 + (s[i] - '0');
        }
        return value;
    };
    auto at = [&](std::size_t i, char c) { return i < s.size() && s[i] == c; };
    auto y = number(0, 4), mo = number(5, 2), d = number(8, 2), h = number(11, 2), mi = number(14, 2), sec = number(17, 2);
    if (!y || !mo || !d || !h || !mi || !sec || !at(4, '-') || !at(7, '-') || !at(10, 'T') || !at(13, ':') || !at(16, ':'))
        return std::nullopt;
    year_month_day date{year(*y), month(static_cast<unsigned>(*mo)), day(static_cast<unsigned>(*d))};
    if (!date.ok() || *h > 23 || *mi > 59 || *sec > 59) return std::nullopt;

    int offsetMinutes = 0;
    if (s.size() == 20 && s[19] == 'Z') {
    } else if (s.size() == 25 && (s[19] == '+' || s[19] == '-') && at(22, ':')) {
        auto oh = number(20, 2), om = number(23, 2);
        if (!oh || !om || *oh > 23 || *om > 59) return std::nullopt;
        offsetMinutes = (*oh * 60 + *om) * (s[19] == '-' ? -1 : 1);
    } else {
        return std::nullopt;
    }
    // Whole seconds cannot overflow for four-digit years; the clock's own time points (nanoseconds
    // here) only reach about 1677 to 2262, and a time outside that does not decode.
    const sys_seconds utc = sys_days(date) + hours(*h) + minutes(*mi) + seconds(*sec) - minutes(offsetMinutes);
    if (utc < ceil<std::chrono::seconds>(TimePoint::min()) || utc > floor<std::chrono::seconds>(TimePoint::max())) return std::nullopt;
    return time_point_cast<TimePoint::duration>(utc);
}

std::optional<TranscriptStore::Entry> decodeEntry(const json& element) {
    auto* idValue = JsonCoding::member(element, "id");
    auto* textValue = JsonCoding::member(element, "text");
    auto* timestampValue = JsonCoding::member(element, "timestamp");
    auto* durationValue = JsonCoding::member(element, "duration");
    if (!idValue || !textValue || !timestampValue || !durationValue) return std::nullopt;
    auto idText = JsonCoding::string(*idValue);
    auto id = idText ? platform::sys::Uuid::parse(*idText) : std::nullopt;
    auto text = JsonCoding::string(*textValue);
    auto timestampText = JsonCoding::string(*timestampValue);
    auto timestamp = timestampText ? parseInternetDateTime(*timestampText) : std::nullopt;
    if (!id || !text || !timestamp || !durationValue->is_number()) return std::nullopt;
    double duration = durationValue->get<double>();
    if (!std::isfinite(duration)) return std::nullopt;

    std::optional<std::string> appName;
    if (auto* appNameValue = JsonCoding::member(element, "appName"); appNameValue && !appNameValue->is_null()) {
        appName = JsonCoding::string(*appNameValue);
        if (!appName) return std::nullopt;
    }
    return TranscriptStore::Entry{*id, std::move(*text), *timestamp, std::move(appName), duration};
}

ordered_json encode(const std::vector<TranscriptStore::Entry>& entries) {
    auto document = ordered_json::array();
    for (const auto& entry : entries) {
        ordered_json object{{"id", entry.id.string()}, {"text", entry.text}, {"timestamp", internetDateTime(entry.timestamp)}};
        if (entry.appName) object["appName"] = *entry.appName;
        object["duration"] = entry.duration;
        document.push_back(std::move(object));
    }
    return document;
}
}  // namespace

TranscriptStore::TranscriptStore(FrontmostApplicationName frontmostApplicationName, WallClock clock, QObject* parent)
    : QObject(parent),
      file_("transcripts.json", "TranscriptStore", maxFileBytes),
      frontmostApplicationName_(std::move(frontmostApplicationName)),
      clock_(clock ? std::move(clock) : systemWallClock()) {
    // A copy of a damaged file is kept; the history then keeps the entries that
    // still decode, or starts empty, and is written over the original at once,
    // so the damage is not met again at the next start.
    if (StoreFile::repaired(file_.loadList(entries_, decodeEntry, clock_))) save();
}

void TranscriptStore::setEntries(std::vector<Entry> entries) {
    entries_ = std::move(entries);
    emit entriesChanged();
}

std::optional<TranscriptStore::Entry> TranscriptStore::latest() const {
    if (entries_.empty()) return std::nullopt;
    return entries_.front();
}

void TranscriptStore::record(std::string text, double duration, std::optional<std::string> appName) {
    if (!appName && frontmostApplicationName_) appName = frontmostApplicationName_();
    Entry entry{platform::sys::Uuid::random(), std::move(text), clock_(), std::move(appName), duration};
    if (!file_.fits(encode({entry}))) {
        // Kept, it would push every other entry out of the file, and still not fit.
        // Its size as written, escapes and all, which is what passes the limit.
        const auto written = JsonCoding::prettyPrinted(encode({entry}));
        file_.logError("A transcript of " + std::to_string(entry.text.size()) + " bytes would take " +
                       std::to_string(written ? written->size() : 0) + " bytes in transcripts.json, above its limit of " +
                       std::to_string(maxFileBytes) + "; it is not kept in the history");
        return;
    }
    entries_.insert(entries_.begin(), std::move(entry));
    if (entries_.size() > maxEntries) entries_.resize(maxEntries);
    saveWhatFits();
    emit entriesChanged();
}

void TranscriptStore::clear() {
    entries_.clear();
    saveWhatFits();
    emit entriesChanged();
}

void TranscriptStore::remove(const platform::sys::Uuid& id) {
    std::erase_if(entries_, [&](const Entry& entry) { return entry.id == id; });
    saveWhatFits();
    emit entriesChanged();
}

void TranscriptStore::save() {
    if (saveWhatFits()) emit entriesChanged();
}

bool TranscriptStore::saveWhatFits() {
    const std::size_t kept = file_.writeLeading(encode(entries_));
    if (kept >= entries_.size()) return false;
    file_.logError("The history is too large for transcripts.json (at most " + std::to_string(maxFileBytes) + " bytes): the " +
                   std::to_string(entries_.size() - kept) + " oldest of its " + std::to_string(entries_.size()) + " entries are dropped");
    entries_.resize(kept);
    return true;
}

}  // namespace velto
