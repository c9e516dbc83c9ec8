#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>

#include "korvane/asr/qwen3/Qwen3AsrConfig.h"
#include "korvane/asr/qwen3/Qwen3RoPE.h"

namespace {

namespace config = korvane::Qwen3AsrConfig;
using config::Language;
using korvane::Qwen3RoPE;

TEST(Qwen3AsrConfig, FindsLanguagesByCodeOrNameInAnyCase) {
    const struct {
        const char* text;
        std::optional<Language> language;
    } cases[] = {
        {"en", Language::english},      {"EN", Language::english},
        {"English", Language::english}, {"eNgLiSh", Language::english},
        {"Fil", Language::filipino},    {"Filipino", Language::filipino},
        {"yue", Language::cantonese},   {"Cantonese", Language::cantonese},
        {"mk", Language::macedonian},   {"", std::nullopt},
        {"eng", std::nullopt},          {"english ", std::nullopt},
        {"klingon", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(config::languageFrom(c.text), c.language) << c.text;
    EXPECT_EQ(config::languageFromRawValue("EN"), std::nullopt);
}

TEST(Qwen3AsrConfig, EveryLanguageRoundTripsAndCarriesItsInstruction) {
    ASSERT_EQ(config::allLanguages().size(), 30u);
    EXPECT_EQ(config::allLanguages().front(), Language::chinese);
    EXPECT_EQ(config::allLanguages().back(), Language::romanian);
    for (Language language : config::allLanguages()) {
        EXPECT_EQ(config::languageFromRawValue(config::rawValue(language)), language);
        EXPECT_EQ(config::languageFrom(config::englishName(language)), language);
        const auto ids = config::taskTokens(language);
        const bool twoIds = language == Language::cantonese || language == Language::macedonian;
        ASSERT_EQ(ids.size(), twoIds ? 9u : 8u) << config::rawValue(language);
        EXPECT_EQ(std::vector<std::int32_t>(ids.begin(), ids.begin() + 5), (std::vector<std::int32_t>{3246, 56541, 279, 7461, 311}));
        EXPECT_EQ(ids[ids.size() - 2], 1467);
        EXPECT_EQ(ids.back(), 13);
    }
    const auto english = config::taskTokens(Language::english);
    EXPECT_EQ(english[5], 6364);
    const auto macedonian = config::taskTokens(Language::macedonian);
    EXPECT_EQ(macedonian[5], 17067);
    EXPECT_EQ(macedonian[6], 103881);
    EXPECT_TRUE(config::isEosToken(config::imEndTokenId));
    EXPECT_TRUE(config::isEosToken(151643));
    EXPECT_FALSE(config::isEosToken(config::asrTextTokenId));
}

TEST(Qwen3RoPE, TablesHoldTheRotaryValuesAndContinuePastTheirEnd) {
    const Qwen3RoPE rope;
    const auto origin = rope.compute(0);
    EXPECT_EQ(origin.cos, std::vector<float>(128, 1.0f));
    EXPECT_EQ(origin.sin, std::vector<float>(128, 0.0f));

    for (std::int64_t position : {1, 37, 511, 512, 4000}) {
        const auto values = rope.compute(position);
        ASSERT_EQ(values.cos.size(), 128u);
        for (int j = 0; j < 64; ++j) {
            const double angle = std::pow(1e6, -2.0 * j / 128.0) * static_cast<double>(position);
            EXPECT_NEAR(values.cos[j], std::cos(angle), 2e-3) << position << " " << j;
            EXPECT_NEAR(values.sin[j], std::sin(angle), 2e-3) << position << " " << j;
            EXPECT_EQ(values.cos[j], values.cos[j + 64]);
            EXPECT_EQ(values.sin[j], values.sin[j + 64]);
        }
    }

    // A range across the table's end equals the single positions, and fill writes the same rows.
    const auto range = rope.computeRange(510, 3);
    ASSERT_EQ(range.cos.size(), 3u * 128u);
    for (int r = 0; r < 3; ++r) {
        const auto single = rope.compute(510 + r);
        EXPECT_EQ(std::vector<float>(range.cos.begin() + r * 128, range.cos.begin() + (r + 1) * 128), single.cos);
        EXPECT_EQ(std::vector<float>(range.sin.begin() + r * 128, range.sin.begin() + (r + 1) * 128), single.sin);
        std::vector<float> cos(128), sin(128);
        rope.fill(510 + r, cos.data(), sin.data());
        EXPECT_EQ(cos, single.cos);
        EXPECT_EQ(sin, single.sin);
    }
    EXPECT_TRUE(rope.computeRange(3, 0).cos.empty());
}

}  // namespace
