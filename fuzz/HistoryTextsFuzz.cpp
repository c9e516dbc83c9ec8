// Links: velto_core
//
// The history pane shows what transcripts.json holds, which anyone may edit: durations of any
// size, times at the ends of what the store reads, names and texts of any bytes. Whatever the
// file holds, every text the pane derives from an entry is made without a crash or an overflow.
#include <chrono>

#include "FuzzSupport.h"
#include "velto/core/TranscriptStore.h"
#include "velto/core/settings/history/HistoryTexts.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzzsupport::scratch();
    const auto folder = fuzzsupport::freshFolder("data/Velto");
    fuzzsupport::writeFile(folder / "transcripts.json", fuzzsupport::text(data, size));
    const auto now = std::chrono::system_clock::time_point(std::chrono::seconds(1700000000));
    velto::TranscriptStore store({}, [now] { return now; });
    static const velto::HistoryCalendar calendar("Europe/Berlin", "en_US");

    double total = 0;
    for (const auto& entry : store.entries()) {
        using T = velto::HistoryTexts;
        const auto words = T::wordCount(entry.text);
        FUZZ_CHECK(words >= 0 && std::size_t(words) <= entry.text.size());
        FUZZ_CHECK(T::wpm(entry.text, entry.duration) >= 0 || entry.duration < 0);
        FUZZ_CHECK(!T::durationLabel(entry.duration).empty());
        FUZZ_CHECK(!T::formatDuration(entry.duration).empty());
        FUZZ_CHECK(!T::appInitial(entry.appName).empty());
        FUZZ_CHECK(!calendar.relativeTime(now, entry.timestamp).empty());
        calendar.mediumDateShortTime(entry.timestamp);
        calendar.daysBefore(now, entry.timestamp);
        total += entry.duration;
    }
    FUZZ_CHECK(!velto::HistoryTexts::formatDuration(total).empty());
    return 0;
}
