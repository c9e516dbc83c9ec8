#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "korvane/tts/kokoro/g2p/mandarin/MandarinPinyinNormalizer.h"

namespace Normalizer = korvane::MandarinPinyinNormalizer;
using Syllable = Normalizer::Syllable;

TEST(MandarinPinyinNormalizer, ToneMarkedForm) {
    const struct {
        std::string input;
        std::string base;
        int tone;
    } cases[] = {
        {"zhōng", "zhong", 1},
        {"ma", "ma", 5},
        {"lǜ", "lv", 4},
        {"lü", "lv", 5},
        {"Zhōng", "Zhong", 1},
        {"ńg", "ng", 2},
        {"ḿ", "m", 2},
        {"zhong1", "zhong1", 5},
        {"", "", 5},
        // Combining marks count as the precomposed letters.
        {"zho\u0304ng", "zhong", 1},
        {"lu\u0308\u0300", "lv", 4},
        {"n\u0300", "n", 4},
        // The last mark with a tone decides; ü carries none.
        {"hǎò", "hao", 4},
        {"nǚü", "nvv", 3},
        // Letters the table lacks, capitals among them, stay as they are.
        {"Āō", "Āo", 1},
        {"ê̄", "ê̄", 5},
        {"中", "中", 5},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Normalizer::normalize(c.input), (Syllable{c.base, c.tone, false})) << c.input;
    }
}

TEST(MandarinPinyinNormalizer, DigitForm) {
    const struct {
        std::string input;
        std::optional<Syllable> expected;
    } cases[] = {
        {"zhong1", Syllable{"zhong", 1, false}},
        {"LÜ4", Syllable{"lv", 4, false}},
        {"LU\u03084", Syllable{"lv", 4, false}},
        {"er2", Syllable{"er", 2, false}},
        {"huar4", Syllable{"huar", 4, false}},
        {"a5", Syllable{"a", 5, false}},
        {"", std::nullopt},
        {"5", std::nullopt},
        {"zhong", std::nullopt},
        {"zhong0", std::nullopt},
        {"zhong6", std::nullopt},
        {"zhong12", std::nullopt},
        {"zhōng1", std::nullopt},
        {"zh-ong1", std::nullopt},
        {"zh ong1", std::nullopt},
        {"zhong１", std::nullopt},
        // A mark on the digit makes it another character.
        {"zhong1\u0301", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Normalizer::parseDigitForm(c.input), c.expected) << c.input;
    }
}
