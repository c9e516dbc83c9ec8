#include <gtest/gtest.h>

#include <QLineEdit>
#include <QScrollBar>
#include <QTest>
#include <algorithm>

#include "SettingsFixture.h"
#include "support/qt/UiHarness.h"
#include "velto/core/settings/history/HistoryPaneLayout.h"
#include "velto/core/settings/history/HistoryPaneModel.h"
#include "velto/core/settings/history/HistoryRowLines.h"
#include "velto/ui/kit/Label.h"
#include "velto/ui/kit/LazyList.h"
#include "velto/ui/kit/Text.h"
#include "velto/ui/settings/history/HistoryPane.h"

using namespace std::chrono;
using velto::HistoryPaneLayout;
using velto::HistoryRow;
using Entry = velto::TranscriptStore::Entry;

namespace {

const system_clock::time_point now = sys_days(2024y / May / 1) + 12h;

// Transcripts of the lengths dictations have, a few in other scripts, and
// one in ten a start of a line that kerning narrows: some of those come near
// a row's width.
std::vector<Entry> history(std::size_t count) {
    const std::string words[] = {"send", "the", "draft", "to", "Dana", "before", "Friday", "and", "book", "a", "room", "café", "会议"};
    const std::string kerned = "Tell Yvonne To Try AWAY: We'll Take Today's Yacht To Venice, Tokyo, Warsaw and Yverdon. AV TV Ty Yo";
    std::vector<Entry> entries;
    for (std::size_t i = 0; i < count; ++i) {
        std::string text = "entry " + std::to_string(i);
        for (std::size_t w = 0; w < (i * 7919) % 90; ++w) text += " " + words[(i + w) % std::size(words)];
        if (i % 10 == 0) text = kerned.substr(0, 40 + (i / 10) % (kerned.size() - 40));
        entries.push_back({platform::sys::Uuid::random(), std::move(text), now - minutes(i),
                           i % 3 ? std::optional<std::string>("Mail") : std::nullopt, double(i % 50)});
    }
    return entries;
}

struct PaneFixture : testsupport::SettingsFixture {
    velto::SettingsServices shared = [this] {
        auto s = services();
        s.wallClock = [] { return now; };
        return s;
    }();
    velto::SettingsPaneContext paneContext = context(shared);
    std::unique_ptr<velto::HistoryPane> pane;

    explicit PaneFixture(std::vector<Entry> entries) {
        transcripts.setEntries(std::move(entries));
        pane = std::make_unique<velto::HistoryPane>(paneContext);
        pane->resize(1000, 700);
        pane->show();
        settle();
    }

    // What the event loop does next, and the rows measured while it idles.
    void settle() {
        testsupport::deletePendingWidgets();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        timers.advance(milliseconds(0));
    }
    velto::kit::LazyList& list() { return pane->list(); }
    HistoryRow* row(std::size_t position) { return static_cast<HistoryRow*>(list().rowWidget(position)); }
    // The entries of the rows any part of which shows, top to bottom.
    std::vector<std::string> shownTexts() {
        std::vector<std::string> texts;
        const auto shown = list().visibleRows();
        for (std::size_t position = shown.first; position < shown.last; ++position) {
            HistoryRow* built = row(position);
            texts.push_back(built && built->isVisible() ? built->findChild<velto::kit::Label*>("text")->text() : "(not built)");
        }
        return texts;
    }
    void scrollTo(int y) {
        list().verticalScrollBar()->setValue(y);
        settle();
    }
    // The ids of the rows shown, scrolling from the top a page at a time to the end.
    std::vector<platform::sys::Uuid> shownIds() {
        std::vector<platform::sys::Uuid> ids;
        scrollTo(0);
        while (ids.size() < list().rowCount()) {
            const auto shown = list().visibleRows();
            if (shown.last <= ids.size()) break;  // no further
            for (std::size_t position = ids.size(); position < shown.last; ++position) {
                if (!row(position) || !row(position)->isVisible()) return ids;
                ids.push_back(row(position)->id());
            }
            scrollTo(list().verticalScrollBar()->value() + list().viewport()->height());
        }
        return ids;
    }
};

}  // namespace

