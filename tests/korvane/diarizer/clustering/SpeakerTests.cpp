#include <gtest/gtest.h>

#include <cmath>
#include <nlohmann/json.hpp>
#include <unordered_set>

#include "SpeakerFixtures.h"
#include "korvane/diarizer/clustering/Speaker.h"
#include "korvane/shared/DecodingError.h"
#include "support/ThrownError.h"

using namespace korvane;
using namespace speakertests;
using platform::sys::Uuid;
using testsupport::thrownError;

namespace {

void expectVector(const std::vector<float>& actual, const std::vector<double>& expected) {
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < actual.size(); ++i) EXPECT_NEAR(actual[i], expected[i], 1e-6) << i;
}

Speaker withHistory(const std::string& id, std::size_t count, double start) {
    Speaker speaker({.id = id, .currentEmbedding = axis(0), .duration = 1, .createdAt = at(0), .updatedAt = at(0)});
    speaker.rawEmbeddings = history(count, start);
    return speaker;
}

}  // namespace

TEST(Speaker, ConstructionDefaults) {
    const Speaker speaker({.currentEmbedding = std::vector<float>{3, 4}});
    EXPECT_EQ(speaker.id().size(), 36u);
    EXPECT_EQ(Uuid::parse(speaker.id())->string(), speaker.id());  // upper-case UUID text
    EXPECT_EQ(speaker.name, speaker.id());
    expectVector(speaker.currentEmbedding, {0.6, 0.8});
    EXPECT_EQ(speaker.createdAt, speaker.updatedAt);
    EXPECT_EQ(speaker.duration, 0);
    EXPECT_EQ(speaker.updateCount, 1);
    EXPECT_TRUE(speaker.rawEmbeddings.empty());
    EXPECT_FALSE(speaker.isPermanent);

    const RawEmbedding entry(Uuid::random(), std::vector<float>{0, 2}, at(5));
    expectVector(entry.embedding(), {0, 1});
    EXPECT_EQ(entry.timestamp(), at(5));
}

TEST(Speaker, UpdatesBlendTheRecalculatedMeanWithTheSegment) {
    Speaker speaker({.id = "a", .name = "Alice", .currentEmbedding = axis(1), .duration = 2, .createdAt = at(0), .updatedAt = at(0)});
    // The first update replaces the old main embedding with the one-entry mean.
    speaker.updateMainEmbedding(1.5f, scaled(axis(0), 3), Uuid::random(), 0.9f, at(10));
    EXPECT_EQ(speaker.currentEmbedding, axis(0));
    EXPECT_EQ(speaker.rawEmbeddings.size(), 1u);
    EXPECT_EQ(speaker.duration, 3.5f);
    EXPECT_EQ(speaker.updateCount, 2);
    EXPECT_EQ(speaker.updatedAt, at(10));

    speaker.updateMainEmbedding(1, axis(1), Uuid::random(), 0.9f, at(20));
    // Mean of the history (√½, √½), blended 0.9 : 0.1 with (0, 1), normalised.
    const double m = std::sqrt(0.5), x = 0.9 * m, y = 0.9 * m + 0.1, n = std::hypot(x, y);
    std::vector<double> expected(256, 0.0);
    expected[0] = x / n;
    expected[1] = y / n;
    expectVector(speaker.currentEmbedding, expected);
    EXPECT_EQ(speaker.updateCount, 3);
    EXPECT_EQ(speaker.duration, 4.5f);
    EXPECT_EQ(speaker.createdAt, at(0));

    // Squares summing to exactly 0.01 are no energy: nothing changes, not even the duration.
    const std::vector<float> faint = {0.06f, 0.08f};
    ASSERT_EQ(0.06f * 0.06f + 0.08f * 0.08f, 0.01f);
    Speaker small({.id = "s", .currentEmbedding = std::vector<float>{1, 0}, .duration = 1, .createdAt = at(0), .updatedAt = at(0)});
    small.updateMainEmbedding(5, faint, Uuid::random(), 0.9f, at(30));
    small.addRawEmbedding(RawEmbedding(Uuid::random(), std::vector<float>{0, 0}, at(30)), at(30));
    EXPECT_EQ(small.duration, 1);
    EXPECT_EQ(small.updateCount, 1);
    EXPECT_TRUE(small.rawEmbeddings.empty());
    EXPECT_EQ(small.updatedAt, at(0));
}

