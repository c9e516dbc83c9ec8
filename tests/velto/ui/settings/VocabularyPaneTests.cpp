#include <gtest/gtest.h>

#include <QLineEdit>
#include <QScrollBar>
#include <QTest>

#include "SettingsFixture.h"
#include "support/qt/UiHarness.h"
#include "velto/core/kit/VeltoStyle.h"
#include "velto/core/settings/vocabulary/VocabularyPaneModel.h"
#include "velto/ui/kit/Label.h"
#include "velto/ui/kit/VeltoButton.h"
#include "velto/ui/kit/VeltoToggle.h"
#include "velto/ui/settings/SettingsPaneFactory.h"
#include "velto/ui/settings/vocabulary/VocabularyPane.h"

using testsupport::control;
using velto::Vocabulary;
using velto::VocabularyEntry;

namespace {

struct VocabularyPaneFixture : testsupport::SettingsFixture {
    velto::SettingsServices shared = services();
    velto::SettingsPaneContext paneContext = context(shared);
    velto::VocabularyPane pane{paneContext};
    int writes = 0;  // the store saves on every change it announces

    VocabularyPaneFixture() {
        QObject::connect(&vocabulary, &Vocabulary::entriesChanged, [this] { ++writes; });
        pane.resize(900, 800);  // every built-in entry in view
        pane.show();
        QCoreApplication::sendPostedEvents();
    }

    // The built row showing that store index (a spare row may still bear the name it had).
    QWidget* row(std::size_t index) {
        const QString name = QStringLiteral("vocabRow.%1").arg(index);
        for (QWidget* built : pane.table().builtRows())
            if (built->objectName() == name) return built;
        ADD_FAILURE() << "no row shows entry " << index;
        return nullptr;
    }
    // The store indices of the rows in view, top to bottom.
    std::vector<std::size_t> rowsInView() {
        std::vector<std::size_t> indices;
        const auto shown = pane.table().visibleRows();
        for (std::size_t position = shown.first; position < shown.last; ++position) {
            QWidget* built = pane.table().rowWidget(position);
            if (!built || !built->isVisible()) return {};
            indices.push_back(std::stoul(built->objectName().mid(9).toStdString()));
        }
        return indices;
    }
    void fill(std::size_t count) {
        std::vector<VocabularyEntry> entries;
        for (std::size_t i = 0; i < count; ++i)
            entries.push_back(
                {platform::sys::Uuid::random(), "heard " + std::to_string(i), "written " + std::to_string(i), false, true, 0});
        vocabulary.setEntries(std::move(entries));
        vocabulary.save();
    }
    QScrollBar& scrollBar() { return *pane.table().verticalScrollBar(); }
    QLineEdit* heard(std::size_t index) { return control<QLineEdit>(*row(index), "heardField"); }
    // As a user would: the pane follows edits, not text set by code.
    void search(const QString& text) {
        auto* field = control<QLineEdit>(pane, "searchField");
        field->selectAll();
        QTest::keyClick(field, Qt::Key_Backspace);
        QTest::keyClicks(field, text);
    }
    std::string totals() { return control<velto::kit::Label>(pane, "totals")->text(); }
    std::vector<std::string> storedFroms() {
        std::vector<std::string> list;
        const Vocabulary stored;
        for (const auto& e : stored.entries()) list.push_back(e.from);
        return list;
    }
};

std::vector<std::string> froms(const std::vector<VocabularyEntry>& entries) {
    std::vector<std::string> list;
    for (const auto& e : entries) list.push_back(e.from);
    return list;
}

}  // namespace

