#include <gtest/gtest.h>

#include <functional>

#include "DataHome.h"
#include "velto/core/ActionRegistry.h"
#include "velto/core/FormattingRules.h"
#include "velto/core/SpokenShortcuts.h"
#include "velto/core/TranscriptStore.h"
#include "velto/core/Vocabulary.h"

using namespace velto;

namespace {

// One store whose file is a list of independent entries: a good and a bad
// entry in its format, and what a fresh store loads, named by one field.
struct ListStore {
    std::string fileName;
    std::string good;
    std::string bad;
    std::function<std::vector<std::string>()> load;
    std::vector<std::string> expected;
};

template <typename Store, typename Items, typename Name>
std::function<std::vector<std::string>()> loader(Items items, Name name) {
    return [=] {
        Store store(clockAt(1700000005));
        std::vector<std::string> names;
        for (const auto& item : (store.*items)()) names.push_back(name(item));
        return names;
    };
}

std::vector<ListStore> listStores() {
    const std::string rules =
        R"({"addTrailingPunctuation": true, "capitalizeSentences": true, "newlineCommands": false, "preserveTokens": true, "smartQuotes": false)";
    return {
        {"transcripts.json",
         R"({"id": "6F9619FF-8B86-D011-B42D-00C04FC964FF", "text": "kept", "timestamp": "2024-01-01T00:00:00Z", "duration": 1})",
         R"({"id": "00000000-0000-4000-8000-000000000001", "text": "lost", "timestamp": "2024-01-01T00:00:00Z", "duration": 1e999})",
         [] {
             TranscriptStore store(nullptr, clockAt(1700000005));
             std::vector<std::string> names;
             for (const auto& entry : store.entries()) names.push_back(entry.text);
             return names;
         },
         {"kept"}},
        {"actions.json", R"({"phrases": ["a"], "type": "shell", "body": "kept"})", R"({"phrases": ["b"], "type": "python", "body": "lost"})",
         loader<ActionRegistry>(&ActionRegistry::actions, [](const Action& a) { return a.body; }),
         {"kept"}},
        {"vocabulary.json", R"({"from": "kept", "to": "K"})", R"({"from": "lost", "to": 3})",
         loader<Vocabulary>(&Vocabulary::entries, [](const VocabularyEntry& e) { return e.from; }),
         {"kept"}},
        {"shortcuts.json", R"({"phrases": ["kept"], "keycode": 1})", R"({"phrases": ["lost"], "keycode": 70000})",
         loader<SpokenShortcuts>(&SpokenShortcuts::shortcuts, [](const SpokenShortcut& s) { return s.phrases.at(0); }),
         {"kept"}},
        {"formatting.json",
         R"({"id": "kept", "name": "n", "symbol": "s", "bundleIds": [], "rules": )" + rules + R"(, "stripFillers": true}})",
         R"({"id": "lost", "name": "n", "symbol": "s", "bundleIds": [], "rules": )" + rules + "}}",
         [] {
             FormattingRules store(nullptr, clockAt(1700000005));
             std::vector<std::string> names;
             for (const auto& profile : store.profiles()) names.push_back(profile.id);
             return names;
         },
         {"kept", "default"}},
    };
}

}  // namespace

TEST(ListStores, AnEntryThatCannotBeReadCostsOnlyItselfAndTheFileIsSetAside) {
    for (const auto& store : listStores()) {
        SCOPED_TRACE(store.fileName);
        // A bad entry first, or a good one and then an end cut off mid-write.
        for (const std::string& file : {"[" + store.bad + ",\n" + store.good + "]", "[" + store.good + ",\n" + store.bad.substr(0, 20)}) {
            SCOPED_TRACE(file);
            DataHome home;
            home.write(store.fileName, file);

            EXPECT_EQ(store.load(), store.expected);
            EXPECT_EQ(home.read(store.fileName + ".corrupt-1700000005"), file);
            // The kept entries were written at once, so they survive a restart
            // that records nothing.
            home.remove(store.fileName + ".corrupt-1700000005");
            EXPECT_EQ(store.load(), store.expected);
            EXPECT_EQ(home.files(), std::set<std::string>{store.fileName});
        }
    }
}

TEST(ListStores, AFileOfOnlyBadEntriesIsSetAsideWhole) {
    for (const auto& store : listStores()) {
        SCOPED_TRACE(store.fileName);
        DataHome home;
        const std::string file = "[" + store.bad + "]";
        home.write(store.fileName, file);
        auto loaded = store.load();
        EXPECT_EQ(std::count(loaded.begin(), loaded.end(), "lost"), 0);
        EXPECT_EQ(home.read(store.fileName + ".corrupt-1700000005"), file);
    }
}

TEST(ListStores, WhenTheFileCannotBeMovedAsideTheGoodEntriesStayInMemoryAndTheFileUntouched) {
    for (const auto& store : listStores()) {
        SCOPED_TRACE(store.fileName);
        DataHome home;
        const std::string file = "[" + store.bad + ",\n" + store.good + "]";
        home.write(store.fileName, file);
        // A folder in the way of the aside name makes the move fail.
        std::filesystem::create_directories(home.file(store.fileName + ".corrupt-1700000005") / "x");
        EXPECT_EQ(store.load(), store.expected);
        EXPECT_EQ(home.read(store.fileName), file);
    }
}
