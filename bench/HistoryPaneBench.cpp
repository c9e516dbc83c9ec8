// The history pane over histories of 50 and 2,000 transcripts and of as many
// as transcripts.json holds (16 MiB), transcripts of the lengths dictations
// have (a few seconds to a minute and a half of speech, a tenth of them with a
// character beyond ASCII), as the application takes it, offscreen:
// - opening: the pane made and shown in its window, laid out and drawn (its
//   deletion not timed), and apart, what it then does while the event loop
//   idles (settling);
// - a keystroke in the search field ("osl" and "oslo" in turn, each matching
//   one entry in 40), until what it changed is drawn;
// - one page of scrolling (Page Down and Page Up in turn, in the list's
//   middle), until drawn;
// - memory (one run): "store_MB", what the history takes in the process, and
//   "pane_MB", the peak the pane adds to it while opened, scrolled from end
//   to end and searched (run alone: --benchmark_filter=Memory).
// Counters: "entries" and "file_MiB", the history as saved.
// Run with --benchmark_repetitions=N --benchmark_enable_random_interleaving=true.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <QAbstractScrollArea>
#include <QApplication>
#include <QLineEdit>
#include <QScrollBar>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>

#include "PaneApplication.h"
#include "PaneContext.h"
#include "PaneTiming.h"
#include "korvane/shared/SystemInfo.h"
#include "velto/core/settings/history/HistoryPaneModel.h"
#include "velto/ui/kit/Label.h"
#include "velto/ui/settings/history/HistoryPane.h"

using namespace velto;

