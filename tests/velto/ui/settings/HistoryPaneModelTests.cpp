#include <gtest/gtest.h>

#include <limits>

#include "SettingsFixture.h"
#include "velto/core/EnginePreference.h"
#include "velto/core/settings/history/HistoryPaneModel.h"

using velto::HistoryFilter;
using velto::HistoryPaneModel;
using velto::HistoryTexts;
using Entry = velto::TranscriptStore::Entry;
using namespace std::chrono;

namespace {

// 2024-03-10 00:00:30 in Berlin (23:00:30 UTC the day before).
const system_clock::time_point now = sys_days(2024y / March / 9) + 23h + 30s;

Entry entry(std::string text, system_clock::time_point at = now, double duration = 1, std::optional<std::string> appName = std::nullopt) {
    return {platform::sys::Uuid::random(), std::move(text), at, std::move(appName), duration};
}

struct HistoryFixture : testsupport::SettingsFixture {
    velto::SettingsServices shared = [this] {
        auto s = services();
        s.wallClock = [] { return now; };
        return s;
    }();
    HistoryPaneModel model{transcripts, shared, velto::HistoryCalendar("Europe/Berlin", "en_US")};

    std::vector<std::string> listedTexts() const {
        std::vector<std::string> texts;
        for (const Entry& e : model.filtered()) texts.push_back(e.text);
        return texts;
    }
};

}  // namespace

TEST(HistoryPaneModel, FiltersByLocalCalendarDayAndDuration) {
    HistoryFixture f;
    f.transcripts.setEntries({
        entry("today, 20 s old", now - 20s),
        entry("yesterday 23:59 local", now - 1min - 30s, 30.0),
        entry("yesterday 00:00 local", now - 24h, 29.99),
        entry("two days back", now - 24h - 31s),
        entry("future", now + 48h),
    });
    const std::vector<std::pair<HistoryFilter, std::vector<std::string>>> cases{
        {HistoryFilter::all, {"today, 20 s old", "yesterday 23:59 local", "yesterday 00:00 local", "two days back", "future"}},
        {HistoryFilter::today, {"today, 20 s old"}},
        {HistoryFilter::yesterday, {"yesterday 23:59 local", "yesterday 00:00 local"}},
        {HistoryFilter::earlier, {"two days back", "future"}},
        {HistoryFilter::longRecordings, {"yesterday 23:59 local"}},
    };
    for (const auto& [filter, expected] : cases) {
        SCOPED_TRACE(std::string(velto::rawValue(filter)));
        f.model.setFilter(filter);
        EXPECT_EQ(f.listedTexts(), expected);
    }
}

// A day is from one local midnight to the next, however long the clocks
// make it: 23 hours on the day they go forward, and in São Paulo in 2018 the
// day of the change began at 01:00, midnight never being shown.
TEST(HistoryCalendar, DaysRunBetweenLocalMidnightsAcrossClockChanges) {
    struct Case {
        const char* zone;
        system_clock::time_point now, yesterday, today, tomorrow;
    };
    const Case cases[] = {
        {"Europe/Berlin", sys_days(2024y / April / 1) + 30min, sys_days(2024y / March / 30) + 23h, sys_days(2024y / March / 31) + 22h,
         sys_days(2024y / April / 1) + 22h},
        {"America/Sao_Paulo", sys_days(2018y / November / 4) + 12h, sys_days(2018y / November / 3) + 3h,
         sys_days(2018y / November / 4) + 3h, sys_days(2018y / November / 5) + 2h},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.zone);
        const auto days = velto::HistoryCalendar(c.zone, "en_US").days(c.now);
        ASSERT_TRUE(days);
        EXPECT_EQ(days->yesterday, c.yesterday);
        EXPECT_EQ(days->today, c.today);
        EXPECT_EQ(days->tomorrow, c.tomorrow);
        EXPECT_TRUE(days->isYesterday(c.today - 1ns));
        EXPECT_TRUE(days->isToday(c.today));
        EXPECT_FALSE(days->isToday(c.tomorrow));
        EXPECT_FALSE(days->isYesterday(c.yesterday - 1s));
    }
}

TEST(HistoryPaneModel, SearchesTextThenApplicationNameWithoutTrimming) {
    HistoryFixture f;
    f.transcripts.setEntries({entry("say hello"), entry("nothing here", now, 1, "Safari"), entry("hello first"), entry("safari-less")});
    const std::vector<std::pair<std::string, std::vector<std::string>>> cases{
        {"", {"say hello", "nothing here", "hello first", "safari-less"}},
        {"HELLO", {"say hello", "hello first"}},
        {" hello", {"say hello"}},
        {"safari", {"nothing here", "safari-less"}},
        {"FARI-", {"safari-less"}},
        {"zzz", {}},
    };
    for (const auto& [search, expected] : cases) {
        SCOPED_TRACE(search);
        f.model.setSearch(search);
        EXPECT_EQ(f.listedTexts(), expected);
    }
}

