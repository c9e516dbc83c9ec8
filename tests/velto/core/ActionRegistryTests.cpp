#include <gtest/gtest.h>

#include "DataHome.h"
#include "velto/core/ActionRegistry.h"

using velto::Action;
using velto::ActionRegistry;
using velto::ActionType;

namespace {
const char* const storedActions =
    "[\n"
    "  {\n"
    "    \"body\" : \"/bin/zsh -c 'echo \\\"hi\\\"'\\nsecond line\",\n"
    "    \"id\" : \"6F9619FF-8B86-D011-B42D-00C04FC964FF\",\n"
    "    \"phrases\" : [\n"
    "      \"say hi\",\n"
    "      \"café olé\"\n"
    "    ],\n"
    "    \"type\" : \"shell\"\n"
    "  },\n"
    "  {\n"
    "    \"body\" : \"https://example.com/a?b=c\",\n"
    "    \"id\" : \"00000000-0000-4000-8000-000000000001\",\n"
    "    \"phrases\" : [\n\n    ],\n"
    "    \"type\" : \"url\"\n"
    "  }\n"
    "]";

Action action(std::vector<std::string> phrases, std::string body = "x") {
    return {platform::sys::Uuid::random(), std::move(phrases), ActionType::shell, std::move(body)};
}
}  // namespace

TEST(ActionRegistry, WithoutAFileHoldsTheBuiltInActionsAndWritesThem) {
    DataHome home;
    ActionRegistry registry;
    EXPECT_EQ(registry.actions(), ActionRegistry::defaults());
    ASSERT_EQ(registry.actions().size(), 4u);
    EXPECT_EQ(registry.actionsFileURL(), home.file("actions.json"));

    const auto& first = ActionRegistry::defaults().front();
    std::string expectedStart =
        "[\n  {\n    \"body\" : \"tell application \\\"Terminal\\\"\\n    activate\\n    do script \\\"claude\\\"\\nend tell\",\n"
        "    \"id\" : \"" +
        first.id.string() + "\",\n    \"phrases\" : [\n      \"open claude code\",\n";
    EXPECT_EQ(home.read("actions.json").substr(0, expectedStart.size()), expectedStart);
    EXPECT_EQ(ActionRegistry().actions(), ActionRegistry::defaults());  // read back as written
}

TEST(ActionRegistry, RoundTripsItsFileByteForByte) {
    DataHome home;
    home.write("actions.json", storedActions);
    ActionRegistry registry;
    ASSERT_EQ(registry.actions().size(), 2u);
    EXPECT_EQ(registry.actions()[0].type, ActionType::shell);
    EXPECT_EQ(registry.actions()[0].phrases[1], "café olé");
    registry.save();
    EXPECT_EQ(home.read("actions.json"), storedActions);
}

TEST(ActionRegistry, AnEmptyListLoadsAndIsNotRewritten) {
    DataHome home;
    home.write("actions.json", "[]");
    ActionRegistry registry;
    EXPECT_TRUE(registry.actions().empty());
    EXPECT_FALSE(registry.match("open terminal"));
    EXPECT_FALSE(registry.match(""));
    EXPECT_EQ(home.read("actions.json"), "[]");
}

TEST(ActionRegistry, AnUndecodableFileIsSetAsideBeforeTheBuiltInsReplaceIt) {
    const char* badFiles[] = {
        R"([{"phrases": ["a"], "type": "python", "body": "x"}])",
        R"([{"phrases": ["a"], "type": "shell"}])",
        R"([{"phrases": "a", "type": "shell", "body": "x"}])",
        R"({"phrases": ["a"], "type": "shell", "body": "x"})",
        "[\n  {\n    \"body\" : \"echo",  // cut off mid-write
        "",
    };
    for (const char* bad : badFiles) {
        DataHome home;
        home.write("actions.json", bad);
        ActionRegistry registry(clockAt(1700000000.75));
        EXPECT_EQ(registry.actions(), ActionRegistry::defaults()) << bad;
        EXPECT_EQ(home.read("actions.json.corrupt-1700000000"), bad);
        EXPECT_EQ(ActionRegistry().actions(), ActionRegistry::defaults()) << "the built-ins were written";
    }
}

