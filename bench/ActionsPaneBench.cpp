// The voice actions pane with N actions, at N = 50, 2,000 and the largest N
// the actions store takes (its 4 MiB file limit, less a kilobyte so that a
// keystroke more still fits; actions of about 190 bytes, as people write them):
//   actions_open/N             making the pane until it is drawn;
//   actions_body_keystroke/N   one keystroke in the editor's body field, with
//   actions_phrase_keystroke/N what follows it drawn, or in its first phrase;
//                              the last action is selected and its row in
//                              view. The time is the pane's: the main thread's
//                              CPU time after the store has written; the
//                              store's update and file write before that are
//                              the "store_us" counter (apart);
//   actions_page/N             one page of scrolling (Page Down, then Page Up), drawn;
//   actions_memory/N           in a process of its own: the store's resident
//                              growth ("store_kib") and the pane's peak growth
//                              past it ("pane_kib") over opening it and
//                              scrolling it to its end and back.
// Times are the main thread's CPU time, so other work on a shared machine
// does not count. Keystrokes alternate between a letter and Backspace, so the
// action keeps its size.
#include <benchmark/benchmark.h>
#include <time.h>
#include <unistd.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "PaneApplication.h"
#include "PaneContext.h"
#include "PaneTiming.h"
#include "velto/core/ActionRegistry.h"
#include "velto/core/settings/actions/ActionsPaneModel.h"
#include "velto/ui/kit/LazyList.h"
#include "velto/ui/settings/actions/ActionsPane.h"

using namespace velto;
using bench::Clock;
using bench::sendKey;
using bench::settle;
using bench::statusKiB;

namespace {

void ensureApplication() {
    bench::ensurePaneApplication("bench_actions_pane");
}

std::vector<Action> actionList(std::size_t count) {
    std::vector<Action> list;
    list.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        const std::string n = std::to_string(i);
        const auto type = allActionTypes[i % allActionTypes.size()];
        list.push_back({.id = platform::sys::Uuid::random(),
                        .phrases = {"open project " + n, "launch project " + n, "start project " + n},
                        .type = type,
                        .body = type == ActionType::url
                                    ? "https://example.com/projects/" + n
                                    : "tell application \"Terminal\"\n    activate\n    do script \"make " + n + "\"\nend tell"});
    }
    return list;
}

// Puts the actions in the store and writes its file, as a pane finds them;
// the file's size, or none when the store refused it as too large.
std::optional<std::uintmax_t> fill(bench::PaneContext& context, std::size_t count) {
    const auto file = context.actions.actionsFileURL();
    std::filesystem::remove(file);
    context.actions.setActions(actionList(count));
    context.actions.save();
    if (!std::filesystem::exists(file)) return std::nullopt;
    return std::filesystem::file_size(file);
}

// The largest count whose file stays a kilobyte under the store's limit, so
// that a keystroke more still fits.
std::size_t largestCount() {
    static const std::size_t largest = [] {
        bench::PaneContext context;
        const std::uintmax_t limit = ActionRegistry::maxFileBytes - 1024, small = *fill(context, 1000);
        const double perAction = double(*fill(context, 2000) - small) / 1000;
        auto count = std::size_t(1000 + double(limit - small) / perAction);
        for (auto bytes = fill(context, count); !bytes || *bytes > limit; bytes = fill(context, count))
            count -= bytes ? std::size_t(double(*bytes - limit) / perAction) + 1 : count / 100;
        return count;
    }();
    return largest;
}

std::size_t countFor(std::int64_t arg) {
    return arg > 0 ? std::size_t(arg) : largestCount();
}

// Made and shown in the pane window; settle() lays it out and draws it.
std::unique_ptr<ActionsPane> openPane(bench::PaneContext& context) {
    auto pane = std::make_unique<ActionsPane>(context.context);
    bench::showInPaneWindow(*pane, QSize(900, 700));
    return pane;
}

kit::LazyList& listOf(ActionsPane& pane) {
    return *pane.findChild<kit::LazyList*>("actionList");
}

void BM_Open(benchmark::State& state) {
    ensureApplication();
    bench::PaneContext context;
    fill(context, countFor(state.range(0)));
    bench::Drawing drawing(state);
    for (auto _ : state) {
        auto pane = openPane(context);
        if (!drawing.settle()) break;
        state.PauseTiming();
        pane.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        settle();  // the emptied window drawn, so that each opening starts alike
        state.ResumeTiming();
    }
    state.counters["actions"] = double(context.actions.actions().size());
}

