// One keystroke in a row of the vocabulary pane holding 1,000 entries, as the
// application takes it (the field's key event, the store's update and atomic
// file write, the pane following the store and the posted layout and repaint),
// against the floor of encoding the
// same list the store's way and writing it atomically alone. Keystrokes
// alternate between a letter and Backspace, so the entry stays the same size.
// The "widgets" counter is the change in the pane's widget count over the run
// (0: an edit builds and destroys nothing).
// Run with --benchmark_repetitions=N --benchmark_enable_random_interleaving=true.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "PaneApplication.h"
#include "PaneContext.h"
#include "platform/sys/FileIO.h"
#include "velto/core/JsonCoding.h"
#include "velto/ui/settings/vocabulary/VocabularyPane.h"

using namespace velto;

namespace {

constexpr std::size_t entryCount = 1000;

const std::filesystem::path& home() {
    return bench::ensurePaneApplication("bench_vocabulary_edit");
}

void ensureApplication() {
    bench::ensurePaneApplication("bench_vocabulary_edit");
}

std::vector<VocabularyEntry> entries() {
    std::vector<VocabularyEntry> list;
    for (std::size_t i = 0; i < entryCount; ++i)
        list.push_back({platform::sys::Uuid::random(), "heard phrase " + std::to_string(i), "Written Form " + std::to_string(i), i % 3 == 0,
                        i % 2 == 0, std::int64_t(i)});
    return list;
}

void sendKey(QWidget* target, int key, const QString& text) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QApplication::sendEvent(target, &release);
}

void BM_VocabularyPaneKeystroke(benchmark::State& state) {
    ensureApplication();
    bench::PaneContext shared;
    Vocabulary& vocabulary = shared.vocabulary;
    vocabulary.setEntries(entries());
    VocabularyPane pane(shared.context);
    pane.resize(900, 700);
    pane.show();
    pane.table().ensureVisible(500);  // rows are built for what shows
    auto* field = pane.table().rowWidget(500)->findChild<QLineEdit*>("heardField");
    field->setFocus();
    field->end(false);
    const auto widgetsBefore = pane.findChildren<QWidget*>().size();

    bool letter = true;
    for (auto _ : state) {
        if (letter)
            sendKey(field, Qt::Key_A, QStringLiteral("a"));
        else
            sendKey(field, Qt::Key_Backspace, {});
        letter = !letter;
        // What the event loop does next: layouts and the repaint of what changed.
        QCoreApplication::sendPostedEvents();
    }
    state.counters["widgets"] = double(pane.findChildren<QWidget*>().size()) - double(widgetsBefore);
    if (vocabulary.entries()[500].from.rfind("heard phrase 500", 0) != 0) state.SkipWithError("the keystrokes missed the entry");
}
BENCHMARK(BM_VocabularyPaneKeystroke)->Unit(benchmark::kMicrosecond);

void BM_EncodeAndWriteFloor(benchmark::State& state) {
    ensureApplication();
    const auto list = entries();
    const auto path = home() / "floor.json";
    for (auto _ : state) {
        auto document = nlohmann::ordered_json::array();
        for (const auto& entry : list)
            document.push_back({{"caseSensitive", entry.caseSensitive},
                                {"from", entry.from},
                                {"hits", entry.hits},
                                {"id", entry.id.string()},
                                {"to", entry.to},
                                {"wholeWord", entry.wholeWord}});
        platform::sys::writeFileAtomically(path, *JsonCoding::prettyPrinted(document));
    }
}
BENCHMARK(BM_EncodeAndWriteFloor)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
