#include <gtest/gtest.h>

#include <string>

#include "korvane/tts/shared/LexiconAssetCache.h"
#include "korvane/tts/shared/TTSError.h"
#include "support/CapturingLog.h"
#include "support/TemporaryDirectory.h"
#include "support/ThrownError.h"

namespace {

using korvane::LexiconAssetCache;
using korvane::TTSError;
using Lexicon = LexiconAssetCache::Lexicon;

const std::unordered_set<std::string> allowed{"h", "ə", "l", "oʊ", "A"};

class LexiconAssetCacheTest : public ::testing::Test {
protected:
    void writeFile(const std::string& json) const { folder.write(LexiconAssetCache::fileName, json); }
    TTSError loadError() {
        return testsupport::thrownError<TTSError>([&] { cache.ensureLoaded(folder.path(), allowed); });
    }

    testsupport::TemporaryDirectory folder;
    testsupport::CapturingLog log;
    LexiconAssetCache cache;
};

TEST_F(LexiconAssetCacheTest, LoadsBothMapsKeepingAllowedTokensInOrderWithDuplicates) {
    writeFile(R"({"lower": {"hello": ["h", "x", "ə", "l", "h", "oʊ"], "zzz": ["x", "y"]},
                  "caseSensitive": {"Hello": ["h", "A"]}, "other": 3})");
    cache.ensureLoaded(folder.path(), allowed);

    const auto [lower, caseSensitive] = cache.lexicons();
    EXPECT_EQ(lower, (Lexicon{{"hello", {"h", "ə", "l", "h", "oʊ"}}, {"zzz", {}}}));
    EXPECT_EQ(caseSensitive, (Lexicon{{"Hello", {"h", "A"}}}));
    EXPECT_TRUE(cache.isLoaded());
    EXPECT_TRUE(log.hasMessage("Loaded lexicon cache: 2 entries"));
}

TEST_F(LexiconAssetCacheTest, TokensAllOutsideTheSetStillLoadAsEmptyEntries) {
    writeFile(R"({"lower": {"a": ["x"], "b": ["y", "z"], "c": []}, "caseSensitive": {}})");
    cache.ensureLoaded(folder.path(), allowed);
    EXPECT_EQ(cache.lexicons().first, (Lexicon{{"a", {}}, {"b", {}}, {"c", {}}}));
    EXPECT_TRUE(log.hasMessage("Loaded lexicon cache: 3 entries"));

    // With no allowed token at all every array empties.
    Lexicon lexicon{{"w", {"h", "h"}}};
    LexiconAssetCache::filter(lexicon, {});
    EXPECT_EQ(lexicon, (Lexicon{{"w", {}}}));
}

TEST_F(LexiconAssetCacheTest, MissingFileLeavesAnEarlierLoadInPlace) {
    // An empty case-sensitive map: the next call looks at the folder again.
    writeFile(R"({"lower": {"hello": ["h"]}, "caseSensitive": {}})");
    cache.ensureLoaded(folder.path(), allowed);

    testsupport::TemporaryDirectory empty;
    const auto error = testsupport::thrownError<TTSError>([&] { cache.ensureLoaded(empty.path(), allowed); });
    EXPECT_EQ(error.kind(), TTSError::Kind::processingFailed);
    EXPECT_EQ(error.description(), "Processing failed: Missing lexicon cache (expected us_lexicon_cache.json)");
    EXPECT_TRUE(cache.isLoaded());
    EXPECT_EQ(cache.lexicons().first, (Lexicon{{"hello", {"h"}}}));
}

TEST_F(LexiconAssetCacheTest, EmptyLowerObjectIsRefusedEvenWithCaseSensitiveEntries) {
    writeFile(R"({"lower": {"hello": ["h"]}, "caseSensitive": {}})");
    cache.ensureLoaded(folder.path(), allowed);

    writeFile(R"({"lower": {}, "caseSensitive": {"Hello": ["h"]}})");
    // The empty case-sensitive map makes the next call read the file again.
    EXPECT_EQ(loadError().description(), "Processing failed: us_lexicon_cache.json had no entries within the allowed token set");
    // Nothing was stored: the earlier maps stand.
    EXPECT_TRUE(cache.isLoaded());
    EXPECT_EQ(cache.lexicons().first, (Lexicon{{"hello", {"h"}}}));
}

TEST_F(LexiconAssetCacheTest, EmptyCaseSensitiveMapRereadsTheFileEachTime) {
    writeFile(R"({"lower": {"one": ["h"]}, "caseSensitive": {}})");
    cache.ensureLoaded(folder.path(), allowed);
    writeFile(R"({"lower": {"one": ["h"], "two": ["l"]}, "caseSensitive": {"Two": ["l"]}})");
    cache.ensureLoaded(folder.path(), allowed);
    EXPECT_EQ(cache.lexicons().first.size(), 2u);

    // Now the case-sensitive map holds an entry: the file is no longer read.
    writeFile("not json");
    cache.ensureLoaded(folder.path(), allowed);
    EXPECT_EQ(cache.lexicons().second, (Lexicon{{"Two", {"l"}}}));
}

TEST_F(LexiconAssetCacheTest, UndecodableFilesEmptyBothMaps) {
    const std::string reason = "The data couldn\u2019t be read because it isn\u2019t in the correct format.";
    const std::string missing = "The data couldn\u2019t be read because it is missing.";
    const struct {
        std::string json;
        std::string cause;
    } cases[] = {
        {"not json", reason},
        {"[1, 2]", reason},
        {R"({"lower": {"a": ["h"]}})", missing},
        {R"({"caseSensitive": {}})", missing},
        {R"({"lower": {"a": ["h"]}, "caseSensitive": null})", missing},
        {R"({"lower": {"a": "h"}, "caseSensitive": {}})", reason},
        {R"({"lower": {"a": ["h", 1]}, "caseSensitive": {}})", reason},
        {R"({"lower": ["a"], "caseSensitive": {}})", reason},
        {"{\"lower\": {\"a\": [\"\xff\"]}, \"caseSensitive\": {}}", reason},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        writeFile(R"({"lower": {"hello": ["h"]}, "caseSensitive": {}})");
        cache.ensureLoaded(folder.path(), allowed);
        writeFile(c.json);
        EXPECT_EQ(loadError().description(), "Processing failed: Failed to load lexicon cache: " + c.cause);
        EXPECT_FALSE(cache.isLoaded());
        EXPECT_TRUE(cache.lexicons().first.empty());
    }
}

TEST_F(LexiconAssetCacheTest, AFolderInPlaceOfTheFileIsALoadFailure) {
    std::filesystem::create_directories(folder / LexiconAssetCache::fileName);
    const auto error = loadError();
    EXPECT_EQ(error.detail().rfind("Failed to load lexicon cache: ", 0), 0u) << error.description();
}

TEST(LexiconAssetCachePayload, EncodesWhatItDecodes) {
    const LexiconAssetCache::CachePayload payload{{{"a", {"x", "y"}}, {"é", {}}}, {{"A", {"ʌ"}}}};
    EXPECT_EQ(LexiconAssetCache::decode(LexiconAssetCache::encode(payload)), payload);
}

}  // namespace