TEST(Speaker, HistoryLimitAndRemoval) {
    Speaker speaker({.id = "a", .currentEmbedding = axis(0), .duration = 0, .createdAt = at(0), .updatedAt = at(0)});
    for (const auto& entry : history(51, 100)) speaker.addRawEmbedding(entry, at(200));
    ASSERT_EQ(speaker.rawEmbeddings.size(), 50u);
    EXPECT_EQ(stamps(speaker.rawEmbeddings).front(), 101);  // the first entry was dropped
    EXPECT_EQ(speaker.updatedAt, at(200));

    EXPECT_FALSE(speaker.removeRawEmbedding(Uuid::random(), at(300)));
    EXPECT_EQ(speaker.updatedAt, at(200));

    Speaker pair({.id = "b", .currentEmbedding = axis(5), .duration = 0, .createdAt = at(0), .updatedAt = at(0)});
    const auto entries = history(2, 0);
    for (const auto& e : entries) pair.addRawEmbedding(e, at(1));
    const auto removed = pair.removeRawEmbedding(entries[0].segmentId(), at(2));
    ASSERT_TRUE(removed);
    EXPECT_EQ(removed->segmentId(), entries[0].segmentId());
    EXPECT_EQ(pair.currentEmbedding, axis(1));
    // Emptying the history leaves the main embedding as it was.
    pair.removeRawEmbedding(entries[1].segmentId(), at(3));
    EXPECT_TRUE(pair.rawEmbeddings.empty());
    EXPECT_EQ(pair.currentEmbedding, axis(1));
    EXPECT_EQ(pair.updatedAt, at(2));
}

TEST(Speaker, RecalculationSkipsOtherLengthsAndStopsAtAnEmptyFirst) {
    Speaker speaker({.id = "a", .currentEmbedding = std::vector<float>{0, 0, 1}, .duration = 0, .createdAt = at(0), .updatedAt = at(0)});
    speaker.rawEmbeddings = {RawEmbedding(Uuid::random(), std::vector<float>{1, 0}, at(0)),
                             RawEmbedding(Uuid::random(), std::vector<float>{1, 1, 1}, at(0)),
                             RawEmbedding(Uuid::random(), std::vector<float>{0, 1}, at(0))};
    speaker.recalculateMainEmbedding(at(9));
    expectVector(speaker.currentEmbedding, {std::sqrt(0.5), std::sqrt(0.5)});
    EXPECT_EQ(speaker.updatedAt, at(9));

    speaker.rawEmbeddings.insert(speaker.rawEmbeddings.begin(), RawEmbedding(Uuid::random(), std::vector<float>{}, at(0)));
    speaker.currentEmbedding = {1, 2, 3};
    speaker.recalculateMainEmbedding(at(10));
    EXPECT_EQ(speaker.currentEmbedding, (std::vector<float>{1, 2, 3}));
    EXPECT_EQ(speaker.updatedAt, at(9));
}

TEST(Speaker, MergeOrderAndTotals) {
    // 30 + 30 entries: the newest 50, newest first.
    Speaker a = withHistory("a", 30, 0);
    Speaker b = withHistory("b", 30, 100);
    a.isPermanent = true;
    a.duration = 2;
    b.duration = 3;
    b.updateCount = 4;
    a.mergeWith(b, std::nullopt, at(500));
    ASSERT_EQ(a.rawEmbeddings.size(), 50u);
    const auto merged = stamps(a.rawEmbeddings);
    EXPECT_EQ(merged.front(), 129);
    EXPECT_EQ(merged[29], 100);
    EXPECT_EQ(merged.back(), 10);
    EXPECT_TRUE(std::is_sorted(merged.rbegin(), merged.rend()));
    EXPECT_EQ(a.duration, 5);
    EXPECT_EQ(a.updateCount, 5);
    EXPECT_EQ(a.name, "a");
    EXPECT_EQ(a.id(), "a");
    EXPECT_EQ(a.createdAt, at(0));
    EXPECT_TRUE(a.isPermanent);
    EXPECT_EQ(a.updatedAt, at(500));
    // Newest first, so the next entry at the limit drops the newest merged one.
    a.addRawEmbedding(RawEmbedding(Uuid::random(), axis(3), at(600)), at(600));
    EXPECT_EQ(stamps(a.rawEmbeddings).front(), 128);

    // 20 + 20 entries stay in concatenation order, unsorted.
    Speaker c = withHistory("c", 20, 100);
    c.mergeWith(withHistory("d", 20, 0), std::string("Carol"), at(500));
    const auto joined = stamps(c.rawEmbeddings);
    ASSERT_EQ(joined.size(), 40u);
    EXPECT_EQ(joined.front(), 100);
    EXPECT_EQ(joined[20], 0);
    EXPECT_EQ(c.name, "Carol");

    // Without history on either side the main embedding stays.
    Speaker e({.id = "e", .currentEmbedding = axis(7), .duration = 0, .createdAt = at(0), .updatedAt = at(0)});
    e.mergeWith(Speaker({.id = "f", .currentEmbedding = axis(8), .duration = 0, .createdAt = at(0), .updatedAt = at(0)}), std::nullopt,
                at(1));
    EXPECT_EQ(e.currentEmbedding, axis(7));
}

