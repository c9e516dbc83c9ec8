#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "korvane/tts/ssml/SSMLProcessor.h"
#include "korvane/tts/ssml/SSMLTagParser.h"
#include "support/HostileTexts.h"

using korvane::SSMLParsedTag;
using korvane::TtsPhoneticOverride;

namespace {

korvane::SSMLProcessingResult process(std::string_view text) {
    return korvane::SSMLProcessor::process(text);
}

}  // namespace

TEST(SSMLProcessor, TextWithoutMarkupIsReturnedAsGiven) {
    for (std::string text : {"AT&amp;T &lt; co", "", "broken \xff bytes"}) {
        const auto result = process(text);
        EXPECT_EQ(result.text, text);
        EXPECT_TRUE(result.phoneticOverrides.empty());
    }
}

TEST(SSMLProcessor, SubAndSayAsAreReplacedAndOtherMarkupStays) {
    EXPECT_EQ(process("Say <sub alias=\"World Wide Web\">WWW</sub> now"), (korvane::SSMLProcessingResult{"Say World Wide Web now", {}}));
    EXPECT_EQ(process("<speak>Call <say-as interpret-as=\"telephone\">555-0100</say-as> on <SAY-AS INTERPRET-AS='date' "
                      "Format='DMY'> 15/03/1984 </SAY-AS>, a < b</speak>")
                  .text,
              "<speak>Call five five five zero one zero zero on fifteenth March nineteen eighty-four, a < b</speak>");
    // A replacement is not searched again.
    EXPECT_EQ(process("<sub alias='&lt;sub'>x</sub><say-as interpret-as='characters'>ab</say-as>").text, "&lt;suba b");
}

TEST(SSMLProcessor, ElementsWithoutTheirAttributeOrWithMarkupInsideStay) {
    const std::string unchanged[] = {
        "<phoneme alphabet='ipa'>a</phoneme>",
        "<sub>b</sub>",
        "<sub alias='x'></sub2>",
        "<say-as format='mdy'>1/2/2000</say-as>",
        "<phoneme ph=x>a</phoneme>",  // a value needs quotes
        "<subalias='x'>y</sub>",      // and the name a blank after it
    };
    for (const auto& text : unchanged) EXPECT_EQ(process(text), (korvane::SSMLProcessingResult{text, {}})) << text;

    // Only the inner element of a nested pair is recognised.
    const auto nested = process("<sub alias='x'>a <phoneme ph='p'>b</phoneme></sub>");
    EXPECT_EQ(nested.text, "<sub alias='x'>a b</sub>");
    ASSERT_EQ(nested.phoneticOverrides.size(), 1u);
    // sub, alias, 'x' (apostrophes join a word) and a
    EXPECT_EQ(nested.phoneticOverrides[0].wordIndex, 4u);
}

TEST(SSMLProcessor, PhonemeOverride) {
    const auto result = process("I say <Phoneme alphabet=\"x-sampa\" PH=\"\tt @ \u02c8m eI \">  tomato\t</Phoneme>.");
    EXPECT_EQ(result.text, "I say   tomato\t.");
    ASSERT_EQ(result.phoneticOverrides.size(), 1u);
    const TtsPhoneticOverride& override = result.phoneticOverrides[0];
    EXPECT_EQ(override.wordIndex, 2u);
    EXPECT_EQ(override.word, "tomato");
    EXPECT_EQ(override.raw, "\tt @ \u02c8m eI ");
    EXPECT_EQ(override.tokens, (std::vector<std::string>{"t", "@", "\u02c8m", "eI"}));
    EXPECT_EQ(override.scalarTokens, (std::vector<std::string>{"\t", "t", " ", "@", " ", "\u02c8", "m", " ", "e", "I", " "}));

    const auto ipa = process("<phoneme ph=\"t\u0259\u02c8me\u026ato\u028a\">tomato</phoneme>");
    ASSERT_EQ(ipa.phoneticOverrides.size(), 1u);
    EXPECT_EQ(ipa.phoneticOverrides[0].tokens, (std::vector<std::string>{"t\u0259\u02c8me\u026ato\u028a"}));
    EXPECT_EQ(ipa.phoneticOverrides[0].scalarTokens,
              (std::vector<std::string>{"t", "\u0259", "\u02c8", "m", "e", "\u026a", "t", "o", "\u028a"}));

    const auto empty = process("<phoneme ph=''>a</phoneme>");
    ASSERT_EQ(empty.phoneticOverrides.size(), 1u);
    EXPECT_EQ(empty.phoneticOverrides[0].tokens, std::vector<std::string>{""});
    EXPECT_TRUE(empty.phoneticOverrides[0].scalarTokens.empty());
}

