// The transcript bar's two-line head truncation of a 2,000-character partial, measured with the
// kit's fonts, against QFontMetricsF::elidedText cutting the same text at its head on one line of
// the same width (the peer). Offscreen, with the pinned fonts when installed.
// Run with --benchmark_repetitions=N --benchmark_enable_random_interleaving=true.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QFontMetricsF>
#include <string>

#include "velto/core/indicators/TranscriptBarLayout.h"
#include "velto/core/kit/TextTruncation.h"
#include "velto/ui/kit/Text.h"

using namespace velto;

namespace {

void ensureApplication() {
    static int argc = 1;
    static char name[] = "bench_head_truncation";
    static char* argv[] = {name, nullptr};
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication application(argc, argv);
}

// Dictated English of about 2,000 characters, words of varied lengths.
std::string partial() {
    const char* words[] = {"so",     "the",    "quarterly", "numbers", "look",   "better", "than",  "we",      "expected",
                           "and",    "I",      "think",     "Dana",    "should", "send",   "them",  "to",      "everyone",
                           "before", "Friday", "because",   "the",     "board",  "meets",  "early", "next",    "week",
                           "which",  "means",  "we",        "need",    "a",      "draft",  "by",    "Thursday"};
    std::string text;
    for (std::size_t i = 0; text.size() < 2000; ++i) {
        if (!text.empty()) text += ' ';
        text += words[(i * 7 + i / 5) % std::size(words)];
    }
    return text.substr(0, 2000);
}

// The text column of a bar on a 1,440-point screen.
double lineWidth() {
    return TranscriptBarLayout::geometry(TranscriptBarLayout::barWidth(1440), kit::textWidth("TRANSCRIBING", TranscriptBarLayout::caption))
        .textWidth;
}

void BM_TwoLineHeadTruncation(benchmark::State& state) {
    ensureApplication();
    const std::string text = partial();
    const double width = lineWidth();
    for (auto _ : state) {
        const auto measure = kit::textMeasure(TranscriptBarLayout::transcript);
        benchmark::DoNotOptimize(kit::headTruncatedLines(text, width, TranscriptBarLayout::transcriptLines, measure));
    }
}
BENCHMARK(BM_TwoLineHeadTruncation)->Unit(benchmark::kMicrosecond);

void BM_Peer_ElidedTextOneLine(benchmark::State& state) {
    ensureApplication();
    const std::string text = partial();
    const double width = lineWidth();
    for (auto _ : state) {
        const QFontMetricsF metrics(kit::font(TranscriptBarLayout::transcript));
        benchmark::DoNotOptimize(metrics.elidedText(QString::fromStdString(text), Qt::ElideLeft, width));
    }
}
BENCHMARK(BM_Peer_ElidedTextOneLine)->Unit(benchmark::kMicrosecond);

}  // namespace
