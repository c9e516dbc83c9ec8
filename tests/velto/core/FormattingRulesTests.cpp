#include <gtest/gtest.h>

#include "DataHome.h"
#include "velto/core/FormattingRules.h"

using velto::FormattingProfile;
using velto::FormattingRules;
using Rules = FormattingProfile::Rules;

namespace {
const char* const chatOnly = R"([{"id": "chat", "name": "Chat", "symbol": "bubble", "bundleIds": ["com.example/chat"],
  "rules": {"capitalizeSentences": false, "addTrailingPunctuation": false, "smartQuotes": false, "stripFillers": true,
            "newlineCommands": true, "preserveTokens": false}, "unknown": [1, 2]}])";

const char* const chatWithFallback =
    "[\n"
    "  {\n"
    "    \"bundleIds\" : [\n      \"com.example/chat\"\n    ],\n"
    "    \"id\" : \"chat\",\n"
    "    \"name\" : \"Chat\",\n"
    "    \"rules\" : {\n"
    "      \"addTrailingPunctuation\" : false,\n"
    "      \"capitalizeSentences\" : false,\n"
    "      \"newlineCommands\" : true,\n"
    "      \"preserveTokens\" : false,\n"
    "      \"smartQuotes\" : false,\n"
    "      \"stripFillers\" : true\n"
    "    },\n"
    "    \"symbol\" : \"bubble\"\n"
    "  },\n"
    "  {\n"
    "    \"bundleIds\" : [\n\n    ],\n"
    "    \"id\" : \"default\",\n"
    "    \"name\" : \"Everywhere else\",\n"
    "    \"rules\" : {\n"
    "      \"addTrailingPunctuation\" : true,\n"
    "      \"capitalizeSentences\" : true,\n"
    "      \"newlineCommands\" : true,\n"
    "      \"preserveTokens\" : false,\n"
    "      \"smartQuotes\" : true,\n"
    "      \"stripFillers\" : true\n"
    "    },\n"
    "    \"symbol\" : \"globe\"\n"
    "  }\n"
    "]";

FormattingProfile builtIn(const std::string& id) {
    for (const auto& p : FormattingRules::defaults())
        if (p.id == id) return p;
    throw std::logic_error("no built-in profile " + id);
}

Rules only(bool Rules::*field) {
    Rules rules;
    rules.*field = true;
    return rules;
}
}  // namespace

TEST(FormattingRules, WithoutAFileHoldsTheBuiltInProfilesAndWritesThem) {
    DataHome home;
    FormattingRules rules;
    std::vector<std::string> ids;
    for (const auto& p : rules.profiles()) ids.push_back(p.id);
    EXPECT_EQ(ids, (std::vector<std::string>{"code", "terminal", "chat", "writing", "mail", "default"}));
    EXPECT_EQ(rules.profiles().back(), FormattingRules::defaultFallback());
    EXPECT_EQ(FormattingRules().profiles(), FormattingRules::defaults());
}

TEST(FormattingRules, AFileWithoutTheFallbackGainsItAndIsRewrittenInSortedForm) {
    DataHome home;
    home.write("formatting.json", chatOnly);
    FormattingRules rules;
    ASSERT_EQ(rules.profiles().size(), 2u);
    EXPECT_EQ(rules.profiles()[0].rules, (Rules{false, false, false, true, true, false}));
    EXPECT_EQ(home.read("formatting.json"), chatWithFallback);

    FormattingRules reloaded;  // now complete: read as it is and not rewritten
    reloaded.save();
    EXPECT_EQ(home.read("formatting.json"), chatWithFallback);

    home.write("formatting.json", "[]");
    EXPECT_EQ(FormattingRules().profiles(), std::vector<FormattingProfile>{FormattingRules::defaultFallback()});
}