TEST(HistoryPaneModel, HeaderMetricAndEmptyStates) {
    HistoryFixture f;
    EXPECT_EQ(f.model.eyebrow(), "Last 0 transcripts");
    EXPECT_EQ(f.model.metricLabel(), "0 shown · 0s · 0 words");
    EXPECT_EQ(f.model.emptyText(), "No transcripts yet - hold the dictation hotkey and speak.");

    f.transcripts.setEntries({entry("one two  three", now, 61.5), entry("four\nfive", now, 0.7)});
    EXPECT_EQ(f.model.eyebrow(), "Last 2 transcripts");
    EXPECT_EQ(f.model.metricLabel(), "2 shown · 1m 2s · 4 words");

    f.model.setSearch("absent");
    EXPECT_EQ(f.model.metricLabel(), "0 shown · 0s · 0 words");
    EXPECT_EQ(f.model.emptyText(), "No transcripts match the current filter.");
    EXPECT_EQ(f.model.eyebrow(), "Last 2 transcripts");
}

TEST(HistoryTexts, DurationsWordsAndSpeed) {
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    struct Case {
        double seconds;
        const char* formatted;
        const char* label;
    };
    for (const Case& c :
         {Case{0, "0s", "0:00"}, Case{59.9, "59s", "0:59"}, Case{60, "1m 0s", "1:00"}, Case{61.7, "1m 1s", "1:01"},
          Case{3599, "59m 59s", "59:59"}, Case{3600, "1h 0m", "60:00"}, Case{7322, "2h 2m", "122:02"}, Case{nan, "0s", "0:00"},
          Case{inf, "0s", "0:00"}, Case{1e300, "2562047788015215h 30m", "153722867280912930:07"}}) {
        SCOPED_TRACE(c.seconds);
        EXPECT_EQ(HistoryTexts::formatDuration(c.seconds), c.formatted);
        EXPECT_EQ(HistoryTexts::durationLabel(c.seconds), c.label);
    }

    struct Words {
        const char* text;
        std::int64_t count;
    };
    std::string many;  // counted in blocks: words across their edges
    for (int i = 0; i < 300; ++i) many += i % 7 ? "ab " : "  ";
    const std::string edges = std::string(64, ' ') + "x" + std::string(63, ' ') + "y" + std::string(100, 'z');
    for (const Words& w : {Words{"", 0}, Words{"   ", 0}, Words{"two  words", 2}, Words{"line\nfeed", 1}, Words{" a\tb c ", 2},
                           Words{many.c_str(), 257}, Words{edges.c_str(), 2}}) {
        SCOPED_TRACE(w.text);
        EXPECT_EQ(HistoryTexts::wordCount(w.text), w.count);
    }

    struct Speed {
        const char* text;
        double duration;
        std::int64_t wpm;
    };
    for (const Speed& s : {Speed{"one", 0.1, 0}, Speed{"one", 0.5, 120}, Speed{"one", 120, 0}, Speed{"", 10, 0}, Speed{"a b", 60, 2},
                           Speed{"one", nan, 0}, Speed{"one", 1e-300 + 0.2, 300}}) {
        SCOPED_TRACE(s.duration);
        EXPECT_EQ(HistoryTexts::wpm(s.text, s.duration), s.wpm);
    }
}

TEST(HistoryTexts, InitialsAndEngineLabels) {
    EXPECT_EQ(HistoryTexts::appInitial(std::nullopt), "·");
    EXPECT_EQ(HistoryTexts::appInitial(""), "·");
    EXPECT_EQ(HistoryTexts::appInitial("safari"), "S");
    EXPECT_EQ(HistoryTexts::appInitial("éditeur"), "É");
    EXPECT_EQ(HistoryTexts::appInitial("e\u0301x"), "E\u0301");  // a whole grapheme
    EXPECT_EQ(HistoryTexts::appInitial("ßtudio"), "SS");

    HistoryFixture f;
    EXPECT_EQ(f.model.engineLabel(), "On-device (PocketSphinx)");
    f.defaults.setString(velto::enginePreferenceKey, "parakeet-tdt-v3");
    EXPECT_EQ(f.model.engineLabel(), "Parakeet TDT v3");
    f.defaults.setString(velto::enginePreferenceKey, "parakeet-streaming");
    EXPECT_EQ(f.model.engineLabel(), "Parakeet Streaming");
}