TEST(VocabularyPane, TypingWritesEveryKeystrokeWithoutBuildingWidgetsOrMovingTheCaret) {
    VocabularyPaneFixture f;
    f.pane.show();
    const auto widgetsBefore = f.pane.findChildren<QWidget*>();
    QLineEdit* field = f.heard(1);
    field->setFocus();
    field->setCursorPosition(4);
    f.writes = 0;
    QTest::keyClicks(field, "0123456789");
    EXPECT_EQ(f.writes, 10);
    EXPECT_EQ(Vocabulary().entries()[1].from, "kube0123456789rnetes");
    EXPECT_EQ(field->cursorPosition(), 14);
    EXPECT_EQ(f.pane.focusWidget(), field);
    EXPECT_EQ(f.pane.findChildren<QWidget*>(), widgetsBefore);
    EXPECT_EQ(f.totals(), "14 entries \u00B7 0 replacements applied");
}

TEST(VocabularyPane, ARowEditedOutOfTheSearchLeavesTheTableAfterThatKeystroke) {
    VocabularyPaneFixture f;
    f.search("AYE");
    EXPECT_EQ(f.pane.listedIndices(), std::vector<std::size_t>{0});
    control<QLineEdit>(f.pane, "searchField")->setText("zz");  // filled by code, not a search
    EXPECT_EQ(f.pane.listedIndices(), std::vector<std::size_t>{0});
    f.heard(0)->selectAll();
    QTest::keyClicks(f.heard(0), "x");
    EXPECT_EQ(Vocabulary().entries()[0].from, "x");
    EXPECT_TRUE(f.pane.listedIndices().empty());
    EXPECT_TRUE(control(f.pane, "emptyState")->isVisibleTo(&f.pane));
}

TEST(VocabularyPane, ASearchListsExactlyItsEntriesWithDividersBetweenAndDeletesTheRightOne) {
    VocabularyPaneFixture f;
    f.search("script");
    EXPECT_EQ(f.pane.listedIndices(), (std::vector<std::size_t>{5, 6}));
    EXPECT_EQ(f.rowsInView(), (std::vector<std::size_t>{5, 6}));
    EXPECT_EQ(f.heard(5)->text(), "type script");
    EXPECT_EQ(f.heard(6)->text(), "java script");
    const QImage image = testsupport::render(f.pane);
    using velto::VeltoStyle;
    const velto::Rgba divider = velto::over(VeltoStyle::line1, velto::over(VeltoStyle::bg2.opacity(0.55), VeltoStyle::bg0));
    auto below = [&](QWidget* row) { return QPointF(row->mapTo(&f.pane, QPoint(200, row->height()))) + QPointF(0, 0.5); };
    EXPECT_TRUE(testsupport::looksLike(image, below(f.row(5)), divider)) << "a divider between the rows";
    EXPECT_FALSE(testsupport::looksLike(image, below(f.row(6)), divider)) << "none after the last";

    auto expected = froms(Vocabulary::defaults());
    expected.erase(expected.begin() + 6);
    QTest::mouseClick(control<QAbstractButton>(*f.row(6), "deleteButton"), Qt::LeftButton);
    EXPECT_EQ(f.storedFroms(), expected);
    EXPECT_EQ(f.pane.listedIndices(), std::vector<std::size_t>{5});
    EXPECT_EQ(f.rowsInView(), std::vector<std::size_t>{5});
}

TEST(VocabularyPane, AReusedRowShowsTheEntryNowAtItsIndex) {
    VocabularyPaneFixture f;
    QTest::mouseClick(control<QAbstractButton>(*f.row(0), "deleteButton"), Qt::LeftButton);
    EXPECT_EQ(f.heard(0)->text(), "kubernetes");
    EXPECT_EQ(control<QLineEdit>(*f.row(0), "writtenField")->text(), "Kubernetes");
    f.heard(0)->end(false);
    QTest::keyClicks(f.heard(0), "S");
    EXPECT_EQ(Vocabulary().entries()[0].from, "kubernetesS");
    EXPECT_EQ(Vocabulary().entries()[0].id, Vocabulary::defaults()[1].id);
}