TEST(FormattingRules, AnyMissingOrMistypedKeyFailsTheWholeFile) {
    const char* badFiles[] = {
        R"([{"id": "x", "name": "X", "bundleIds": [], "rules": {"capitalizeSentences": true, "addTrailingPunctuation": true,
            "smartQuotes": true, "stripFillers": true, "newlineCommands": true, "preserveTokens": true}}])",
        R"([{"id": "x", "name": "X", "symbol": "s", "bundleIds": [], "rules": {"capitalizeSentences": 1, "addTrailingPunctuation": true,
            "smartQuotes": true, "stripFillers": true, "newlineCommands": true, "preserveTokens": true}}])",
        R"([{"id": "x", "name": "X", "symbol": "s", "bundleIds": [], "rules": {"capitalizeSentences": true}}])",
        R"([{"id": 7, "name": "X", "symbol": "s", "bundleIds": [], "rules": {}}])",
        "[{\"id\": \"x\", ",
    };
    for (const char* bad : badFiles) {
        DataHome home;
        home.write("formatting.json", bad);
        FormattingRules rules(nullptr, clockAt(1700000001));
        EXPECT_EQ(rules.profiles(), FormattingRules::defaults()) << bad;
        EXPECT_EQ(home.read("formatting.json.corrupt-1700000001"), bad);
        EXPECT_EQ(FormattingRules().profiles(), FormattingRules::defaults());
    }
}

TEST(FormattingRules, SelectsTheProfileForAnApplication) {
    DataHome home;
    std::optional<std::string> frontmost = "com.apple.mail";
    FormattingRules rules([&] { return frontmost; });
    EXPECT_EQ(rules.profileForFrontmostApp().id, "mail");
    frontmost = std::nullopt;
    EXPECT_EQ(rules.profileForFrontmostApp().id, "default");
    EXPECT_EQ(rules.profile("com.example.unknown").id, "default");
    EXPECT_EQ(rules.profile("COM.APPLE.MAIL").id, "default");  // identifiers are case-sensitive

    // Linux programs by their window class, application id or desktop-file id.
    for (const auto& [linuxId, profile] : std::vector<std::pair<std::string, std::string>>{{"gnome-terminal-server", "terminal"},
                                                                                           {"org.gnome.Terminal", "terminal"},
                                                                                           {"kitty", "terminal"},
                                                                                           {"Code", "code"},
                                                                                           {"thunderbird", "mail"},
                                                                                           {"Slack", "chat"},
                                                                                           {"firefox", "default"}})
        EXPECT_EQ(rules.profile(linuxId).id, profile) << linuxId;

    auto early = builtIn("chat"), late = builtIn("code"), fallback = FormattingRules::defaultFallback();
    early.bundleIds.push_back("com.example.both");
    late.bundleIds.push_back("com.example.both");
    fallback.bundleIds.push_back("com.example.fallback");
    auto secondFallback = fallback;
    secondFallback.name = "Second";
    rules.setProfiles({fallback, early, late, secondFallback});
    EXPECT_EQ(rules.profile("com.example.both").id, "chat");
    EXPECT_EQ(rules.profile("com.example.fallback").name, "Everywhere else");  // a fallback's own list is never read

    rules.setProfiles({});
    EXPECT_EQ(rules.profile("com.apple.mail"), FormattingRules::defaultFallback());
    EXPECT_TRUE(rules.profiles().empty());
}

TEST(FormattingRules, AppliesTheProfilesRules) {
    struct Case {
        const char* profile;
        const char* input;
        const char* output;
    } cases[] = {
        {"writing", "um so new paragraph what time is it", "So \n\n What time is it."},
        {"writing", "however it works", "However it works."},  // "how" only as a whole word
        {"writing", "how it works", "How it works?"},
        {"writing", "who's there", "Who\u2019s there?"},
        {"writing", "island life", "Island life."},
        {"writing", "is it done", "Is it done?"},
        {"writing", "version 3.5 is out", "Version 3.5 is out."},  // a decimal point ends no sentence
        {"writing", "it ends. then more! and? ok", "It ends. Then more! And? Ok."},
        {"writing", "don't say \"it\"", "Don\u2019t say \u201Cit\u201D."},
        {"writing", "done!", "Done!"},
        {"writing", "\u00fcber alles", "\u00dcber alles."},
        {"writing", "", ""},
        {"chat", "Um hey there", "hey there"},
        {"chat", "uhh you know, it works new line ok", "you know, it works \n ok"},  // a letter follows "you know, "
        {"code", "um new line x", "um \n x"},
        {"code", "New Paragraph renew line", "\n\n renew line"},
        {"terminal", "  spaced  um  ", "  spaced  um  "},
        {"mail", "first line\n", "First line\n."},
    };
    for (const auto& c : cases) EXPECT_EQ(FormattingRules::apply(builtIn(c.profile).rules, c.input), c.output) << c.input;
}