TEST(HistoryPaneModel, RelativeTimesAndDates) {
    HistoryFixture f;
    const std::vector<std::pair<seconds, std::string>> cases{
        {59s, "just now"},   {60s, "1m ago"},    {3599s, "59m ago"}, {3600s, "1h ago"},
        {86399s, "23h ago"}, {86400s, "3/9/24"}, {-60s, "just now"},
    };
    for (const auto& [age, text] : cases) {
        SCOPED_TRACE(age.count());
        EXPECT_EQ(f.model.relativeTime(entry("x", now - age)), text);
    }
    // An entry at the far end of what the store reads does not overflow.
    EXPECT_EQ(f.model.relativeTime(entry("x", system_clock::time_point::min())), "9/21/77");
    EXPECT_EQ(f.model.dateTimeText(entry("x", now)), "MAR 10, 2024, 12:00\u202fAM");
}

TEST(HistoryPaneModel, DetailFollowsTheSelectionElseTheFirstListed) {
    HistoryFixture f;
    auto a = entry("a"), b = entry("b"), c = entry("c", now, 40);
    f.transcripts.setEntries({a, b, c});
    EXPECT_EQ(f.model.detailEntry(), a);
    f.model.listShown();
    EXPECT_EQ(f.model.selectedID(), a.id);
    f.model.select(b.id);
    f.model.listShown();  // keeps an existing selection
    EXPECT_EQ(f.model.detailEntry(), b);
    f.model.setFilter(HistoryFilter::longRecordings);
    EXPECT_EQ(f.model.selectedID(), b.id);  // filters never move it
    EXPECT_EQ(f.model.detailEntry(), c);
    f.model.setSearch("none");
    EXPECT_EQ(f.model.detailEntry(), std::nullopt);
}

TEST(HistoryPaneModel, DeleteMovesTheSelectionNextElsePreviousElseNone) {
    HistoryFixture f;
    auto a = entry("a"), b = entry("b"), c = entry("c");
    f.transcripts.setEntries({a, b, c});

    f.model.select(b.id);
    f.model.remove(b);
    EXPECT_EQ(f.model.selectedID(), c.id);
    f.model.remove(c);
    EXPECT_EQ(f.model.selectedID(), a.id);
    f.model.remove(a);
    EXPECT_EQ(f.model.selectedID(), std::nullopt);
    EXPECT_TRUE(f.transcripts.entries().empty());
    EXPECT_EQ(f.model.emptyText(), "No transcripts yet - hold the dictation hotkey and speak.");
}

TEST(HistoryPaneModel, DeletingTheFallbackDetailKeepsAStaleSelectionAndRemovesSharedIds) {
    HistoryFixture f;
    auto a = entry("a"), b = entry("b"), stale = entry("gone");
    auto twin = a;
    twin.text = "twin";
    f.transcripts.setEntries({a, b, twin});
    f.model.select(stale.id);
    f.model.remove(*f.model.detailEntry());
    EXPECT_EQ(f.model.selectedID(), stale.id);
    EXPECT_EQ(f.transcripts.entries(), std::vector<Entry>{b});
    EXPECT_EQ(f.model.detailEntry(), b);
}

TEST(HistoryPaneModel, ClearAllAsksAboutTheWholeHistory) {
    HistoryFixture f;
    f.model.clearAll();  // empty: no question
    EXPECT_TRUE(f.alerts.shown.empty());

    auto a = entry("a", now), old = entry("old", now - 72h);
    f.transcripts.setEntries({a, old});
    f.model.setFilter(HistoryFilter::today);
    f.model.select(a.id);

    f.alerts.answers = {1};  // Cancel
    f.model.clearAll();
    ASSERT_EQ(f.alerts.shown.size(), 1u);
    EXPECT_EQ(f.alerts.shown[0], (velto::Alert{velto::Alert::Style::warning,
                                               "Clear all transcripts?",
                                               "All 2 transcripts will be deleted from this computer. This cannot be undone.",
                                               {"Clear", "Cancel"}}));
    EXPECT_EQ(f.transcripts.entries().size(), 2u);

    f.alerts.answers = {0};
    f.model.clearAll();
    EXPECT_TRUE(f.transcripts.entries().empty());
    EXPECT_TRUE(velto::TranscriptStore().entries().empty());
    EXPECT_EQ(f.model.selectedID(), std::nullopt);
}

TEST(HistoryPaneModel, CopyReplacesThePasteboardWithTheText) {
    HistoryFixture f;
    f.pasteboard.copyFromElsewhere("old");
    f.model.copy(entry("copied text"));
    EXPECT_EQ(f.pasteboard.itemTypes()->size(), 1u);
    EXPECT_EQ(f.pasteboard.data(0, testsupport::FakePasteboard::stringType), "copied text");
}
