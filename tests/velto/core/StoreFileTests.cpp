#include <gtest/gtest.h>

#include <functional>

#include "DataHome.h"
#include "platform/desktop/JsonFileUserDefaults.h"
#include "platform/sys/StandardPaths.h"
#include "support/CapturingLog.h"
#include "velto/core/ActionRegistry.h"
#include "velto/core/FormattingRules.h"
#include "velto/core/SpokenShortcuts.h"
#include "velto/core/TranscriptStore.h"
#include "velto/core/Vocabulary.h"

using namespace velto;

namespace {

// One store whose file holds independent entries: a good and a bad entry in
// its format, and what a fresh store loads, named by one field.
struct Store {
    std::string fileName;
    std::string good;
    std::string bad;
    std::function<std::vector<std::string>()> load;
    std::vector<std::string> expected;
    // The brackets around the entries: a list, or the settings' object.
    char open = '[';
    char close = ']';

    std::string file(const std::vector<std::string>& entries, bool closed = true) const {
        std::string text(1, open);
        for (const auto& entry : entries) text += (text.size() > 1 ? ",\n" : "") + entry;
        return closed ? text + close : text;
    }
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

// The five lists of the data home, and the settings (kept in the same folder here).
std::vector<Store> stores() {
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
        {"actions.json",
         R"({"phrases": ["a"], "type": "shell", "body": "kept"})",
         R"({"phrases": ["b"], "type": "python", "body": "lost"})",
         loader<ActionRegistry>(&ActionRegistry::actions, [](const Action& a) { return a.body; }),
         {"kept"}},
        {"vocabulary.json",
         R"({"from": "kept", "to": "K"})",
         R"({"from": "lost", "to": 3})",
         loader<Vocabulary>(&Vocabulary::entries, [](const VocabularyEntry& e) { return e.from; }),
         {"kept"}},
        {"shortcuts.json",
         R"({"phrases": ["kept"], "keycode": 1})",
         R"({"phrases": ["lost"], "keycode": 70000})",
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
        // A setting not in the tagged form; a readable one keeps its exact type and value.
        {"defaults.json",
         R"("kept": {"integer": 9007199254740993})",
         R"("lost": true)",
         [] {
             platform::desktop::JsonFileUserDefaults defaults(platform::sys::dataHome() / "Velto/defaults.json",
                                                              [] { return std::int64_t{1700000005}; });
             std::vector<std::string> names;
             for (const auto& [key, value] : defaults.snapshot())
                 names.push_back(value == platform::desktop::UserDefaultsValue::integer(9007199254740993) ? key : key + " changed");
             return names;
         },
         {"kept"},
         '{',
         '}'},
    };
}

const std::string byteOrderMark = "\xEF\xBB\xBF";

}  // namespace

TEST(Stores, AnEntryThatCannotBeReadCostsOnlyItselfAndTheFileIsSetAside) {
    for (const auto& store : stores()) {
        SCOPED_TRACE(store.fileName);
        // A bad entry first, or a good one and then an end cut off mid-write; each with a
        // byte-order mark, too.
        const std::string badFirst = store.file({store.bad, store.good});
        const std::string cut = store.file({store.good, store.bad.substr(0, 20)}, false);
        for (const std::string& file : {badFirst, cut, byteOrderMark + badFirst, byteOrderMark + cut}) {
            SCOPED_TRACE(file);
            DataHome home;
            home.write(store.fileName, file);
            testsupport::CapturingLog log;

            EXPECT_EQ(store.load(), store.expected);
            EXPECT_EQ(home.read(store.fileName + ".corrupt-1700000005"), file);
            EXPECT_TRUE(log.contains(store.fileName + " holds 1 entry that cannot be decoded"));
            // The kept entries were written at once, so they survive a restart
            // that records nothing.
            home.remove(store.fileName + ".corrupt-1700000005");
            EXPECT_EQ(store.load(), store.expected);
            EXPECT_EQ(home.files(), std::set<std::string>{store.fileName});
        }
    }
}

TEST(Stores, AByteOrderMarkIsDropped) {
    for (const auto& store : stores()) {
        SCOPED_TRACE(store.fileName);
        DataHome home;
        home.write(store.fileName, byteOrderMark + store.file({store.good}));
        testsupport::CapturingLog log;
        EXPECT_EQ(store.load(), store.expected);
        EXPECT_EQ(home.files(), std::set<std::string>{store.fileName});
        EXPECT_EQ(log.messages(), std::vector<std::string>{});
    }
}

TEST(Stores, AFileOfOnlyBadEntriesIsSetAsideWhole) {
    for (const auto& store : stores()) {
        SCOPED_TRACE(store.fileName);
        DataHome home;
        const std::string file = store.file({store.bad});
        home.write(store.fileName, file);
        auto loaded = store.load();
        EXPECT_EQ(std::count(loaded.begin(), loaded.end(), "lost"), 0);
        EXPECT_EQ(home.read(store.fileName + ".corrupt-1700000005"), file);
    }
}

TEST(Stores, WhenTheFileCannotBeMovedAsideTheGoodEntriesStayInMemoryAndTheFileUntouched) {
    for (const auto& store : stores()) {
        SCOPED_TRACE(store.fileName);
        DataHome home;
        const std::string file = store.file({store.bad, store.good});
        home.write(store.fileName, file);
        // A folder in the way of the aside name makes the move fail.
        std::filesystem::create_directories(home.file(store.fileName + ".corrupt-1700000005") / "x");
        EXPECT_EQ(store.load(), store.expected);
        EXPECT_EQ(home.read(store.fileName), file);
    }
}
