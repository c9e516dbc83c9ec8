#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "korvane/tts/g2p/G2PModel.h"
#include "korvane/tts/styletts2/StyleTTS2Error.h"
#include "korvane/tts/styletts2/pipeline/StyleTTS2Phonemizer.h"
#include "korvane/tts/styletts2/pipeline/StyleTTS2TextCleaner.h"
#include "platform/concurrency/Cancellation.h"
#include "platform/text/Unicode.h"
#include "support/CapturingLog.h"
#include "support/HostileTexts.h"
#include "support/ScopedEnvironment.h"
#include "support/TemporaryDirectory.h"
#include "support/ThrownError.h"
#include "support/kokoro/G2PPrograms.h"

namespace {

using korvane::StyleTTS2Error;
using korvane::StyleTTS2Phonemizer;
namespace TextCleaner = korvane::StyleTTS2TextCleaner;
using Lexicon = StyleTTS2Phonemizer::Lexicon;
using Ids = std::vector<std::int32_t>;
using Strings = std::vector<std::string>;

TEST(StyleTTS2TextCleaner, SymbolTableOrderAndAnchors) {
    EXPECT_EQ(TextCleaner::vocabularySize(), 177);
    ASSERT_EQ(TextCleaner::symbols().size(), 177u);
    EXPECT_EQ(TextCleaner::dictionary().size(), 177u);
    const Strings punctuation{";",      ":",      ",",  ".",      "!",      "?",      "\u00a1", "\u00bf",
                              "\u2014", "\u2026", "\"", "\u00ab", "\u00bb", "\u201c", "\u201d", " "};
    for (std::size_t i = 0; i < punctuation.size(); ++i) EXPECT_EQ(TextCleaner::symbols()[i + 1], punctuation[i]);
    const std::vector<std::pair<std::string, std::int32_t>> anchors{
        {"$", 0},   {"A", 17},  {"Z", 42},  {"a", 43},  {"z", 68},  {"ɑ", 69},  {"æ", 72},        {"ð", 81},  {"ə", 83},
        {"ɜ", 87},  {"ɪ", 102}, {"ŋ", 112}, {"θ", 119}, {"ɹ", 123}, {"ɾ", 125}, {"ʃ", 131},       {"ʊ", 135}, {"ʌ", 138},
        {"ʒ", 147}, {"ʔ", 148}, {"ˈ", 156}, {"ˌ", 157}, {"ː", 158}, {"↘", 173}, {"'\u0329", 174}, {"'", 175}, {"ᵻ", 176},
    };
    for (const auto& [symbol, id] : anchors) {
        EXPECT_EQ(TextCleaner::dictionary().at(symbol), id) << symbol;
        EXPECT_EQ(TextCleaner::symbols()[static_cast<std::size_t>(id)], symbol);
    }
}

TEST(StyleTTS2TextCleaner, EncodesCharactersUnderCanonicalEquivalence) {
    const struct {
        std::string text;
        bool pad;
        Ids ids;
    } cases[] = {
        {"ab", false, {43, 44}},
        {"ab", true, {0, 43, 44}},
        {"", true, {0}},
        {"'\u0329'", false, {174, 175}},
        // Not symbols: é, a digit, a tab.
        {"\u00e9a1\tb", false, {43, 44}},
        // A decomposed ç meets the table's composed one.
        {"c\u0327\u00e7", false, {78, 78}},
        {"h\u0259\u02c8lo\u028a!", true, {0, 50, 83, 156, 54, 57, 135, 5}},
    };
    for (const auto& c : cases) EXPECT_EQ(TextCleaner::encode(c.text, c.pad), c.ids) << c.text;
}

TEST(StyleTTS2Phonemizer, SplitsWordsFromPunctuation) {
    const struct {
        std::string text;
        Strings tokens;
    } cases[] = {
        {"Hello, world!", {"Hello", ",", "world", "!"}},
        {"don't e-mail", {"don't", "e-mail"}},
        {"don\u2019t", {"don", "\u2019", "t"}},
        {" a\t\u00a0b\n\u3000c ", {"a", "b", "c"}},
        {"x2\u00bd caf\u00e9 nai\u0308ve", {"x2\u00bd", "caf\u00e9", "nai\u0308ve"}},
        {"...", {".", ".", "."}},
        {"a+b$", {"a", "+", "b", "$"}},
        {"", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(StyleTTS2Phonemizer::splitWords(c.text), c.tokens) << c.text;
}

TEST(StyleTTS2Phonemizer, NormalizedKeysAndShorthand) {
    const std::pair<std::string, std::string> keys[] = {
        {"E-Mail", "email"},   {"Don't!", "don't"}, {"CAF\u00c9", "caf\u00e9"}, {"nai\u0308ve", "nai\u0308ve"}, {"R2\u00bd", "r2"},
        {"\u0130", "i\u0307"}, {"--", ""},
    };
    for (const auto& [word, key] : keys) EXPECT_EQ(StyleTTS2Phonemizer::normalizeKey(word), key) << word;

    const std::pair<std::string, std::string> expansions[] = {
        {"hAI", "he\u026aa\u026a"},
        {"OWY", "o\u028aa\u028a\u0254\u026a"},
        {"aiowyE", "aiowyE"},
        {"A\u0301", "A\u0301"},
    };
    for (const auto& [phonemes, expanded] : expansions) EXPECT_EQ(StyleTTS2Phonemizer::expandMisakiShorthand(phonemes), expanded);
}

// A home folder of the test's own; the G2P files are written there by the tests that want them.
class StyleTTS2PhonemizerTest : public ::testing::Test {
protected:
    StyleTTS2PhonemizerTest() {
        environment.set("HOME", home.path().string());
        environment.unset("CI");
    }
    // The tiny G2P model that copies the word's lower-case letters ("'" becomes "ʔ").
    void installG2P(testsupport::g2p::EnglishDecoder behaviour = testsupport::g2p::EnglishDecoder::copy) const {
        testsupport::g2p::writeEnglishFolder(home / ".cache/korvane/Models/kokoro", behaviour);
    }
    StyleTTS2Phonemizer phonemizer(const Lexicon& lower, const Lexicon& caseSensitive = {}) {
        return StyleTTS2Phonemizer(lower, caseSensitive, &g2p);
    }
    StyleTTS2Error failure(const StyleTTS2Phonemizer& phonemizer, const std::string& text) const {
        return testsupport::thrownError<StyleTTS2Error>([&] { phonemizer.phonemize(text); });
    }

    testsupport::ScopedEnvironment environment;
    testsupport::TemporaryDirectory home;
    testsupport::CapturingLog log;
    korvane::G2PModel g2p;
};

TEST_F(StyleTTS2PhonemizerTest, LexiconFirstThenG2PJoinedBySpaces) {
    installG2P();
    const auto subject = phonemizer({{"hello", {"h", "\u0259", "l", "O"}}});
    EXPECT_EQ(subject.phonemize("  Hello, world!\n"), "h\u0259lo\u028a , world !");
    EXPECT_TRUE(log.hasMessage("Phonemized 4 tokens \u2014 lexicon hits: 1, G2P fallback: 1"));
    EXPECT_EQ(subject.encode("Hello"), (Ids{0, 50, 83, 54, 57, 135}));
}

TEST_F(StyleTTS2PhonemizerTest, LookupPrecedence) {
    installG2P();
    const auto subject =
        phonemizer({{"us", {"\u028c", "s"}}, {"email", {"i", "m", "A", "l"}}, {"read", {"\u0279", "i", "d"}}, {"caf\u00e9", {"k"}}},
                   {{"US", {"j", "u", "\u025b", "s"}}, {"e-mail", {"m"}}, {"read", {}}, {"x", {"k"}}});
    const std::pair<std::string, std::string> cases[] = {
        // The word as written, in the case-sensitive map.
        {"US", "ju\u025bs"},
        {"e-mail", "m"},
        // Then the normalized key, case-sensitive map first.
        {"Us", "\u028cs"},
        {"E-Mail", "ime\u026al"},
        // An empty entry goes to G2P, though the lower map has the word.
        {"read", "read"},
        // Keys meet under canonical equivalence.
        {"cafe\u0301", "k"},
    };
    for (const auto& [text, ipa] : cases) EXPECT_EQ(subject.phonemize(text), ipa) << text;
}

TEST_F(StyleTTS2PhonemizerTest, PunctuationAloneNeedsNoLexiconOrG2P) {
    // No G2P files: every G2P call fails.
    const auto subject = phonemizer({});
    EXPECT_EQ(subject.phonemize("..."), ". . .");
    EXPECT_EQ(subject.phonemize("\u00bfqu\u00e9?"), "\u00bf qu\u00e9 ?");
    EXPECT_TRUE(log.contains("G2P failed for 'qu\u00e9': "));
    EXPECT_TRUE(log.contains("; passing graphemes"));
    EXPECT_EQ(subject.phonemize(" \t\n"), "");
    EXPECT_EQ(subject.encode("\u2003"), Ids{0});
}

TEST_F(StyleTTS2PhonemizerTest, NothingResolvedQuotesTheStartOfTheInput) {
    const auto subject = phonemizer({});
    const auto error = failure(subject, " abc def ");
    EXPECT_EQ(error.kind(), StyleTTS2Error::Kind::phonemizationFailed);
    EXPECT_EQ(error.description(), "StyleTTS2 phonemization failed: no words resolved by lexicon or G2P (input=' abc def ')");

    const std::string longText = "\u00e9" + std::string(39, 'x') + "tail";
    EXPECT_EQ(failure(subject, longText).detail(),
              "no words resolved by lexicon or G2P (input='\u00e9" + std::string(39, 'x') + "\u2026' (45 bytes))");
    // An empty lower map logs no summary.
    EXPECT_FALSE(log.contains("Phonemized"));
}

TEST_F(StyleTTS2PhonemizerTest, EmptyG2PAnswerPassesTheWordAsWritten) {
    installG2P(testsupport::g2p::EnglishDecoder::endsAtOnce);
    const auto subject = phonemizer({{"ok", {"o", "k"}}});
    EXPECT_EQ(subject.phonemize("ok zq"), "ok zq");
    EXPECT_TRUE(log.hasMessage("G2P returned nil for 'zq'; passing graphemes"));
    EXPECT_TRUE(log.hasMessage("Phonemized 2 tokens \u2014 lexicon hits: 1, G2P fallback: 0"));
    EXPECT_EQ(failure(subject, "zq").kind(), StyleTTS2Error::Kind::phonemizationFailed);
}

// Phonemes stop after the first token past the limit, so a long text is not read to its end;
// words too long for the G2P model pass as written; a stop request ends the walk.
TEST_F(StyleTTS2PhonemizerTest, LongTextsStopPastTheTokenLimit) {
    installG2P();
    const auto g2pOnly = phonemizer({});
    for (const auto& [shape, text] : testsupport::hostileTexts()) {
        try {
            g2pOnly.phonemize(text, {}, 256);
        } catch (const StyleTTS2Error& error) {
            EXPECT_LT(error.description().size(), 500u) << shape;
        }
    }
    // Three ids a word and one a blank: the 65th word takes the ids past 256.
    const auto ipa = g2pOnly.phonemize(testsupport::repeated("bad "), {}, 256);
    EXPECT_EQ(TextCleaner::encode(ipa, true).size(), 1u + 65 * 4 - 1);

    std::stop_source stop;
    stop.request_stop();
    EXPECT_THROW(g2pOnly.phonemize("bad", stop.get_token()), platform::concurrency::CancellationError);
}

// A word far longer than any key is neither looked up nor given to the G2P model: a mebibyte of
// a key repeated goes in as written, while the key beside it, hyphens and all, still matches.
TEST_F(StyleTTS2PhonemizerTest, WordsLongerThanAnyKeySkipTheLexicon) {
    installG2P();
    const auto subject = phonemizer({{"bad", {"b", "\u00e6", "d"}}});
    const std::string word = testsupport::repeated("bad");
    EXPECT_EQ(subject.phonemize(word + " b-a-d"), word + " b\u00e6d");
    EXPECT_TRUE(log.contains("G2P skips a word of " + std::to_string(word.size()) + " characters"));
}

}  // namespace
