#include <gtest/gtest.h>

#include <limits>

#include "SettingsFixture.h"
#include "velto/core/settings/vocabulary/VocabularyPaneModel.h"

using velto::Vocabulary;
using velto::VocabularyEntry;
using velto::VocabularyPaneModel;

namespace {

VocabularyEntry entry(std::string from, std::string to, std::int64_t hits = 0) {
    return {platform::sys::Uuid::random(), std::move(from), std::move(to), false, true, hits};
}

struct VocabularyModelFixture : testsupport::SettingsFixture {
    VocabularyPaneModel model{vocabulary, alerts};
    int writes = 0;  // every store change is saved before it returns

    VocabularyModelFixture() {
        QObject::connect(&vocabulary, &Vocabulary::entriesChanged, [this] { ++writes; });
    }
    std::filesystem::path file() const { return home.directory.path() / "Velto/vocabulary.json"; }
    std::vector<std::string> froms() const {
        std::vector<std::string> list;
        const Vocabulary stored;
        for (const auto& e : stored.entries()) list.push_back(e.from);
        return list;
    }
};

}  // namespace

TEST(VocabularyPaneModel, ListsTheStoreIndicesWhoseHeardOrWrittenFormContainsTheSearch) {
    VocabularyModelFixture f;
    f.vocabulary.setEntries({entry("aye pee eye", "API"), entry("kubernetes", "Kubernetes"), entry("two  spaces", "x"),
                             entry("cafe\u0301", "Caf\u00E9 Noir"), entry("STRASSE", "street")});
    struct Case {
        const char* search;
        std::vector<std::size_t> indices;
    };
    const Case cases[] = {
        {"", {0, 1, 2, 3, 4}}, {"API", {0}},  // capitals find lower case
        {"kuBER", {1}},        {"api", {0}},  // found in the written form only
        {"  ", {2}},                          // a run of spaces is a real search
        {" ", {0, 2, 3}},                     // "aye pee eye", "two  spaces", "Café Noir"
        {"caf\u00E9", {3}},                   // composed search, decomposed heard form
        {"CAFE\u0301 N", {3}}, {"cafe", {}},  // the accent belongs to the e
        {"strasse", {4}},      {"nothing", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.search);
        f.model.setSearch(c.search);
        EXPECT_EQ(f.model.filteredIndices(), c.indices);
    }
    f.vocabulary.setEntries({});
    f.model.setSearch("");
    EXPECT_TRUE(f.model.filteredIndices().empty());
}

TEST(VocabularyPaneModel, TotalsCountEveryEntryAndHitWhateverTheSearch) {
    VocabularyModelFixture f;
    f.vocabulary.setEntries({});
    EXPECT_EQ(f.model.totalsText(), "0 entries \u00B7 0 replacements applied");
    f.vocabulary.setEntries({entry("a", "b", 1)});
    EXPECT_EQ(f.model.totalsText(), "1 entries \u00B7 1 replacements applied");
    f.vocabulary.setEntries({entry("a", "b", 1234), entry("c", "d", 0), entry("e", "f", 9000000)});
    f.model.setSearch("zzz");
    EXPECT_EQ(f.model.totalsText(), "3 entries \u00B7 9001234 replacements applied");

    // Counts from an edited file: the sum stops at the ends of its range.
    const std::int64_t most = std::numeric_limits<std::int64_t>::max(), least = std::numeric_limits<std::int64_t>::min();
    const struct {
        std::vector<std::int64_t> hits;
        std::int64_t total;
    } extremes[] = {{{most, 1}, most}, {{most, most, -5}, most - 5}, {{least, -1}, least}, {{most, least}, -1}};
    for (const auto& c : extremes) {
        std::vector<velto::VocabularyEntry> entries;
        for (auto hits : c.hits) entries.push_back(entry("a", "b", hits));
        f.vocabulary.setEntries(entries);
        EXPECT_EQ(f.model.totalsText(), std::to_string(c.hits.size()) + " entries \u00B7 " + std::to_string(c.total) + " replacements applied");
    }
}

