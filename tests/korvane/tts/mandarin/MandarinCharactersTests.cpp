#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "korvane/tts/kokoro/g2p/mandarin/MandarinCharacters.h"
#include "platform/text/Normalization.h"
#include "platform/text/TextBreaks.h"

namespace Characters = korvane::MandarinCharacters;

// The fast path must cut exactly where ICU cuts, also next to marks, joiners, jamo, flags and
// prepended characters that attach across a fast-path neighbour.
TEST(MandarinCharacters, MatchesIcuOnMixedText) {
    const std::vector<std::string> pieces = {
        "中", "a",      " ",      "\r",     "\n", "，",     "\u3000", "\u302A", "\u0301", "\uFE0F",     "\u200D", "👍", "🏽",   "🇫",
        "🇷",  "\u1100", "\u1161", "\u11A8", "한", "\u0600", "ก",      "\u0E33", "\uFF21", "\U00020000", "\uF900", "e", "\u0915", "\u094D"};
    std::mt19937 random(7);
    std::uniform_int_distribution<std::size_t> pick(0, pieces.size() - 1), length(0, 24);
    for (int round = 0; round < 2000; ++round) {
        std::string text;
        for (std::size_t k = length(random); k > 0; --k) text += pieces[pick(random)];
        ASSERT_EQ(Characters::boundaries(text), platform::text::graphemeBoundaries(text)) << testing::PrintToString(text);
        ASSERT_EQ(Characters::key(text), platform::text::canonicalKey(text));
    }
    EXPECT_EQ(Characters::count("中e\u0301\r\n👍🏽"), 4u);
    EXPECT_EQ(Characters::trimmed("\u3000 \t中 文\t ", [](char32_t c) { return c == ' ' || c == '\t' || c == 0x3000; }), "中 文");
    EXPECT_EQ(Characters::firstCharacter("#\u20E3x"), "#\u20E3");
}
