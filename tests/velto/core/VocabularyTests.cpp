#include <gtest/gtest.h>

#include "DataHome.h"
#include "velto/core/Vocabulary.h"

using velto::Vocabulary;
using velto::VocabularyEntry;

namespace {
const char* const storedEntries =
    "[\n"
    "  {\n"
    "    \"caseSensitive\" : true,\n"
    "    \"from\" : \"w w w\",\n"
    "    \"hits\" : 9007199254740993,\n"
    "    \"id\" : \"6F9619FF-8B86-D011-B42D-00C04FC964FF\",\n"
    "    \"to\" : \"https://www.example.com/\\\"x\\\"\",\n"
    "    \"wholeWord\" : false\n"
    "  }\n"
    "]";

VocabularyEntry entry(std::string from, std::string to, bool wholeWord = true, bool caseSensitive = false) {
    return {platform::sys::Uuid::random(), std::move(from), std::move(to), caseSensitive, wholeWord, 0};
}

const VocabularyEntry& byFrom(const Vocabulary& vocabulary, const std::string& from) {
    for (const auto& e : vocabulary.entries())
        if (e.from == from) return e;
    throw std::logic_error("no entry " + from);
}
}  // namespace

TEST(Vocabulary, WithoutAFileHoldsTheBuiltInEntriesAndWritesThem) {
    DataHome home;
    Vocabulary vocabulary;
    ASSERT_EQ(vocabulary.entries().size(), 14u);
    EXPECT_EQ(vocabulary.entries(), Vocabulary::defaults());
    auto text = home.read("vocabulary.json");
    auto first = Vocabulary::defaults().front();
    std::string expectedStart =
        "[\n  {\n    \"caseSensitive\" : false,\n    \"from\" : \"aye pee eye\",\n    \"hits\" : 0,\n    \"id\" : \"" + first.id.string() +
        "\",\n    \"to\" : \"API\",\n    \"wholeWord\" : true\n  },\n";
    EXPECT_EQ(text.substr(0, expectedStart.size()), expectedStart);
    EXPECT_EQ(Vocabulary().entries(), Vocabulary::defaults());
}

TEST(Vocabulary, RoundTripsItsFileByteForByte) {
    DataHome home;
    home.write("vocabulary.json", storedEntries);
    Vocabulary vocabulary;
    ASSERT_EQ(vocabulary.entries().size(), 1u);
    EXPECT_EQ(vocabulary.entries()[0].hits, 9007199254740993);
    vocabulary.save();
    EXPECT_EQ(home.read("vocabulary.json"), storedEntries);
}

TEST(Vocabulary, OptionalFieldsFallBackToTheirDefaults) {
    DataHome home;
    home.write("vocabulary.json", R"([{"from": "a", "to": "b"},
        {"from": "c", "to": "d", "id": 5, "caseSensitive": "yes", "wholeWord": 0, "hits": 2.5, "extra": null}])");
    Vocabulary vocabulary;
    ASSERT_EQ(vocabulary.entries().size(), 2u);
    for (const auto& e : vocabulary.entries()) {
        EXPECT_FALSE(e.caseSensitive);
        EXPECT_TRUE(e.wholeWord);
        EXPECT_EQ(e.hits, 0);
    }
    EXPECT_NE(vocabulary.entries()[0].id, vocabulary.entries()[1].id);
}

TEST(Vocabulary, AFileWhoseOnlyEntryLacksFromOrToIsSetAside) {
    for (const char* bad : {R"([{"from": "c"}])", R"([{"from": "a", "to": null}])"}) {
        DataHome home;
        home.write("vocabulary.json", bad);
        Vocabulary vocabulary(clockAt(1700000002));
        EXPECT_EQ(vocabulary.entries(), Vocabulary::defaults()) << bad;
        EXPECT_EQ(home.read("vocabulary.json.corrupt-1700000002"), bad);
        EXPECT_EQ(Vocabulary().entries(), Vocabulary::defaults());
    }
}