TEST(VocabularyPaneModel, EditsAndDeletesUnderAFilterReachTheirOwnEntry) {
    VocabularyModelFixture f;
    f.vocabulary.setEntries({entry("one", "1"), entry("two", "2"), entry("three", "3"), entry("twenty", "20")});
    f.model.setSearch("tw");
    ASSERT_EQ(f.model.filteredIndices(), (std::vector<std::size_t>{1, 3}));

    f.model.setTo(3, "XX");
    f.model.setWholeWord(3, false);
    f.model.setCaseSensitive(1, true);
    const auto saved = Vocabulary().entries();
    EXPECT_EQ(saved[3].to, "XX");
    EXPECT_FALSE(saved[3].wholeWord);
    EXPECT_TRUE(saved[1].caseSensitive);
    EXPECT_EQ(saved[0], f.vocabulary.entries()[0]);

    // Renamed out of the search: stored, and no longer listed.
    f.model.setFrom(1, "deux");
    EXPECT_EQ(f.froms(), (std::vector<std::string>{"one", "deux", "three", "twenty"}));
    EXPECT_EQ(f.model.filteredIndices(), std::vector<std::size_t>{3});

    f.model.deleteAt(3);
    EXPECT_EQ(f.froms(), (std::vector<std::string>{"one", "deux", "three"}));
}

TEST(VocabularyPaneModel, AStaleIndexIsNeverReadNorWritten) {
    VocabularyModelFixture f;
    f.vocabulary.setEntries({entry("one", "1")});
    f.writes = 0;
    EXPECT_EQ(f.model.entry(1), std::nullopt);
    f.model.setFrom(1, "x");
    f.model.setCaseSensitive(7, true);
    f.model.deleteAt(1);
    f.model.edit(std::size_t(-1), [](VocabularyEntry&) { ADD_FAILURE() << "read"; });
    EXPECT_EQ(f.writes, 0);
    EXPECT_EQ(f.vocabulary.entries().front().from, "one");
}

TEST(VocabularyPaneModel, EveryEditWritesOnceAlsoWhenNothingChanged) {
    VocabularyModelFixture f;
    f.writes = 0;
    const std::string typed = "kubernetes";
    for (std::size_t n = 1; n <= typed.size(); ++n) f.model.setFrom(0, typed.substr(0, n));
    f.model.setFrom(0, typed);
    EXPECT_EQ(f.writes, int(typed.size()) + 1);
    EXPECT_EQ(Vocabulary().entries()[0].from, typed);
}

TEST(VocabularyPaneModel, NewEntryIsAppendedAndSavedUnderAnySearch) {
    VocabularyModelFixture f;
    f.model.setSearch("written");
    const auto before = f.vocabulary.entries().size();
    f.model.addNew();
    const auto& added = f.vocabulary.entries().back();
    EXPECT_EQ(added, (VocabularyEntry{added.id, "new heard phrase", "new written form", false, true, 0}));
    EXPECT_EQ(f.model.filteredIndices(), std::vector<std::size_t>{before});
    EXPECT_EQ(Vocabulary().entries().back(), added);
    f.model.setSearch("GitHub");
    EXPECT_EQ(f.model.totalsText(), std::to_string(before + 1) + " entries \u00B7 0 replacements applied");
}

TEST(VocabularyPaneModel, ResetAsksAndRestoresOnlyOnRestore) {
    VocabularyModelFixture f;
    f.vocabulary.setEntries({entry("mine", "Mine", 5)});
    std::filesystem::remove(f.file());
    f.alerts.answers = {1};
    EXPECT_FALSE(f.model.resetToDefaults());
    ASSERT_EQ(f.alerts.shown.size(), 1u);
    EXPECT_EQ(f.alerts.shown[0],
              (velto::Alert{velto::Alert::Style::warning,
                            "Restore default vocabulary?",
                            "Replaces every entry with the built-in defaults (API, Kubernetes, TypeScript, etc.). Custom entries will be "
                            "lost. Cannot be undone.",
                            {"Restore", "Cancel"}}));
    EXPECT_EQ(f.vocabulary.entries().size(), 1u);
    EXPECT_FALSE(std::filesystem::exists(f.file()));

    f.alerts.answers = {0};
    EXPECT_TRUE(f.model.resetToDefaults());
    EXPECT_EQ(f.vocabulary.entries(), Vocabulary::defaults());
    EXPECT_EQ(Vocabulary().entries(), Vocabulary::defaults());
    EXPECT_EQ(f.model.totalHits(), 0);
}