TEST(VocabularyPane, TypingStaysWithItsEntryWhenEntriesSwapOrAreReplacedInPlace) {
    VocabularyPaneFixture f;
    const auto defaults = Vocabulary::defaults();
    QLineEdit* field = f.heard(3);
    field->setFocus();
    field->end(false);

    auto entries = defaults;
    std::swap(entries[3], entries[4]);
    entries[7] = {platform::sys::Uuid::random(), "mine", "Mine", false, true, 0};
    f.vocabulary.setEntries(entries);
    EXPECT_EQ(f.heard(4), field);
    EXPECT_EQ(f.pane.focusWidget(), field);
    QTest::keyClicks(field, "W");
    entries[4].from += "W";
    EXPECT_EQ(Vocabulary().entries(), entries);

    // Restored with the caret in the user's own entry, as many entries as before: nothing is
    // handed the caret, and the next keystroke changes no entry.
    control<QLineEdit>(*f.row(7), "writtenField")->setFocus();
    f.alerts.answers = {0};
    QTest::mouseClick(control<velto::VeltoButton>(f.pane, "resetButton"), Qt::LeftButton);
    EXPECT_EQ(f.vocabulary.entries(), defaults);
    EXPECT_EQ(f.pane.focusWidget(), &f.pane.table());
    QTest::keyClicks(f.pane.focusWidget(), "W");
    EXPECT_EQ(Vocabulary().entries(), defaults);
    EXPECT_EQ(control<QLineEdit>(*f.row(7), "writtenField")->text(), QString::fromStdString(defaults[7].to));
}

TEST(VocabularyPane, SwitchesAndHitsShowTheirEntry) {
    VocabularyPaneFixture f;
    f.vocabulary.setEntries(
        {{platform::sys::Uuid::random(), "a", "b", false, true, 3}, {platform::sys::Uuid::random(), "c", "d", true, false, 0}});
    struct Case {
        std::size_t index;
        bool wholeWord, caseSensitive;
        const char* hits;
        velto::Rgba hitsColor;
    };
    for (const Case& c : {Case{0, true, false, "3", velto::VeltoStyle::fg1}, Case{1, false, true, "0", velto::VeltoStyle::fg3}}) {
        SCOPED_TRACE(c.index);
        EXPECT_EQ(control<velto::VeltoToggle>(*f.row(c.index), "wholeWordToggle")->isChecked(), c.wholeWord);
        EXPECT_EQ(control<velto::VeltoToggle>(*f.row(c.index), "caseSensitiveToggle")->isChecked(), c.caseSensitive);
        auto* hits = control<velto::kit::Label>(*f.row(c.index), "hits");
        EXPECT_EQ(hits->text(), c.hits);
        EXPECT_EQ(hits->color(), c.hitsColor);
    }
    EXPECT_EQ(f.totals(), "2 entries \u00B7 3 replacements applied");

    QTest::mouseClick(control<velto::VeltoToggle>(*f.row(0), "wholeWordToggle"), Qt::LeftButton);
    QTest::mouseClick(control<velto::VeltoToggle>(*f.row(0), "caseSensitiveToggle"), Qt::LeftButton);
    const VocabularyEntry stored = Vocabulary().entries()[0];
    EXPECT_FALSE(stored.wholeWord);
    EXPECT_TRUE(stored.caseSensitive);
    EXPECT_EQ(stored.hits, 3);
}

TEST(VocabularyPane, HeaderButtonsAddAndResetAndAnEmptyStoreShowsTheEmptyState) {
    VocabularyPaneFixture f;
    f.vocabulary.setEntries({});
    EXPECT_TRUE(control(f.pane, "tableHeader")->isVisibleTo(&f.pane));
    EXPECT_TRUE(control(f.pane, "emptyState")->isVisibleTo(&f.pane));
    EXPECT_EQ(f.totals(), "0 entries \u00B7 0 replacements applied");

    f.search("form");
    QTest::mouseClick(control<velto::VeltoButton>(f.pane, "newEntryButton"), Qt::LeftButton);
    EXPECT_EQ(f.pane.listedIndices(), std::vector<std::size_t>{0});
    EXPECT_EQ(f.heard(0)->text(), "new heard phrase");
    EXPECT_FALSE(f.heard(0)->hasFocus());
    EXPECT_EQ(control<velto::kit::Label>(f.pane, "totals")->text(), "1 entries \u00B7 0 replacements applied");

    f.alerts.answers = {0};
    QTest::mouseClick(control<velto::VeltoButton>(f.pane, "resetButton"), Qt::LeftButton);
    EXPECT_EQ(f.vocabulary.entries(), Vocabulary::defaults());
    EXPECT_TRUE(f.pane.listedIndices().empty()) << "the search stays";
    f.search("");
    EXPECT_EQ(f.pane.listedIndices().size(), Vocabulary::defaults().size());
}

