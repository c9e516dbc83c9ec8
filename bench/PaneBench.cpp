#include "PaneBench.h"

#include <benchmark/benchmark.h>
#include <time.h>
#include <unistd.h>

#include <QApplication>
#include <QKeyEvent>
#include <QScrollBar>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <vector>

#include "PaneApplication.h"
#include "PaneTiming.h"
#include "velto/ui/kit/LazyList.h"

namespace bench {

namespace {

std::vector<PaneUnderTest>& panes() {
    static std::vector<PaneUnderTest> list;
    return list;
}

void ensureApplication() {
    ensurePaneApplication("bench_settings_panes");
}

// The largest count whose file stays a kilobyte under the store's limit, so
// that a keystroke more still fits. Files grow by about the same bytes per entry.
std::size_t largestCount(const PaneUnderTest& pane) {
    PaneContext context;
    const std::uintmax_t limit = pane.maxFileBytes - 1024, small = pane.fileBytes(context, 1000);
    const double perEntry = double(pane.fileBytes(context, 2000) - small) / 1000;
    auto count = std::size_t(1000 + double(limit - small) / perEntry);
    for (std::uintmax_t bytes = pane.fileBytes(context, count); bytes > limit; bytes = pane.fileBytes(context, count))
        count -= std::size_t(double(bytes - limit) / perEntry) + 1;
    return count;
}

std::size_t countFor(const PaneUnderTest& pane, std::int64_t arg) {
    if (arg > 0) return std::size_t(arg);
    static std::map<std::string, std::size_t> largest;
    auto [at, added] = largest.try_emplace(pane.name, 0);
    if (added) at->second = largestCount(pane);
    return at->second;
}

// Made and shown in the pane window; settle() lays it out and draws it.
std::unique_ptr<QWidget> openPane(const PaneUnderTest& pane, PaneContext& context) {
    auto widget = pane.open(context);
    showInPaneWindow(*widget, QSize(900, 700));
    return widget;
}

// The pane's store filled for the benchmark's count, and the pane open on it;
// `beforeOpening` runs between the two.
struct Opened {
    PaneContext context;
    std::unique_ptr<QWidget> widget;