TEST(FormattingRules, EachRuleAlone) {
    struct Case {
        bool Rules::*rule;
        const char* input;
        const char* output;
    } cases[] = {
        {&Rules::stripFillers, "I was like, wow", "I was like, wow"},
        {&Rules::stripFillers, "umbrella uh-oh umm", "umbrella -oh"},
        {&Rules::stripFillers, "a  um  b", "a  b"},  // four spaces become two
        {&Rules::stripFillers, "\tUh, like, (yes) you know, \n", ", (yes) \n"},
        {&Rules::stripFillers, "like, 5 or like, x", "like, 5 or like, x"},
        {&Rules::smartQuotes, "'quoted' text", "\u2018quoted\u2019 text"},
        {&Rules::smartQuotes, "'I don't know' she said", "\u2018I don\u2019t know\u2019 she said"},
        {&Rules::smartQuotes, "it's 'x' and '90s", "it\u2019s \u2018x\u2019 and \u201890s"},
        {&Rules::smartQuotes, "\"a\" \"b", "\u201Ca\u201D \u201Cb"},
        {&Rules::smartQuotes, "a -- b --c", "a\u2014b --c"},
        {&Rules::capitalizeSentences, "ok. 2 apples\nnext? yes", "Ok. 2 Apples\nNext? Yes"},
        {&Rules::capitalizeSentences, "pi is 3.14. e is 2.7", "Pi is 3.14. E is 2.7"},
        {&Rules::capitalizeSentences, "end.\"quote\" 5. x", "End.\"Quote\" 5. X"},
        {&Rules::addTrailingPunctuation, "  hi  ", "hi."},
        {&Rules::addTrailingPunctuation, "  done?  ", "  done?  "},
        {&Rules::addTrailingPunctuation, " \t ", " \t "},
        {&Rules::addTrailingPunctuation, "WHY not", "WHY not?"},
        {&Rules::addTrailingPunctuation, "whoever", "whoever."},
        {&Rules::addTrailingPunctuation, "how", "how?"},
    };
    for (const auto& c : cases) EXPECT_EQ(FormattingRules::apply(only(c.rule), c.input), c.output) << c.input;
}

TEST(FormattingRules, UpdateReplacesByIdAndSaves) {
    DataHome home;
    FormattingRules rules;
    auto mail = builtIn("mail");
    mail.bundleIds = {"org.example.mail"};
    rules.update(mail);
    EXPECT_EQ(FormattingRules().profile("org.example.mail").id, "mail");

    home.remove("formatting.json");
    auto unknown = mail;
    unknown.id = "nope";
    rules.update(unknown);
    EXPECT_FALSE(home.exists("formatting.json"));
}

TEST(FormattingRules, RestoreDefaultsReplacesTheListAndSaves) {
    DataHome home;
    home.write("formatting.json", chatWithFallback);
    FormattingRules rules;
    ASSERT_NE(rules.profiles(), FormattingRules::defaults());
    int changes = 0;
    QObject::connect(&rules, &FormattingRules::profilesChanged, [&] { ++changes; });
    rules.restoreDefaults();
    EXPECT_EQ(rules.profiles(), FormattingRules::defaults());
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(FormattingRules().profiles(), FormattingRules::defaults()) << "written";
}