TEST(Speaker, EqualityAndHashing) {
    const Speaker a({.id = "x", .name = "one", .currentEmbedding = axis(0), .duration = 1, .createdAt = at(0), .updatedAt = at(0)});
    const Speaker b({.id = "x", .name = "two", .currentEmbedding = axis(1), .duration = 2, .createdAt = at(5), .updatedAt = at(5)});
    EXPECT_EQ(a, b);
    EXPECT_EQ(std::hash<Speaker>{}(a), std::hash<Speaker>{}(b));
    EXPECT_NE(a, Speaker({.id = "y", .name = "one", .currentEmbedding = axis(0), .duration = 1, .createdAt = at(0), .updatedAt = at(0)}));

    const SendableSpeaker p(7, "Ann", 1, {}, at(0), at(0));
    const SendableSpeaker q(7, "Bob", 1, {}, at(0), at(0));
    EXPECT_NE(p, q);
    EXPECT_EQ(std::hash<SendableSpeaker>{}(p), std::hash<SendableSpeaker>{}(q));
    EXPECT_EQ(p, SendableSpeaker(7, "Ann", 9, axis(0), at(1), at(1)));
}

TEST(Speaker, SendableIdsAndLabels) {
    struct Case {
        std::string id;
        std::optional<std::int64_t> number;  // absent: hashed
    };
    for (const auto& c : std::vector<Case>{{"007", 7},
                                           {"+5", 5},
                                           {"-3", -3},
                                           {"9223372036854775807", INT64_MAX},
                                           {"-9223372036854775808", INT64_MIN},
                                           {"9223372036854775808", std::nullopt},
                                           {"alice", std::nullopt},
                                           {"", std::nullopt},
                                           {" 5", std::nullopt},
                                           {"+-5", std::nullopt}}) {
        const Speaker speaker(
            {.id = c.id, .name = std::string(), .currentEmbedding = axis(0), .duration = 2.5f, .createdAt = at(1), .updatedAt = at(2)});
        const auto sendable = speaker.toSendable();
        if (c.number) {
            EXPECT_EQ(sendable.id(), *c.number) << c.id;
        } else {
            EXPECT_GE(sendable.id(), 0) << c.id;
        }
        EXPECT_EQ(sendable.label(), "Speaker #" + std::to_string(sendable.id())) << c.id;
    }
    const Speaker named(
        {.id = "12", .name = "Dana", .currentEmbedding = axis(0), .duration = 2.5f, .createdAt = at(1), .updatedAt = at(2)});
    const SendableSpeaker sendable(named);
    EXPECT_EQ(sendable.id(), 12);
    EXPECT_EQ(sendable.label(), "Dana");
    EXPECT_EQ(sendable.duration(), 2.5f);
    EXPECT_EQ(sendable.mainEmbedding(), axis(0));
    EXPECT_EQ(sendable.createdAt(), at(1));
    EXPECT_EQ(sendable.updatedAt(), at(2));
}