TEST(SSMLProcessor, WordIndexCountsTheWordsThatEndBeforeTheElement) {
    const std::pair<std::string, std::size_t> cases[] = {
        {"", 0},
        {"Hello world", 1},  // an open word is not counted
        {"Hello world ", 2},
        {"it's 42, ok", 2},
        {"' ", 1},                        // a lone apostrophe is a word
        {"rock\u2019n ", 2},              // U+2019 is not one of the apostrophes
        {"rock\u02BCn ", 1},              // U+02BC is
        {"\U0001F389 # ", 2},             // emoji, "#" included
        {"caf\u00e9 \u0663 \u2167 ", 3},  // letters, numbers of other scripts
        {"\u2014 ... \t\n", 0},
    };
    for (const auto& [prefix, index] : cases) {
        const auto result = process(prefix + "<phoneme ph='x'>w</phoneme> after");
        ASSERT_EQ(result.phoneticOverrides.size(), 1u) << prefix;
        EXPECT_EQ(result.phoneticOverrides[0].wordIndex, index) << "[" << prefix << "]";
    }
}

TEST(SSMLProcessor, OverridesAreOrderedByTheirWordInTheProcessedText) {
    const auto result = process("<phoneme ph='a'>one</phoneme> and <sub alias='two words'>x</sub> <phoneme ph='b'>three</phoneme>");
    EXPECT_EQ(result.text, "one and two words three");
    ASSERT_EQ(result.phoneticOverrides.size(), 2u);
    EXPECT_EQ(result.phoneticOverrides[0].raw, "a");
    EXPECT_EQ(result.phoneticOverrides[0].wordIndex, 0u);
    EXPECT_EQ(result.phoneticOverrides[1].raw, "b");
    EXPECT_EQ(result.phoneticOverrides[1].wordIndex, 4u);

    // Elements in one word share its index; the later element comes first.
    const auto joined = process("go <phoneme ph='a'>x</phoneme><phoneme ph='b'>y</phoneme>!");
    EXPECT_EQ(joined.text, "go xy!");
    ASSERT_EQ(joined.phoneticOverrides.size(), 2u);
    EXPECT_EQ(joined.phoneticOverrides[0].raw, "b");
    EXPECT_EQ(joined.phoneticOverrides[1].raw, "a");
    EXPECT_EQ(joined.phoneticOverrides[0].wordIndex, 1u);
    EXPECT_EQ(joined.phoneticOverrides[1].wordIndex, 1u);
}

TEST(SSMLTagParser, TagsLastFirstWithByteRangesAndDefaults) {
    const std::string text =
        "\u00e9\U0001F389 <say-as interpret-as='date'>1/2</say-as> <sub alias=\"x\">y</sub> "
        "<phoneme ph='p'>q</phoneme> <say-as interpret-as=\"Ordinal\" format=\"\">2</say-as>";
    const auto tags = korvane::SSMLTagParser::parse(text);
    ASSERT_EQ(tags.size(), 4u);
    const std::vector<SSMLParsedTag::TagType> types = {
        SSMLParsedTag::SayAs{"Ordinal", "", "2"},
        SSMLParsedTag::Phoneme{"ipa", "p", "q"},
        SSMLParsedTag::Sub{"x", "y"},
        SSMLParsedTag::SayAs{"date", std::nullopt, "1/2"},
    };
    const std::vector<std::string> elements = {
        "<say-as interpret-as=\"Ordinal\" format=\"\">2</say-as>",
        "<phoneme ph='p'>q</phoneme>",
        "<sub alias=\"x\">y</sub>",
        "<say-as interpret-as='date'>1/2</say-as>",
    };
    for (std::size_t i = 0; i < tags.size(); ++i) {
        EXPECT_EQ(tags[i].type, types[i]) << i;
        EXPECT_EQ(text.substr(tags[i].range.start, tags[i].range.end - tags[i].range.start), elements[i]);
    }
    EXPECT_TRUE(korvane::SSMLTagParser::parse("no markup").empty());
}

// Each shape once took time quadratic in its length (a tag opened before a long run of blanks),
// or a regular-expression error (a date of a million digits); each now takes one pass.
TEST(SSMLProcessor, LongHostileTextsTakeOnePass) {
    for (const auto& [shape, text] : testsupport::hostileTexts()) {
        const auto result = process(text);
        EXPECT_FALSE(result.text.empty()) << shape;
    }
    // The element after the blanks is still found; the date's number is too large to say, so the
    // digits stay.
    const auto tagged = process("<phoneme" + testsupport::repeated(" ") + "ph=\"a\">b</phoneme>");
    EXPECT_EQ(tagged.text, "b");
    ASSERT_EQ(tagged.phoneticOverrides.size(), 1u);
    EXPECT_EQ(tagged.phoneticOverrides[0].raw, "a");
    const std::string digits = testsupport::repeated("1");
    EXPECT_EQ(process("<say-as interpret-as=\"date\">" + digits + "</say-as>").text, digits);
}