    Opened(const PaneUnderTest& pane, const benchmark::State& state, const std::function<void(PaneContext&)>& beforeOpening = {}) {
        ensureApplication();
        pane.fill(context, countFor(pane, state.range(0)));
        if (beforeOpening) beforeOpening(context);
        widget = openPane(pane, context);
        settle();
    }
};

void open(benchmark::State& state, const PaneUnderTest& pane) {
    ensureApplication();
    PaneContext context;
    pane.fill(context, countFor(pane, state.range(0)));
    Drawing drawing(state);
    for (auto _ : state) {
        auto widget = openPane(pane, context);
        if (!drawing.settle()) break;
        state.PauseTiming();
        widget.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        settle();  // the emptied window drawn, so that each opening starts alike
        state.ResumeTiming();
    }
}

void edit(benchmark::State& state, const PaneUnderTest& pane) {
    Clock::time_point written;
    Opened opened(pane, state, [&](PaneContext& context) { pane.onStoreChanged(context, [&written] { written = Clock::now(); }); });
    QWidget* field = pane.editorField(*opened.widget);
    settle();
    timeKeystrokes(state, field, written);
}

void search(benchmark::State& state, const PaneUnderTest& pane) {
    Opened opened(pane, state);
    QWidget* field = pane.searchField(*opened.widget);
    field->setFocus();
    const auto* list = static_cast<const velto::kit::LazyList*>(pane.list(*opened.widget));
    settle();
    Drawing drawing(state);
    bool typed = false;
    std::size_t shown = 0;
    for (auto _ : state) {
        if (typed)
            sendKey(field, Qt::Key_Backspace);
        else
            typeCharacter(field, pane.searchKey);
        typed = !typed;
        drawing.settle();
        if (typed) shown = list->visibleRows().size();
    }
    // The rows the search shows: alike at every count, or the keystrokes differ in more than the count.
    state.counters["rows_shown"] = double(shown);
}

void page(benchmark::State& state, const PaneUnderTest& pane) {
    Opened opened(pane, state);
    QAbstractScrollArea* list = pane.list(*opened.widget);
    Drawing drawing(state);
    bool down = true;
    for (auto _ : state) {
        sendKey(list, down ? Qt::Key_PageDown : Qt::Key_PageUp);
        down = !down;
        drawing.settle();
    }
}

// End on the control the first row alone has, or Home on the one the last row
// alone has. Before each press the row is cut at the view's edge, so the press
// shows it whole and draws.
void rowOnly(benchmark::State& state, const PaneUnderTest& pane, bool last) {
    Opened opened(pane, state);
    auto* list = static_cast<velto::kit::LazyList*>(pane.list(*opened.widget));
    QWidget* control = pane.rowOnlyControl(*opened.widget, last);
    settle();
    QWidget* row = control;
    while (row->parentWidget() != list->viewport()) row = row->parentWidget();
    QScrollBar& bar = *list->verticalScrollBar();
    const int cut = 10;
    const int away = last ? bar.value() - (list->viewport()->height() - row->geometry().bottom() - 1) - cut : bar.value() + row->y() + cut;
    Drawing drawing(state);
    for (auto _ : state) {
        state.PauseTiming();
        bar.setValue(away);
        settle();
        state.ResumeTiming();
        sendKey(control, last ? Qt::Key_Home : Qt::Key_End);
        if (!drawing.settle()) break;
        if (QApplication::focusWidget() != control) {
            state.SkipWithError("the key moved the focus off the control no other row has");
            break;
        }
    }
    state.counters["rows"] = double(list->rowCount());
}

// In the child: the store's growth and the pane's peak past it, on one line.
int measureMemory(const std::string& name, std::size_t count) {
    ensureApplication();
    const PaneUnderTest* pane = nullptr;
    for (const auto& candidate : panes())
        if (candidate.name == name) pane = &candidate;
    if (!pane) return 2;
    PaneContext context;
    {
        // Fonts, styles and caches every pane loads once, whatever its size.
        PaneContext warm;
        pane->fill(warm, 50);
        const auto warmed = openPane(*pane, warm);
        settle();
    }
    const std::int64_t before = statusKiB("VmRSS:");
    pane->fill(context, count);
    const std::int64_t filled = statusKiB("VmRSS:");
    std::ofstream("/proc/self/clear_refs") << "5";  // the peak starts again here
    auto widget = openPane(*pane, context);
    settle();
    QAbstractScrollArea* list = pane->list(*widget);
    for (int i = 0; i < 10; ++i) {
        sendKey(list, Qt::Key_PageDown);
        settle();
    }
    QWidget* field = pane->searchField(*widget);
    typeCharacter(field, pane->searchKey);
    settle();
    sendKey(field, Qt::Key_Backspace);
    settle();
    sendKey(list, Qt::Key_End);
    settle();
    std::printf("%lld %lld\n", (long long)(filled - before), (long long)(statusKiB("VmHWM:") - filled));
    return 0;
}

void memory(benchmark::State& state, const PaneUnderTest& pane) {
    ensureApplication();
    const std::size_t count = countFor(pane, state.range(0));
    const auto [store, peak] = figuresOfChild(state, "--pane-memory=" + pane.name + ":" + std::to_string(count));
    state.counters["store_kib"] = double(store);
    state.counters["pane_kib"] = double(peak);
    state.counters["entries"] = double(count);
}

}  // namespace

void addPane(PaneUnderTest pane) {
    panes().push_back(std::move(pane));
}

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const std::string flag = "--pane-memory=";
        if (arg.rfind(flag, 0) != 0) continue;
        const auto colon = arg.find(':', flag.size());
        return measureMemory(arg.substr(flag.size(), colon - flag.size()), std::stoul(arg.substr(colon + 1)));
    }
    // 0 stands for the largest count the store takes, worked out when first run.
    for (const PaneUnderTest& pane : panes()) {
        const PaneUnderTest* p = &pane;
        auto sizes = [](benchmark::internal::Benchmark* b) { b->Arg(50)->Arg(2000)->Arg(0); };
        benchmark::RegisterBenchmark((pane.name + "_open").c_str(), [p](benchmark::State& s) { open(s, *p); })
            ->Apply(sizes)
            ->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark((pane.name + "_edit").c_str(), [p](benchmark::State& s) { edit(s, *p); })
            ->Apply(sizes)
            ->UseManualTime()
            ->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark((pane.name + "_search").c_str(), [p](benchmark::State& s) { search(s, *p); })
            ->Apply(sizes)
            ->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark((pane.name + "_page").c_str(), [p](benchmark::State& s) { page(s, *p); })
            ->Apply(sizes)
            ->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark((pane.name + "_memory").c_str(), [p](benchmark::State& s) { memory(s, *p); })
            ->Apply(sizes)
            ->Iterations(1)
            ->Unit(benchmark::kMillisecond);
        if (!pane.rowOnlyControl) continue;
        for (const bool last : {false, true})
            benchmark::RegisterBenchmark((pane.name + (last ? "_home" : "_end")).c_str(),
                                         [p, last](benchmark::State& s) { rowOnly(s, *p, last); })
                ->Arg(20)
                ->Arg(2000)
                ->Arg(17000)
                ->Arg(0)
                ->Unit(benchmark::kMicrosecond);
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

}  // namespace bench
