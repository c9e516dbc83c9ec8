#include <gtest/gtest.h>

#include <functional>

#include "korvane/shared/DecodingError.h"
#include "korvane/tts/supertonic3/Supertonic3Config.h"
#include "korvane/tts/supertonic3/Supertonic3Constants.h"
#include "korvane/tts/supertonic3/Supertonic3Error.h"
#include "korvane/tts/supertonic3/Supertonic3VoiceStyle.h"
#include "support/TemporaryDirectory.h"
#include "support/ThrownError.h"

using korvane::Supertonic3Config;
using korvane::Supertonic3Error;
using korvane::Supertonic3VoiceStyle;
namespace C = korvane::Supertonic3Constants;

namespace {

const std::string allTags =
    "en, ko, ja, ar, bg, cs, da, de, el, es, et, fi, fr, hi, hr, hu, id, it, lt, lv, nl, pl, pt, ro, ru, sk, sl, sv, tr, uk, vi, na";

TEST(Supertonic3ErrorTest, EveryCaseHasItsText) {
    const std::vector<std::pair<Supertonic3Error, std::string>> cases = {
        {Supertonic3Error::modelFileNotFound("Vocoder.mlmodelc"), "Supertonic3 model file not found: Vocoder.mlmodelc"},
        {Supertonic3Error::corruptedModel("A.mlmodelc", "bad"), "Supertonic3 model appears corrupted: A.mlmodelc (bad)"},
        {Supertonic3Error::downloadFailed("offline"), "Supertonic3 download failed: offline"},
        {Supertonic3Error::unsupportedLanguage("zh"), "Supertonic3 unsupported language 'zh'. Available: " + allTags},
        {Supertonic3Error::voiceStyleLoadFailed("/v/a.json", "decode: x"), "Supertonic3 voice style load failed at /v/a.json: decode: x"},
        {Supertonic3Error::voiceStyleShapeMismatch("style_dp", {1, 8, 16}, {8, 16}),
         "Supertonic3 voice style style_dp shape mismatch: expected [1, 8, 16], got [8, 16]"},
        {Supertonic3Error::unicodeIndexerLoadFailed("gone"), "Supertonic3 unicode_indexer.json load failed: gone"},
        {Supertonic3Error::configLoadFailed("odd"), "Supertonic3 tts.json load failed: odd"},
        {Supertonic3Error::textTooLong(120, 110), "Supertonic3 input chunk has 120 chars; max chunk length is 110."},
        {Supertonic3Error::inferenceFailed("vocoder", "missing 'wav' output"),
         "Supertonic3 vocoder inference failed: missing 'wav' output"},
        {Supertonic3Error::invalidTensorShape("vector_estimator", "[1, 144, 14]", "count=2160"),
         "Supertonic3 vector_estimator tensor shape mismatch: expected [1, 144, 14], got count=2160"},
        {Supertonic3Error::notInitialized(), "Supertonic3 manager has not been initialized. Call initialize() first."},
        {Supertonic3Error::emptyText(), "Supertonic3 received empty text after normalization."},
    };
    for (const auto& [error, text] : cases) EXPECT_EQ(error.description(), text);
}

TEST(Supertonic3ConstantsTest, LanguagesAndDerivedSizes) {
    std::string joined;
    for (const auto& tag : C::availableLanguages()) joined += (joined.empty() ? "" : ", ") + tag;
    EXPECT_EQ(joined, allTags);
    EXPECT_EQ(C::cjkLanguages(), (std::set<std::string>{"ko", "ja"}));
    EXPECT_TRUE(C::isAvailable("na"));
    EXPECT_FALSE(C::isAvailable("EN"));
    EXPECT_FALSE(C::isAvailable("zh"));
    EXPECT_EQ(C::baseChunkSize * C::chunkCompressFactor, 3072);
    EXPECT_EQ(C::latentDim * C::chunkCompressFactor, 144);
    EXPECT_EQ(C::defaultSpeed, 1.05f);
    EXPECT_EQ(C::defaultSilenceDuration, 0.3f);
}

TEST(Supertonic3ConfigTest, DecodesAllFourValuesAndIgnoresOtherKeys) {
    const auto config = Supertonic3Config::decode(
        R"({"ae": {"sample_rate": 24000, "base_chunk_size": 256, "extra": 1}, "ttl": {"chunk_compress_factor": 4, "latent_dim": 32}, "tts_version": "3"})");
    EXPECT_EQ(config, (Supertonic3Config{{24000, 256}, {4, 32}}));
    EXPECT_EQ(Supertonic3Config::decode(config.encode()), config);
    EXPECT_EQ(Supertonic3Config::defaults(), (Supertonic3Config{{44100, 512}, {6, 24}}));
}

TEST(Supertonic3ConfigTest, RefusesMissingMistypedAndOutOfRangeValues) {
    const std::vector<std::string> refused = {
        R"({"ae": {"sample_rate": 24000, "base_chunk_size": 256}, "ttl": {"chunk_compress_factor": 4}})",
        R"({"ae": {"sample_rate": "24000", "base_chunk_size": 256}, "ttl": {"chunk_compress_factor": 4, "latent_dim": 32}})",
        R"({"ae": {"sample_rate": 24000.5, "base_chunk_size": 256}, "ttl": {"chunk_compress_factor": 4, "latent_dim": 32}})",
        R"({"ae": [24000, 256], "ttl": {"chunk_compress_factor": 4, "latent_dim": 32}})",
        R"({"ae": {"sample_rate": 0, "base_chunk_size": 256}, "ttl": {"chunk_compress_factor": 4, "latent_dim": 32}})",
        R"({"ae": {"sample_rate": 24000, "base_chunk_size": -1}, "ttl": {"chunk_compress_factor": 4, "latent_dim": 32}})",
        R"({"ae": {"sample_rate": 384001, "base_chunk_size": 256}, "ttl": {"chunk_compress_factor": 4, "latent_dim": 32}})",
        R"({"ae": {"sample_rate": 24000, "base_chunk_size": 262145}, "ttl": {"chunk_compress_factor": 4, "latent_dim": 32}})",
        R"({"ae": {"sample_rate": 24000, "base_chunk_size": 256}, "ttl": {"chunk_compress_factor": 4, "latent_dim": 262145}})",
        R"({"ae": {"sample_rate": 24000, "base_chunk_size": 256}, "ttl": {"chunk_compress_factor": 9223372036854775807, "latent_dim": 1}})",
        R"([1, 2])",
        R"({"ae": )",
    };
    for (const auto& json : refused) EXPECT_THROW(Supertonic3Config::decode(json), platform::Error) << json;
    // The limits themselves are allowed: 32768 channels of one frame per second.
    EXPECT_EQ(Supertonic3Config::decode(
                  R"({"ae": {"sample_rate": 384000, "base_chunk_size": 262144}, "ttl": {"chunk_compress_factor": 4, "latent_dim": 8192}})")
                  .ae.sampleRate,
              384000);
    // Factors each within their bounds once made a latent of 10^14 values for ten minutes.
    const auto error = testsupport::thrownError<Supertonic3Error>([] {
        Supertonic3Config::decode(
            R"({"ae": {"sample_rate": 44100, "base_chunk_size": 512}, "ttl": {"chunk_compress_factor": 6, "latent_dim": 512}})");
    });
    EXPECT_EQ(error.description(), "Supertonic3 tts.json load failed: latent values per second 46080 is above 32768");
}

// A voice style file; the ttl data holds `ttlRows` rows of 256 numbers.
std::string styleJson(const std::string& ttlDims, const std::string& dpDims, int ttlRows = 50, bool withType = true) {
    std::string rows;
    for (int r = 0; r < ttlRows; ++r) {
        std::string row;
        for (int c = 0; c < 256; ++c) row += (c ? "," : "") + std::to_string(r * 256 + c);
        rows += (r ? ",[" : "[") + row + "]";
    }
    std::string dp;
    for (int r = 0; r < 8; ++r) dp += std::string(r ? "," : "") + "[0.5,0.5,0.5,0.5,0.5,0.5,0.5,0.5,0.5,0.5,0.5,0.5,0.5,0.5,0.5,0.5]";
    const std::string type = withType ? R"(, "type": "float32")" : "";
    return R"({"style_ttl": {"data": [[)" + rows + R"(]], "dims": )" + ttlDims + type + R"(}, "style_dp": {"data": [[)" + dp +
           R"(]], "dims": )" + dpDims + R"(, "type": "float32"}})";
}

TEST(Supertonic3VoiceStyleTest, LoadsFlattenedValuesWithoutComparingLengths) {
    testsupport::TemporaryDirectory folder;
    const auto style = Supertonic3VoiceStyle::load(folder.write("F1.v2.json", styleJson("[1, 50, 256]", "[1, 8, 16]", 49)));
    EXPECT_EQ(style.name, "F1.v2");
    ASSERT_EQ(style.ttlValues.size(), 49u * 256u);
    EXPECT_EQ(style.ttlValues[0], 0.0f);
    EXPECT_EQ(style.ttlValues[257], 257.0f);
    EXPECT_EQ(style.ttlDims, (std::vector<std::int64_t>{1, 50, 256}));
    EXPECT_EQ(style.dpValues, std::vector<float>(128, 0.5f));
    EXPECT_EQ(style.dpDims, (std::vector<std::int64_t>{1, 8, 16}));
}

TEST(Supertonic3VoiceStyleTest, RefusalsNameTheirCause) {
    testsupport::TemporaryDirectory folder;
    const auto errorFor = [&](const std::string& contents) {
        const auto file = folder.write("voice.json", contents);
        return testsupport::thrownError<Supertonic3Error>([&] { Supertonic3VoiceStyle::load(file); });
    };
    const std::string path = (folder / "voice.json").string();
    struct Case {
        std::string contents;
        Supertonic3Error::Kind kind;
        std::string text;
    };
    const std::vector<Case> cases = {
        // ttl is tested first: a file wrong in both names only style_ttl.
        {styleJson("[50, 256]", "[8, 16]"), Supertonic3Error::Kind::voiceStyleShapeMismatch,
         "Supertonic3 voice style style_ttl shape mismatch: expected [1, 50, 256], got [50, 256]"},
        {styleJson("[1, 50, 256, 1]", "[1, 8, 16]"), Supertonic3Error::Kind::voiceStyleShapeMismatch,
         "Supertonic3 voice style style_ttl shape mismatch: expected [1, 50, 256], got [1, 50, 256, 1]"},
        {styleJson("[1, 50, 256]", "[8, 16]"), Supertonic3Error::Kind::voiceStyleShapeMismatch,
         "Supertonic3 voice style style_dp shape mismatch: expected [1, 8, 16], got [8, 16]"},
        {styleJson("[1, 50, 256]", "[1, 8, 16]", 1, false), Supertonic3Error::Kind::voiceStyleLoadFailed,
         "Supertonic3 voice style load failed at " + path + ": decode: " + korvane::DecodingError::keyNotFound("type").description()},
        {R"({"style_ttl": {"data": [[1, 2]], "dims": [1, 50, 256], "type": ""}})", Supertonic3Error::Kind::voiceStyleLoadFailed, ""},
        {"not json", Supertonic3Error::Kind::voiceStyleLoadFailed, ""},
    };
    for (const auto& c : cases) {
        const auto error = errorFor(c.contents);
        EXPECT_EQ(error.kind(), c.kind) << c.contents.substr(0, 80);
        if (!c.text.empty()) {
            EXPECT_EQ(error.description(), c.text);
        }
        if (c.kind == Supertonic3Error::Kind::voiceStyleLoadFailed) {
            EXPECT_TRUE(error.underlying().starts_with("decode: "));
        }
    }

    const auto missing = testsupport::thrownError<Supertonic3Error>([&] { Supertonic3VoiceStyle::load(folder / "absent.json"); });
    EXPECT_EQ(missing.kind(), Supertonic3Error::Kind::voiceStyleLoadFailed);
    EXPECT_EQ(missing.detail(), (folder / "absent.json").string());
    EXPECT_FALSE(missing.underlying().starts_with("decode: "));
}

}  // namespace
