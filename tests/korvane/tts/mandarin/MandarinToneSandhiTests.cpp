#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "korvane/tts/kokoro/g2p/mandarin/MandarinErhua.h"
#include "korvane/tts/kokoro/g2p/mandarin/MandarinToneSandhi.h"
#include "korvane/tts/kokoro/g2p/mandarin/MandarinToneSandhiPOS.h"

using korvane::MandarinPinyinNormalizer::Syllable;
using Words = std::vector<korvane::MandarinToneSandhiPOS::WordRange>;
using Tags = std::vector<std::string>;

namespace {

// "ni3 hao3" to syllables; a trailing "r" marks erhua ("hua1r").
std::vector<Syllable> syllables(const std::string& text) {
    std::vector<Syllable> out;
    std::istringstream stream(text);
    for (std::string token; stream >> token;) {
        const bool erhua = token.back() == 'r';
        if (erhua) token.pop_back();
        const std::size_t digit = token.find_first_of("0123456789");
        out.push_back({token.substr(0, digit), std::stoi(token.substr(digit)), erhua});
    }
    return out;
}

std::string written(const std::vector<Syllable>& list) {
    std::string out;
    for (const auto& s : list) out += (out.empty() ? "" : " ") + s.base + std::to_string(s.tone) + (s.erhua ? "r" : "");
    return out;
}

std::string merged(const std::string& text) {
    auto list = syllables(text);
    korvane::MandarinErhua::merge(list);
    return written(list);
}

std::string sandhi(const std::string& text) {
    auto list = syllables(text);
    korvane::MandarinToneSandhi::apply(list);
    return written(list);
}

std::string sandhiPOS(const std::string& text, const Words& words, const Tags& tags) {
    auto list = syllables(text);
    korvane::MandarinToneSandhiPOS::apply(list, words, tags);
    return written(list);
}

}  // namespace

TEST(MandarinErhua, FoldsErIntoThePreviousSyllable) {
    EXPECT_EQ(merged("hua3 er2"), "hua3r");
    EXPECT_EQ(merged("er2 er2"), "er2 er2");
    EXPECT_EQ(merged("hua1 er2 er4"), "hua1r er4");
    EXPECT_EQ(merged("er2"), "er2");
    EXPECT_EQ(merged(""), "");
    EXPECT_EQ(merged("wan2 er2 yi1 dian3 er5"), "wan2r yi1 dian3r");
    auto afterEmpty = std::vector<Syllable>{{"", 1, false}, {"er", 2, false}};
    korvane::MandarinErhua::merge(afterEmpty);
    EXPECT_EQ(afterEmpty.size(), 2u);
}

TEST(MandarinToneSandhi, PlainVariant) {
    const std::pair<std::string, std::string> cases[] = {
        {"ni3 hao3", "ni2 hao3"},
        {"ni3 hao3 ma3", "ni2 hao2 ma3"},
        {"ni3 hao3 a4 ni3 hao3", "ni2 hao3 a4 ni2 hao3"},
        {"hao3", "hao3"},
        {"yi1 ge4", "yi2 ge4"},
        {"yi1 tian1", "yi4 tian1"},
        {"yi1 nian2", "yi4 nian2"},
        {"yi1 qi3", "yi4 qi3"},
        {"di4 yi1", "di4 yi1"},
        {"yi1 ge5", "yi1 ge5"},
        {"yi2 ge4", "yi2 ge4"},
        {"bu4 shi4", "bu2 shi4"},
        {"bu4 hao3", "bu4 hao3"},
        {"shi4 bu4 shi4", "shi4 bu2 shi4"},
        // Pass 1 never makes a third tone, and pass 2 sees what it left.
        {"yi1 bai3 wu3", "yi4 bai2 wu3"},
    };
    for (const auto& [input, expected] : cases) EXPECT_EQ(sandhi(input), expected) << input;
}

TEST(MandarinToneSandhi, PartOfSpeechVariant) {
    // A-bu-A keeps bu4.
    EXPECT_EQ(sandhiPOS("shi4 bu4 shi4", {{0, 1}, {1, 2}, {2, 3}}, {"v", "d", "v"}), "shi4 bu4 shi4");
    EXPECT_EQ(sandhiPOS("ta1 bu4 shi4", {{0, 1}, {1, 2}, {2, 3}}, {"r", "d", "v"}), "ta1 bu2 shi4");
    // A one-syllable numeral yi keeps its tone; yi inside a longer numeral does not.
    EXPECT_EQ(sandhiPOS("yi1 ge4", {{0, 1}, {1, 2}}, {"m", "q"}), "yi1 ge4");
    EXPECT_EQ(sandhiPOS("yi1 ge4", {{0, 1}, {1, 2}}, {"d", "q"}), "yi2 ge4");
    EXPECT_EQ(sandhiPOS("yi1 tian1", {{0, 2}}, {"m"}), "yi4 tian1");
    // Third tones inside words, then across each word boundary.
    EXPECT_EQ(sandhiPOS("ni3 hao3", {{0, 1}, {1, 2}}, {"r", "a"}), "ni2 hao3");
    EXPECT_EQ(sandhiPOS("zhan3 lan3 guan3", {{0, 2}, {2, 3}}, {"n", "n"}), "zhan2 lan2 guan3");
    EXPECT_EQ(sandhiPOS("xiao3 lao3 hu3", {{0, 1}, {1, 3}}, {"a", "n"}), "xiao3 lao2 hu3");
    // Syllables in no word still take bu and yi changes, but no third-tone change.
    EXPECT_EQ(sandhiPOS("bu4 shi4 ni3 hao3", {}, {}), "bu2 shi4 ni3 hao3");
    EXPECT_EQ(sandhiPOS("ni3", {}, {}), "ni3");
}

TEST(MandarinToneSandhi, PartOfSpeechVariantToleratesBrokenRanges) {
    // Missing tags, ranges past the end, negative or reversed: only the parts inside the list count.
    EXPECT_EQ(sandhiPOS("yi1 ge4", {{0, 1}, {1, 2}}, {}), "yi2 ge4");
    EXPECT_EQ(sandhiPOS("yi1 ge4", {{0, 1}}, {"m", "q", "x"}), "yi1 ge4");
    EXPECT_EQ(sandhiPOS("ni3 hao3 ma3", {{-5, 2}, {2, 99}}, {"x", "y"}), "ni2 hao2 ma3");
    EXPECT_EQ(sandhiPOS("ni3 hao3 ma3", {{5, 9}, {2, 1}, {0, 1}}, {}), "ni3 hao3 ma3");
    EXPECT_EQ(sandhiPOS("ni3 hao3 ma3", {{3, 3}, {0, 2}}, {}), "ni2 hao3 ma3");
}