TEST(VocabularyPane, AChangeThatWouldMakeTheFileTooLargeIsRefusedSaidAndUndoneOnScreen) {
    VocabularyPaneFixture f;
    const auto file = f.home.directory.path() / "Velto" / Vocabulary::fileName;
    f.search("second");  // the long entry gets no row to show it in
    testsupport::fillToLimit(file, Vocabulary::maxFileBytes, [&](std::size_t n) {
        f.vocabulary.setEntries({{platform::sys::Uuid::random(), "long", std::string(n, 'w'), false, true, 0},
                                 {platform::sys::Uuid::random(), "second", "2nd", false, true, 0}});
        f.vocabulary.save();
    });
    const auto stored = f.vocabulary.entries();
    const std::string before = testsupport::readText(file);
    f.pane.show();

    // A keystroke, a switch turned off ("false" is longer than "true") and a new entry.
    f.alerts.answers = {0, 0, 0};
    QTest::keyClicks(f.heard(1), "s");
    auto* wholeWord = control<velto::VeltoToggle>(*f.row(1), "wholeWordToggle");
    QTest::mouseClick(wholeWord, Qt::LeftButton);
    QTest::mouseClick(control<velto::VeltoButton>(f.pane, "newEntryButton"), Qt::LeftButton);
    ASSERT_EQ(f.alerts.shown.size(), 3u);
    for (const auto& alert : f.alerts.shown) {
        EXPECT_EQ(alert.messageText, "This change would leave the vocabulary too large to save");
        EXPECT_EQ(alert.informativeText,
                  "vocabulary.json can hold at most 8 MB: a larger file could not be read when Ravik starts, so the change was not made. "
                  "Remove entries you no longer need, then try again.");
        EXPECT_EQ(alert.buttons, std::vector<std::string>{velto::Alert::okTitle});
    }
    EXPECT_EQ(f.heard(1)->text(), "second");
    EXPECT_TRUE(wholeWord->isChecked());
    EXPECT_EQ(f.totals(), "2 entries · 0 replacements applied");
    EXPECT_EQ(f.vocabulary.entries(), stored);
    EXPECT_EQ(testsupport::readText(file), before);

    // Deleting makes room; then the same keystroke is kept.
    f.vocabulary.remove(stored[0].id);
    QTest::keyClicks(f.heard(0), "s");
    EXPECT_EQ(froms(Vocabulary().entries()), std::vector<std::string>{"seconds"});
    EXPECT_EQ(f.alerts.shown.size(), 3u);

    // A deletion that leaves too much (as a list written by hand may, once written out whole) is
    // refused too: kept on screen alone, it would come back at the next start.
    const std::string half(Vocabulary::maxFileBytes / 2, 'w');
    f.vocabulary.setEntries({{platform::sys::Uuid::random(), "long", half, false, true, 0},
                             {platform::sys::Uuid::random(), "longer", half, false, true, 0},
                             {platform::sys::Uuid::random(), "second", "2nd", false, true, 0}});
    f.alerts.answers = {0};
    QTest::mouseClick(control<QAbstractButton>(*f.row(2), "deleteButton"), Qt::LeftButton);
    ASSERT_EQ(f.alerts.shown.size(), 4u);
    EXPECT_EQ(f.alerts.shown[3].messageText, "This change would leave the vocabulary too large to save");
    EXPECT_EQ(f.pane.listedIndices(), std::vector<std::size_t>{2});
    EXPECT_EQ(f.vocabulary.entries().size(), 3u);
}