TEST(HistoryPane, TenThousandEntriesBuildRowsForTheViewOnlyAndReachTheOldest) {
    PaneFixture f(history(10'000));
    const std::size_t inView = f.list().visibleRows().size();
    ASSERT_GT(inView, 3u);
    const std::size_t bound = inView + 1 + 2 * 2;  // one more cut at the edge, two spare on either side
    EXPECT_LE(f.pane->findChildren<HistoryRow*>().size(), bound);

    // Every row built measures what it was placed by, once the few placed near
    // the width are measured: nothing moves as the list scrolls.
    EXPECT_EQ(f.timers.pendingCount(), 0u);
    const int end = f.list().verticalScrollBar()->maximum();
    for (int y = 0; y < end; y += end / 37) {
        f.scrollTo(y);
        ASSERT_LE(f.list().builtRows().size(), bound) << "at " << y;
        ASSERT_EQ(f.list().verticalScrollBar()->maximum(), end) << "at " << y;
    }
    EXPECT_LE(f.pane->findChildren<HistoryRow*>().size(), bound) << "rows are reused, never made again";

    QTest::keyClick(&f.list(), Qt::Key_End);
    f.settle();
    const auto texts = f.shownTexts();
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(f.list().visibleRows().last, 10'000u);
    EXPECT_EQ(texts.back(), f.transcripts.entries().back().text.substr(0, texts.back().size()));
    EXPECT_EQ(f.row(9'999)->geometry().bottom(), f.list().viewport()->rect().bottom()) << "the oldest ends the list";
}

TEST(HistoryPane, ASearchShowsExactlyTheMatchingRowsAndAChipNarrowsThem) {
    std::vector<Entry> entries = history(300);
    for (std::size_t i = 0; i < entries.size(); i += 7) entries[i].text += " Quarterly numbers";
    PaneFixture f(entries);
    f.scrollTo(4000);

    QTest::keyClicks(f.pane->findChild<QLineEdit*>("searchField"), "quarterly");
    f.settle();
    std::vector<platform::sys::Uuid> expected;
    for (std::size_t i = 0; i < entries.size(); i += 7) expected.push_back(entries[i].id);
    EXPECT_EQ(f.list().rowCount(), expected.size());
    EXPECT_EQ(f.shownIds(), expected);
    EXPECT_EQ(f.pane->findChild<velto::kit::Label*>("metric")->text().substr(0, 9), std::to_string(expected.size()) + " shown ");

    // Only the long recordings among them.
    QTest::mouseClick(f.pane->findChild<QWidget*>("longRecordings"), Qt::LeftButton);
    f.settle();
    std::erase_if(expected, [&](const platform::sys::Uuid& id) {
        return std::ranges::find(entries, id, &Entry::id)->duration < velto::HistoryPaneModel::longRecordingSeconds;
    });
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(f.shownIds(), expected);
}

TEST(HistoryPane, TheSelectionAndDetailSurviveScrollingAndChangesTouchOnlyWhatTheyMust) {
    PaneFixture f(history(2000));
    QTest::mouseClick(f.row(2), Qt::LeftButton);
    const auto chosen = f.transcripts.entries()[2].id;
    EXPECT_EQ(f.pane->model().selectedID(), chosen);
    const auto* detail = f.pane->findChild<velto::HistoryDetail*>();
    ASSERT_NE(detail, nullptr);

    // Scrolled away, its row shows other entries, none of them marked.
    f.scrollTo(f.list().verticalScrollBar()->maximum() / 2);
    EXPECT_EQ(f.list().rowWidget(2), nullptr);
    for (QWidget* built : f.list().builtRows()) EXPECT_FALSE(static_cast<HistoryRow*>(built)->isSelected());
    f.scrollTo(0);
    EXPECT_EQ(f.row(2)->id(), chosen);
    EXPECT_TRUE(f.row(2)->isSelected());
    EXPECT_FALSE(f.row(1)->isSelected());
    EXPECT_EQ(f.pane->findChild<velto::HistoryDetail*>(), detail) << "the detail is not built again";

    // A transcript arriving and another deleted: the rows in view keep their
    // widgets, none is made, and the detail stays.
    const auto rowsBefore = f.pane->findChildren<HistoryRow*>().size();
    HistoryRow* third = f.row(2);
    f.transcripts.record("just dictated", 4, "Notes");
    f.settle();
    EXPECT_EQ(f.row(0)->findChild<velto::kit::Label*>("text")->text(), "just dictated");
    EXPECT_EQ(f.row(3), third);
    EXPECT_TRUE(third->isSelected());
    f.transcripts.remove(f.transcripts.entries()[1500].id);
    f.settle();
    EXPECT_EQ(f.row(3), third);
    EXPECT_EQ(f.pane->findChildren<HistoryRow*>().size(), rowsBefore);
    EXPECT_EQ(f.pane->findChild<velto::HistoryDetail*>(), detail);
}

// The height of a row not built comes from the lines its text is worked out
// to take; for prose it has to be what the row's label lays out.
TEST(HistoryRowLines, AgreeWithTheRowLabel) {
    const velto::HistoryRowLines lines(velto::kit::textMeasure(HistoryPaneLayout::rowTextRole));
    velto::kit::Label label("", HistoryPaneLayout::rowTextRole, velto::VeltoStyle::fg1);
    label.setLineLimit(std::size_t(HistoryPaneLayout::rowTextLines));
    const std::string sentence = "Tell Yvonne the café’s quick brown foxes — Пётр, 会议室 — jumped while Dana booked the room for Tuesday.";
    std::vector<std::string> texts = {"",
                                      " ",
                                      "x",
                                      "word   ",
                                      "two\nlines",
                                      "tab\tstop",
                                      "no\u00a0break",
                                      "e\u0301e\u0301e\u0301",
                                      "🙂🙂",
                                      std::string(5000, 'w'),
                                      std::string(5000, ' ') + "x",
                                      std::string(4096, ' ') + "é"};
    for (std::size_t length = 1; length <= sentence.size(); ++length)
        if (length == sentence.size() || (static_cast<unsigned char>(sentence[length]) & 0xC0) != 0x80)
            texts.push_back(sentence.substr(0, length));
    // What one width told is kept for the next, narrower or wider.
    for (const std::string& text : texts) {
        label.setText(velto::kit::leadingText(text, HistoryPaneLayout::rowTextBytes));
        velto::HistoryRowLines::Extent known;
        for (double width : {240.0, 233.0, 6.0, 433.0, 60.0, 240.0}) {
            SCOPED_TRACE(text + " at " + std::to_string(width));
            EXPECT_EQ(lines.lines(text, width, known), std::max<std::size_t>(label.lines(width).size(), 1));
        }
    }
}