TEST(Speaker, KeyedEncoding) {
    Speaker speaker({.id = "7",
                     .name = "Eve",
                     .currentEmbedding = std::vector<float>{0.6f, 0.8f},
                     .duration = 1.5f,
                     .createdAt = at(10.5),
                     .updatedAt = at(20.25),
                     .isPermanent = true});
    speaker.updateCount = 3;
    const auto segment = Uuid::parse("0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d").value();
    speaker.rawEmbeddings.emplace_back(segment, std::vector<float>{0, 1}, at(-1));
    const std::string json = speaker.toJSON();
    EXPECT_EQ(json,
              R"({"id":"7","name":"Eve","currentEmbedding":[0.6,0.8],"duration":1.5,"createdAt":10.5,"updatedAt":20.25,"updateCount":3,)"
              R"("rawEmbeddings":[{"segmentId":"0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D","embedding":[0.0,1.0],"timestamp":-1.0}],)"
              R"("isPermanent":true})");
    EXPECT_EQ(speaker.rawEmbeddings[0].toJSON(),
              R"({"segmentId":"0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D","embedding":[0.0,1.0],"timestamp":-1.0})");

    const Speaker decoded = Speaker::fromJSON(json);
    EXPECT_EQ(decoded.toJSON(), json);
    EXPECT_EQ(decoded.createdAt, at(10.5));
    EXPECT_EQ(decoded.rawEmbeddings.at(0).segmentId(), segment);

    // Values are stored as written: no normalisation, no history limit.
    auto record = nlohmann::json::parse(json);
    record["currentEmbedding"] = {3, 4};
    record["rawEmbeddings"] = nlohmann::json::array();
    for (int i = 0; i < 60; ++i)
        record["rawEmbeddings"].push_back({{"segmentId", Uuid::random().string()}, {"embedding", {2, 0}}, {"timestamp", i}});
    const Speaker raw = Speaker::fromJSON(record.dump());
    EXPECT_EQ(raw.currentEmbedding, (std::vector<float>{3, 4}));
    EXPECT_EQ(raw.rawEmbeddings.size(), 60u);
    EXPECT_EQ(raw.rawEmbeddings[0].embedding(), (std::vector<float>{2, 0}));
    EXPECT_EQ(RawEmbedding::fromJSON(record["rawEmbeddings"][0].dump()).embedding(), (std::vector<float>{2, 0}));

    // The clock's earliest date still encodes (about 1677), though no decoder takes it back.
    Speaker early({.id = "e", .currentEmbedding = axis(0, 2), .duration = 0, .createdAt = SpeakerDate::min(), .updatedAt = at(0)});
    const auto earlyRecord = nlohmann::json::parse(early.toJSON());
    EXPECT_NEAR(earlyRecord["createdAt"].get<double>(), -10201679236.854775808, 1e-3);
    EXPECT_EQ(thrownError<DecodingError>([&] { Speaker::fromJSON(early.toJSON()); }).key(), "createdAt");
}

TEST(Speaker, DecodingRefusals) {
    const auto valid = nlohmann::json::parse(
        Speaker({.id = "1", .name = "A", .currentEmbedding = axis(0, 2), .duration = 1, .createdAt = at(0), .updatedAt = at(0)}).toJSON());
    for (const auto& key :
         {"id", "name", "currentEmbedding", "duration", "createdAt", "updatedAt", "updateCount", "rawEmbeddings", "isPermanent"}) {
        auto missing = valid;
        missing.erase(key);
        const auto error = thrownError<DecodingError>([&] { Speaker::fromJSON(missing.dump()); });
        EXPECT_EQ(error.kind(), DecodingError::Kind::keyNotFound) << key;
        EXPECT_EQ(error.key(), key);
    }
    struct Case {
        const char* key;
        nlohmann::json value;
    };
    for (const auto& c : std::vector<Case>{{"id", 5},
                                           {"currentEmbedding", {1, "x"}},
                                           {"duration", 1e39},
                                           {"createdAt", 1e12},
                                           {"updatedAt", 9e9},
                                           {"createdAt", -1.1e10},
                                           {"updateCount", 1.5},
                                           {"updateCount", 9223372036854775808.0},
                                           {"isPermanent", 1},
                                           {"rawEmbeddings", {{{"segmentId", "nope"}, {"embedding", {1}}, {"timestamp", 0}}}},
                                           {"rawEmbeddings", {5}}}) {
        auto wrong = valid;
        wrong[c.key] = c.value;
        EXPECT_EQ(thrownError<DecodingError>([&] { Speaker::fromJSON(wrong.dump()); }).kind(), DecodingError::Kind::typeMismatch)
            << c.key << " " << c.value.dump();
    }
    EXPECT_EQ(thrownError<DecodingError>([] { Speaker::fromJSON("[1]"); }).kind(), DecodingError::Kind::dataCorrupted);
    EXPECT_EQ(thrownError<DecodingError>([] { RawEmbedding::fromJSON(R"({"segmentId":"0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D"})"); }).key(),
              "embedding");
}