TEST(Vocabulary, ReplacesWithTheBuiltInList) {
    DataHome home;
    Vocabulary vocabulary;
    struct Case {
        const char* input;
        const char* output;
    } cases[] = {
        {"Aye pee eye calls aye pee eye", "API calls API"},
        {"parakeets", "parakeets"},
        {"parakeet's model", "Parakeet's model"},
        {"_parakeet parakeet2 parakeet.", "_parakeet parakeet2 Parakeet."},
        {"KOR VANE on core m l", "Korvane on CoreML"},
        {"next jay ess and nest jay ess", "Next.js and NestJS"},
        {"nothing here", "nothing here"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(vocabulary.apply(c.input), c.output) << c.input;
    EXPECT_EQ(byFrom(vocabulary, "aye pee eye").hits, 2);
    EXPECT_EQ(byFrom(vocabulary, "parakeet").hits, 2);
    EXPECT_EQ(byFrom(Vocabulary(), "aye pee eye").hits, 2) << "the counts were saved";
}

TEST(Vocabulary, MatchesLiterallyLongestFirstAndWithTheEntrysOptions) {
    DataHome home;
    Vocabulary vocabulary;
    vocabulary.setEntries({entry("config", "Config"), entry("ts config", "tsconfig"), entry("git hub", "GitHub", false),
                           entry("Next.js", "$1\\0"), entry("api", "API", true, true), entry("", "never")});
    struct Case {
        const char* input;
        const char* output;
    } cases[] = {
        {"ts config", "tsconfig"},      {"config", "Config"}, {"mygit hubs", "myGitHubs"}, {"next.js Nextxjs", "$1\\0 Nextxjs"},
        {"api API Api", "API API Api"},
    };
    for (const auto& c : cases) EXPECT_EQ(vocabulary.apply(c.input), c.output) << c.input;
    EXPECT_EQ(byFrom(vocabulary, "config").hits, 1);
    EXPECT_EQ(byFrom(vocabulary, "").hits, 0);
}

TEST(Vocabulary, AShorterEntrySeesTheLongerOnesReplacement) {
    DataHome home;
    Vocabulary vocabulary;
    vocabulary.setEntries({entry("b", "c"), entry("a a", "b")});
    EXPECT_EQ(vocabulary.apply("a a"), "c");
}

TEST(Vocabulary, WritesOnlyWhenSomethingChanged) {
    DataHome home;
    Vocabulary vocabulary;
    home.remove("vocabulary.json");
    int changes = 0;
    QObject::connect(&vocabulary, &Vocabulary::entriesChanged, [&] { ++changes; });
    EXPECT_EQ(vocabulary.apply("no correction needed"), "no correction needed");
    vocabulary.update(entry("unknown", "x"));
    EXPECT_FALSE(home.exists("vocabulary.json"));
    EXPECT_EQ(changes, 0);

    auto edited = vocabulary.entries()[3];
    edited.to = "Nest";
    vocabulary.update(edited);
    EXPECT_EQ(Vocabulary().entries()[3].to, "Nest");
    EXPECT_EQ(changes, 1);
}

TEST(Vocabulary, RestoreDefaultsReplacesTheListAndSaves) {
    DataHome home;
    home.write("vocabulary.json", storedEntries);
    Vocabulary vocabulary;
    int changes = 0;
    QObject::connect(&vocabulary, &Vocabulary::entriesChanged, [&] { ++changes; });
    vocabulary.restoreDefaults();
    EXPECT_EQ(vocabulary.entries(), Vocabulary::defaults());
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(Vocabulary().entries(), Vocabulary::defaults()) << "written";
}

TEST(Vocabulary, AddAndRemoveSaveTheList) {
    DataHome home;
    Vocabulary vocabulary;
    auto added = entry("new heard phrase", "new written form");
    vocabulary.add(added);
    vocabulary.add(added);
    EXPECT_EQ(Vocabulary().entries().back(), added) << "written";

    auto expected = Vocabulary::defaults();
    expected.erase(expected.begin());
    vocabulary.remove(vocabulary.entries().front().id);
    vocabulary.remove(added.id);
    EXPECT_EQ(vocabulary.entries(), expected);
    EXPECT_EQ(Vocabulary().entries(), expected);
}

TEST(Vocabulary, CountsThatWouldMakeTheFileTooLargeAreNotKeptButTheTextIsReplaced) {
    DataHome home{DataHome::InMemory{}};
    Vocabulary vocabulary;
    auto counted = entry("aye pee eye", "API");
    counted.hits = 9;  // a tenth hit takes one more byte
    const auto fill = [&](std::size_t n) {
        vocabulary.setEntries({counted, entry("long", std::string(n, 'w'))});
        vocabulary.save();
    };
    fill(0);
    fill(std::size_t(Vocabulary::maxFileBytes - std::filesystem::file_size(home.file("vocabulary.json"))));
    const auto stored = vocabulary.entries();
    const std::string before = home.read("vocabulary.json");
    int changes = 0;
    QObject::connect(&vocabulary, &Vocabulary::entriesChanged, [&] { ++changes; });

    EXPECT_EQ(vocabulary.apply("call the aye pee eye"), "call the API");
    EXPECT_EQ(vocabulary.entries(), stored);
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(home.read("vocabulary.json"), before);
}
