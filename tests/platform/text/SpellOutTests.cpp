#include <gtest/gtest.h>

#include <limits>

#include "TextTestSupport.h"
#include "platform/text/SpellOut.h"

using platform::text::spellOut;

TEST(SpellOut, EnglishWordsForWholeNumbers) {
    struct Case {
        std::int64_t value;
        const char* words;
    } cases[] = {
        {0, "zero"},
        {7, "seven"},
        {21, "twenty-one"},
        {110, "one hundred ten"},
        {1234, "one thousand two hundred thirty-four"},
        {1000001, "one million one"},
        {-5, "minus five"},
        {999'999'999'999'999'999,
         "nine hundred ninety-nine quadrillion nine hundred ninety-nine trillion nine hundred ninety-nine "
         "billion nine hundred ninety-nine million nine hundred ninety-nine thousand nine hundred ninety-nine"},
        {1'000'000'000'000'000'000, "1,000,000,000,000,000,000"},
        {std::numeric_limits<std::int64_t>::max(), "9,223,372,036,854,775,807"},
    };
    for (const auto& c : cases) EXPECT_EQ(spellOut(c.value), c.words) << c.value;
    EXPECT_TRUE(spellOut(std::numeric_limits<std::int64_t>::min()));  // no overflow on negation
}

TEST(SpellOut, TheSharedFormatterServesSeveralThreads) {
    EXPECT_EQ(text_test::concurrentFailures(4, 200,
                                            [](std::size_t t, int i) {
                                                bool even = (i + static_cast<int>(t)) % 2 == 0;
                                                return spellOut(even ? 42 : -1300) ==
                                                       (even ? "forty-two" : "minus one thousand three hundred");
                                            }),
              0);
}