// A keystroke in the field that `field` finds in the editor of the last action.
template <class Field>
void keystroke(benchmark::State& state, Field field) {
    ensureApplication();
    bench::PaneContext context;
    fill(context, countFor(state.range(0)));
    Clock::time_point written;
    // Made before the pane's: told first, as soon as the file is written.
    QObject::connect(&context.actions, &ActionRegistry::actionsChanged, [&written] { written = Clock::now(); });
    auto pane = openPane(context);
    settle();
    pane->model().select(context.actions.actions().back().id);
    sendKey(&listOf(*pane), Qt::Key_End);
    QWidget* target = field(*pane);
    target->setFocus();
    settle();
    bench::timeKeystrokes(state, target, written);
    if (context.actions.actions().back().phrases.front().rfind("open project", 0) != 0)
        state.SkipWithError("the keystrokes missed the action");
}

void BM_BodyKeystroke(benchmark::State& state) {
    keystroke(state, [](ActionsPane& pane) {
        auto* body = pane.findChild<QPlainTextEdit*>("bodyEditor");
        body->moveCursor(QTextCursor::End);
        return body;
    });
}

void BM_PhraseKeystroke(benchmark::State& state) {
    keystroke(state, [](ActionsPane& pane) {
        auto* phrase = pane.findChild<QLineEdit*>("phraseField");
        phrase->end(false);
        return phrase;
    });
}

void BM_Page(benchmark::State& state) {
    ensureApplication();
    bench::PaneContext context;
    fill(context, countFor(state.range(0)));
    auto pane = openPane(context);
    settle();
    kit::LazyList& list = listOf(*pane);
    bench::Drawing drawing(state);
    bool down = true;
    for (auto _ : state) {
        sendKey(&list, down ? Qt::Key_PageDown : Qt::Key_PageUp);
        down = !down;
        drawing.settle();
    }
}

// In the child: the store's growth and the pane's peak past it, on one line.
int measureMemory(std::size_t count) {
    ensureApplication();
    bench::PaneContext context;
    const std::int64_t before = statusKiB("VmRSS:");
    context.actions.setActions(actionList(count));
    const std::int64_t store = statusKiB("VmRSS:") - before;
    {
        // Fonts, styles and caches every pane loads once, whatever its size; what
        // it frees is there for the pane measured, at every count alike.
        bench::PaneContext warm;
        fill(warm, 50);
        const auto warmed = openPane(warm);
        settle();
    }
    std::ofstream("/proc/self/clear_refs") << "5";  // the peak starts again here
    const std::int64_t start = statusKiB("VmRSS:");
    auto pane = openPane(context);
    settle();
    kit::LazyList& list = listOf(*pane);
    for (int i = 0; i < 10; ++i) {
        sendKey(&list, Qt::Key_PageDown);
        settle();
    }
    sendKey(&list, Qt::Key_End);
    settle();
    sendKey(&list, Qt::Key_Home);
    settle();
    std::printf("%lld %lld\n", (long long)store, (long long)(statusKiB("VmHWM:") - start));
    return 0;
}

void BM_Memory(benchmark::State& state) {
    ensureApplication();
    const std::size_t count = countFor(state.range(0));
    const auto [store, peak] = bench::figuresOfChild(state, "--pane-memory=" + std::to_string(count));
    state.counters["store_kib"] = double(store);
    state.counters["pane_kib"] = double(peak);
    state.counters["actions"] = double(count);
}

// 0 stands for the largest count the store takes, worked out when first run.
void sizes(benchmark::internal::Benchmark* b) {
    b->Arg(50)->Arg(2000)->Arg(0);
}

BENCHMARK(BM_Open)->Name("actions_open")->Apply(sizes)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BodyKeystroke)->Name("actions_body_keystroke")->Apply(sizes)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PhraseKeystroke)->Name("actions_phrase_keystroke")->Apply(sizes)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Page)->Name("actions_page")->Apply(sizes)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Memory)->Name("actions_memory")->Apply(sizes)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    const std::string flag = "--pane-memory=";
    if (argc == 2 && std::string(argv[1]).rfind(flag, 0) == 0) return measureMemory(std::stoul(std::string(argv[1]).substr(flag.size())));
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