TEST(ActionRegistry, AnUnreadableFileIsLeftAloneAndTheBuiltInsStayInMemory) {
    DataHome home;
    std::filesystem::create_directories(home.file("actions.json"));  // reading a folder fails
    ActionRegistry registry;
    EXPECT_EQ(registry.actions(), ActionRegistry::defaults());
    EXPECT_TRUE(std::filesystem::is_directory(home.file("actions.json")));
    EXPECT_EQ(home.files(), std::set<std::string>{"actions.json"});
}

TEST(ActionRegistry, AMissingOrInvalidIdGetsAFreshOneThatTheNextSaveKeeps) {
    DataHome home;
    home.write("actions.json", R"([{"phrases": ["a"], "type": "url", "body": "x", "extra": 1},
                                    {"id": "not-a-uuid", "phrases": ["b"], "type": "url", "body": "y"},
                                    {"id": "6f9619ff-8b86-d011-b42d-00c04fc964ff", "phrases": ["c"], "type": "url", "body": "z"}])");
    ActionRegistry registry;
    ASSERT_EQ(registry.actions().size(), 3u);
    auto first = registry.actions()[0].id, second = registry.actions()[1].id;
    EXPECT_NE(first, second);
    EXPECT_EQ(registry.actions()[2].id.string(), "6F9619FF-8B86-D011-B42D-00C04FC964FF");
    registry.save();
    auto reloaded = ActionRegistry().actions();
    EXPECT_EQ(reloaded[0].id, first);
    EXPECT_EQ(reloaded[1].id, second);
}

TEST(ActionRegistry, MatchesWholeTranscriptsAfterNormalising) {
    DataHome home;
    ActionRegistry registry;
    auto builtIns = ActionRegistry::defaults();
    struct Case {
        const char* transcript;
        int action;  // index into the built-ins, -1 for none
    } cases[] = {
        {"Open Chrome!", 3},
        {"  open terminal.  ", 2},
        {"\t\nNEW TERMINAL?!\r\n", 2},
        {"...open claude;", 0},
        {"open, terminal", -1},
        {"open terminal please", -1},
        {"open terminal .", -1},  // the space before the period stays
        {"open  terminal", -1},
        {"", -1},
        {" .,!? ", -1},
    };
    for (const auto& c : cases) {
        auto match = registry.match(c.transcript);
        if (c.action < 0) {
            EXPECT_FALSE(match) << c.transcript;
        } else {
            ASSERT_TRUE(match) << c.transcript;
            EXPECT_EQ(match->id, builtIns[static_cast<std::size_t>(c.action)].id) << c.transcript;
        }
    }
}

TEST(ActionRegistry, MatchingUsesListOrderCanonicalEquivalenceAndEmptyPhrases) {
    DataHome home;
    ActionRegistry registry;
    auto precomposed = action({"caf\u00e9"}, "first");
    auto shared = action({"Cafe\u0301"}, "second");
    auto empty = action({"other", ""}, "empty");
    registry.setActions({precomposed, shared, empty});
    EXPECT_EQ(registry.match("CAFE\u0301.")->body, "first");
    EXPECT_EQ(registry.match(" ?! ")->body, "empty");
    EXPECT_FALSE(registry.match("cafe"));
}

TEST(ActionRegistry, UpdateReplacesByIdAndSavesButIgnoresUnknownIds) {
    DataHome home;
    home.write("actions.json", "[]");
    ActionRegistry registry;
    int changes = 0;
    QObject::connect(&registry, &ActionRegistry::actionsChanged, [&] { ++changes; });
    auto a = action({"a"});
    registry.setActions({a});
    registry.update(action({"unknown"}));
    EXPECT_EQ(home.read("actions.json"), "[]");

    a.body = "changed";
    registry.update(a);
    EXPECT_EQ(registry.actions(), std::vector<Action>{a});
    EXPECT_EQ(ActionRegistry().actions(), std::vector<Action>{a});
    EXPECT_EQ(changes, 2);
}