TEST(VocabularyPane, IsBuiltByTheSettingsWindow) {
    VocabularyPaneFixture f;
    QWidget parent;
    EXPECT_NE(qobject_cast<velto::VocabularyPane*>(velto::makeSettingsPane(velto::SettingsPane::vocabulary, f.paneContext, &parent)),
              nullptr);
}

TEST(VocabularyPane, ALongListBuildsRowsForTheViewAndScrollsToItsLastEntry) {
    VocabularyPaneFixture f;
    f.fill(10000);
    EXPECT_EQ(f.totals(), "10000 entries \u00B7 0 replacements applied");
    const auto inView = f.rowsInView().size();
    EXPECT_GT(inView, 5u);
    auto rows = [&] { return f.pane.findChildren<QLineEdit*>("heardField").size(); };
    EXPECT_LE(rows(), inView + 6);
    for (int page = 0; page < 50; ++page) QTest::keyClick(&f.pane.table(), Qt::Key_PageDown);
    ASSERT_FALSE(f.rowsInView().empty()) << "every row in view is built and shown";
    EXPECT_GT(f.rowsInView().front(), 50 * (inView - 2));
    EXPECT_LE(rows(), inView + 6) << "rows are reused as the list scrolls";

    QTest::keyClick(&f.pane.table(), Qt::Key_End);
    EXPECT_EQ(f.rowsInView().back(), 9999u);
    EXPECT_EQ(f.heard(9999)->text(), "heard 9999");
    EXPECT_LE(rows(), inView + 6);
}

TEST(VocabularyPane, AFieldBeingTypedInKeepsFocusAndCaretWhileItsRowScrollsAwayAndBack) {
    VocabularyPaneFixture f;
    f.fill(10000);
    QLineEdit* field = f.heard(2);
    field->setFocus();
    field->setCursorPosition(5);
    QTest::keyClicks(field, "XY");
    for (int page = 0; page < 20; ++page) QTest::keyClick(&f.pane.table(), Qt::Key_PageDown);
    ASSERT_FALSE(f.rowsInView().empty());
    EXPECT_GT(f.rowsInView().front(), 10u) << "scrolled away";
    QTest::keyClicks(field, "Z");
    QTest::keyClick(&f.pane.table(), Qt::Key_Home);
    EXPECT_EQ(f.heard(2), field);
    EXPECT_EQ(f.pane.focusWidget(), field);
    EXPECT_EQ(field->cursorPosition(), 8);
    f.writes = 0;
    QTest::keyClick(field, Qt::Key_Backspace);
    EXPECT_EQ(f.writes, 1);
    EXPECT_EQ(Vocabulary().entries()[2].from, "heardXY 2");
    EXPECT_EQ(field->text(), "heardXY 2");
    EXPECT_EQ(field->cursorPosition(), 7);
}

TEST(VocabularyPane, ANewEntryIsAppendedAtTheBottomWithoutScrolling) {
    VocabularyPaneFixture f;
    f.fill(2000);
    f.scrollBar().setValue(f.scrollBar().maximum() / 2);
    const int scrolled = f.scrollBar().value();
    const auto shown = f.rowsInView();
    QTest::mouseClick(control<velto::VeltoButton>(f.pane, "newEntryButton"), Qt::LeftButton);
    EXPECT_EQ(f.scrollBar().value(), scrolled);
    EXPECT_EQ(f.rowsInView(), shown);
    EXPECT_EQ(f.pane.listedIndices().back(), 2000u);
    QTest::keyClick(&f.pane.table(), Qt::Key_End);
    EXPECT_EQ(f.rowsInView().back(), 2000u);
    EXPECT_EQ(f.heard(2000)->text(), "new heard phrase");
}