namespace {

constexpr std::size_t largest = 0;  // as an argument: as many as the file holds

const std::filesystem::path& home() {
    return bench::ensurePaneApplication("bench_history_pane");
}

void ensureApplication() {
    bench::ensurePaneApplication("bench_history_pane");
}

// A dictation: 2 to 90 seconds of speech, most of them short, at 2.5 words a second.
TranscriptStore::Entry dictation(std::size_t i, std::chrono::system_clock::time_point now) {
    static const char* const words[] = {"remind", "me",   "to",  "send", "the", "quarterly", "numbers", "Dana",  "before", "Friday",
                                        "and",    "book", "a",   "room", "for", "review",    "please",  "check", "that",   "it's",
                                        "fine",   "we",   "can", "move", "on",  "next",      "week",    "with",  "budget", "team"};
    std::uint64_t state = i * 0x9E3779B97F4A7C15ull + 1;
    const auto next = [&state] {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return state;
    };
    const double u = double(next() % 10'000) / 10'000;
    const double seconds = 2 + 88 * u * u;
    std::string text;
    for (std::size_t w = 0, count = std::size_t(seconds * 2.5); w < count; ++w) {
        if (w) text += ' ';
        text += words[next() % std::size(words)];
    }
    if (i % 10 == 3) text += " \u2014 that\u2019s all.";
    if (i % 40 == 5) text += " Book the flight to Oslo.";
    const char* const apps[] = {"Mail", "Notes", "Slack", "Terminal"};
    return {platform::sys::Uuid::random(), std::move(text), now - std::chrono::minutes(7 * i), std::string(apps[i % 4]), seconds};
}

// The history of that many dictations, or of as many as the file holds, saved as the store saves it.
void fill(TranscriptStore& store, std::size_t count) {
    const auto now = std::chrono::system_clock::now();
    std::vector<TranscriptStore::Entry> entries;
    // The file's own bytes for an entry besides its text: keys, id, date, name, duration, indentation.
    constexpr std::size_t overhead = 175;
    for (std::size_t i = 0, bytes = 0; count == largest ? bytes < TranscriptStore::maxFileBytes : i < count; ++i) {
        entries.push_back(dictation(i, now));
        bytes += entries.back().text.size() + overhead;
        if (count == largest && bytes > TranscriptStore::maxFileBytes) entries.pop_back();
    }
    store.setEntries(std::move(entries));
    store.save();  // drops the oldest if they did not fit after all
}

void describe(benchmark::State& state, const TranscriptStore& store) {
    state.counters["entries"] = double(store.entries().size());
    std::error_code error;
    state.counters["file_MiB"] = double(std::filesystem::file_size(home() / "Velto" / "transcripts.json", error)) / (1 << 20);
}

// Shown in the pane window at the settings window's pane size; settle() lays
// it out and draws it.
void open(HistoryPane& pane) {
    bench::showInPaneWindow(pane, QSize(860, 640));
}

// The pane deleted and the emptied window drawn, untimed, so that each opening starts alike.
void close(std::unique_ptr<HistoryPane>& pane) {
    pane.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    bench::settle();
}

QAbstractScrollArea* list(HistoryPane& pane) {
    return pane.findChild<QAbstractScrollArea*>("listColumn");
}

void BM_HistoryOpening(benchmark::State& state) {
    ensureApplication();
    bench::PaneContext shared;
    fill(shared.transcripts, std::size_t(state.range(0)));
    bench::Drawing drawing(state);
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        auto pane = std::make_unique<HistoryPane>(shared.context);
        open(*pane);
        drawing.settle();
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        close(pane);
    }
    describe(state, shared.transcripts);
}

// What the pane does once open while the event loop idles: the rows placed
// by their characters' advances near the width are measured, a few at a turn.
void BM_HistorySettling(benchmark::State& state) {
    ensureApplication();
    bench::PaneContext shared;
    fill(shared.transcripts, std::size_t(state.range(0)));
    std::uint64_t frames = 0;
    for (auto _ : state) {
        auto pane = std::make_unique<HistoryPane>(shared.context);
        open(*pane);
        bench::settle();
        const auto start = std::chrono::steady_clock::now();
        shared.timers.advance(std::chrono::milliseconds(0));
        // What the measuring changed drawn, when anything in view changed.
        frames += bench::settle().frames;
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        close(pane);
    }
    state.counters["frames"] = double(frames) / double(state.iterations());
    describe(state, shared.transcripts);
}

void BM_HistorySearchKeystroke(benchmark::State& state) {
    ensureApplication();
    bench::PaneContext shared;
    fill(shared.transcripts, std::size_t(state.range(0)));
    HistoryPane pane(shared.context);
    open(pane);
    auto* field = pane.findChild<QLineEdit*>("searchField");
    field->setFocus();
    for (char c : std::string_view("osl")) bench::typeCharacter(field, c);
    bench::settle();
    bench::Drawing drawing(state);
    bool letter = true;
    for (auto _ : state) {
        if (letter)
            bench::typeCharacter(field, 'o');
        else
            bench::sendKey(field, Qt::Key_Backspace);
        letter = !letter;
        drawing.settle();
    }
    if (pane.model().search().rfind("osl", 0) != 0) state.SkipWithError("the keystrokes missed the search field");
    state.counters["listed"] = std::stod(pane.findChild<kit::Label*>("metric")->text());
    describe(state, shared.transcripts);
}

// The floors of a search keystroke: the model's walk alone, which lists
// the entries that match and sums the metric (no widget), and reading every
// transcript's bytes once (std::memchr for a byte none holds).
void BM_HistorySearchWalk(benchmark::State& state) {
    ensureApplication();
    bench::PaneContext shared;
    fill(shared.transcripts, std::size_t(state.range(0)));
    HistoryPaneModel model(shared.transcripts, shared.services);
    bool letter = true;
    for (auto _ : state) {
        model.setSearch(letter ? "oslo" : "osl");
        letter = !letter;
    }
    describe(state, shared.transcripts);
}

void BM_HistoryByteReadFloor(benchmark::State& state) {
    ensureApplication();
    bench::PaneContext shared;
    fill(shared.transcripts, std::size_t(state.range(0)));
    for (auto _ : state)
        for (const auto& entry : shared.transcripts.entries())
            benchmark::DoNotOptimize(std::memchr(entry.text.data(), 0, entry.text.size()));
    describe(state, shared.transcripts);
}

void BM_HistoryScrollPage(benchmark::State& state) {
    ensureApplication();
    bench::PaneContext shared;
    fill(shared.transcripts, std::size_t(state.range(0)));
    HistoryPane pane(shared.context);
    open(pane);
    bench::settle();
    QAbstractScrollArea* scroller = list(pane);
    scroller->verticalScrollBar()->setValue(scroller->verticalScrollBar()->maximum() / 2);
    bench::settle();
    bench::Drawing drawing(state);
    bool down = true;
    for (auto _ : state) {
        bench::sendKey(scroller, down ? Qt::Key_PageDown : Qt::Key_PageUp);
        down = !down;
        drawing.settle();
    }
    describe(state, shared.transcripts);
}

// What the process holds, once the allocator has given back what it keeps free.
double residentMegabytes() {
    malloc_trim(0);
    return double(korvane::SystemInfo::currentResidentMemoryBytes().value_or(0)) / (1 << 20);
}

double peakMegabytes() {
    return double(korvane::SystemInfo::peakResidentMemoryBytes().value_or(0)) / (1 << 20);
}

// Restarts the peak resident set from the current one.
void resetPeak() {
    if (FILE* file = std::fopen("/proc/self/clear_refs", "w")) {
        std::fputs("5", file);
        std::fclose(file);
    }
}

void BM_HistoryMemory(benchmark::State& state) {
    ensureApplication();
    {
        // What the process makes once (fonts, styles, caches) is made before anything is counted.
        bench::PaneContext shared;
        fill(shared.transcripts, 50);
        HistoryPane pane(shared.context);
        open(pane);
        bench::settle();
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    bench::settle();
    for (auto _ : state) {
        bench::PaneContext shared;
        const double empty = residentMegabytes();
        fill(shared.transcripts, std::size_t(state.range(0)));
        const double stored = residentMegabytes();
        resetPeak();
        {
            HistoryPane pane(shared.context);
            open(pane);
            bench::settle();
            QAbstractScrollArea* scroller = list(pane);
            while (scroller->verticalScrollBar()->value() < scroller->verticalScrollBar()->maximum()) {
                bench::sendKey(scroller, Qt::Key_PageDown);
                bench::settle();
            }
            auto* field = pane.findChild<QLineEdit*>("searchField");
            field->setFocus();
            for (char c : std::string_view("oslo")) {
                bench::typeCharacter(field, c);
                bench::settle();
            }
            state.counters["pane_MB"] = peakMegabytes() - stored;
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.counters["store_MB"] = stored - empty;
        describe(state, shared.transcripts);
    }
}

void sizes(benchmark::internal::Benchmark* benchmark) {
    benchmark->ArgName("entries")->Arg(50)->Arg(2000)->Arg(largest)->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_HistoryOpening)->Apply(sizes)->UseManualTime();
// So many: a run that settles nothing at once would open the pane without end.
BENCHMARK(BM_HistorySettling)->Apply(sizes)->UseManualTime()->Iterations(30);
BENCHMARK(BM_HistorySearchKeystroke)->Apply(sizes);
BENCHMARK(BM_HistorySearchWalk)->Apply(sizes);
BENCHMARK(BM_HistoryByteReadFloor)->Apply(sizes);
BENCHMARK(BM_HistoryScrollPage)->Apply(sizes);
BENCHMARK(BM_HistoryMemory)->Apply(sizes)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
