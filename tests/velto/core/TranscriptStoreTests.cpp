#include <gtest/gtest.h>

#include "DataHome.h"
#include "velto/core/TranscriptStore.h"

using velto::TranscriptStore;

namespace {
const char* const storedHistory =
    "[\n"
    "  {\n"
    "    \"id\" : \"6F9619FF-8B86-D011-B42D-00C04FC964FF\",\n"
    "    \"text\" : \"see https://example.com/a \\\"b\\\"\\n[⇥] next\",\n"
    "    \"timestamp\" : \"2024-02-29T23:59:59Z\",\n"
    "    \"appName\" : \"Editor/2\",\n"
    "    \"duration\" : 1.25\n"
    "  },\n"
    "  {\n"
    "    \"id\" : \"00000000-0000-4000-8000-000000000001\",\n"
    "    \"text\" : \"\",\n"
    "    \"timestamp\" : \"1970-01-01T00:00:00Z\",\n"
    "    \"duration\" : 3\n"
    "  }\n"
    "]";

std::string entry(int i) {
    return R"({"id": ")" + platform::sys::Uuid::random().string() + R"(", "text": "t)" + std::to_string(i) +
           R"(", "timestamp": "2024-01-01T00:00:00Z", "duration": 1})";
}

std::string history(int count) {
    std::string text = "[";
    for (int i = 0; i < count; ++i) text += (i ? "," : "") + entry(i);
    return text + "]";
}
}  // namespace

TEST(TranscriptStore, StartsEmptyWithoutAFileAndWritesNothingUntilARecord) {
    DataHome home;
    TranscriptStore store;
    EXPECT_TRUE(store.entries().empty());
    EXPECT_FALSE(store.latest());
    EXPECT_FALSE(home.exists("transcripts.json"));
}

TEST(TranscriptStore, RecordsNewestFirstWithWholeSecondsInTheFile) {
    DataHome home;
    std::optional<std::string> frontmost;
    TranscriptStore store([&] { return frontmost; }, clockAt(1714555800.987));
    store.record("first / one", 2.0);
    frontmost = "Mail";
    store.record("second", 0.5);
    store.record("third", 1e-05, "Given");
    EXPECT_EQ(store.latest()->text, "third");
    EXPECT_EQ(store.latest(), store.entries().front());
    EXPECT_EQ(home.read("transcripts.json"),
              "[\n"
              "  {\n"
              "    \"id\" : \"" +
                  store.entries()[0].id.string() +
                  "\",\n"
                  "    \"text\" : \"third\",\n"
                  "    \"timestamp\" : \"2024-05-01T09:30:00Z\",\n"
                  "    \"appName\" : \"Given\",\n"
                  "    \"duration\" : 1e-05\n"
                  "  },\n"
                  "  {\n"
                  "    \"id\" : \"" +
                  store.entries()[1].id.string() +
                  "\",\n"
                  "    \"text\" : \"second\",\n"
                  "    \"timestamp\" : \"2024-05-01T09:30:00Z\",\n"
                  "    \"appName\" : \"Mail\",\n"
                  "    \"duration\" : 0.5\n"
                  "  },\n"
                  "  {\n"
                  "    \"id\" : \"" +
                  store.entries()[2].id.string() +
                  "\",\n"
                  "    \"text\" : \"first / one\",\n"
                  "    \"timestamp\" : \"2024-05-01T09:30:00Z\",\n"
                  "    \"duration\" : 2\n"
                  "  }\n"
                  "]");

    // In memory the fraction stays until the next launch.
    EXPECT_EQ(store.entries()[0].timestamp, clockAt(1714555800.987)());
    TranscriptStore reloaded;
    EXPECT_EQ(reloaded.entries()[0].timestamp, clockAt(1714555800)());
    EXPECT_EQ(reloaded.entries()[2].appName, std::nullopt);
}

TEST(TranscriptStore, RoundTripsItsFileByteForByte) {
    DataHome home;
    home.write("transcripts.json", storedHistory);
    TranscriptStore store;
    ASSERT_EQ(store.entries().size(), 2u);
    EXPECT_EQ(store.entries()[0].appName, "Editor/2");
    EXPECT_EQ(store.entries()[1].timestamp.time_since_epoch().count(), 0);
    store.save();
    EXPECT_EQ(home.read("transcripts.json"), storedHistory);
}

TEST(TranscriptStore, KeepsTheNewestFiftyOnRecordButLoadsLongerFilesWhole) {
    DataHome home;
    home.write("transcripts.json", history(60));
    TranscriptStore store;
    EXPECT_EQ(store.entries().size(), 60u);
    store.record("new", 1);
    ASSERT_EQ(store.entries().size(), 50u);
    EXPECT_EQ(store.entries()[0].text, "new");
    EXPECT_EQ(store.entries()[49].text, "t48");
    EXPECT_EQ(TranscriptStore().entries().size(), 50u);
}

TEST(TranscriptStore, TheFiftiethLongDictationKeepsTheNewestThatFitTheFileAndTheyLoadWhole) {
    // Dictations of about an hour and a half each: 49 fit the file, the 50th passes its limit.
    DataHome home{DataHome::InMemory{}};
    const auto text = [](int i) { return std::to_string(i) + std::string(340000, 'w'); };
    TranscriptStore store(nullptr, clockAt(1700000000));  // whole seconds, as the file keeps them
    std::vector<TranscriptStore::Entry> recorded;
    for (int i = 48; i >= 0; --i) recorded.push_back({platform::sys::Uuid::random(), text(i), clockAt(1700000000)(), std::nullopt, 5400});
    store.setEntries(recorded);
    store.save();

    store.record(text(49), 5400);
    const auto& kept = store.entries();
    ASSERT_EQ(kept.size(), 49u);
    EXPECT_EQ(kept.front().text, text(49));
    EXPECT_EQ(kept.back().text, text(1));
    EXPECT_LE(std::filesystem::file_size(home.file("transcripts.json")), TranscriptStore::maxFileBytes);
    EXPECT_EQ(TranscriptStore().entries(), kept);
}

TEST(TranscriptStore, ReadsOffsetsAndNullNames) {
    DataHome home;
    home.write("transcripts.json",
               R"([{"id": "6f9619ff-8b86-d011-b42d-00c04fc964ff", "text": "x", "timestamp": "2024-01-01T01:30:00+01:30", "appName": null,
                    "duration": 2, "extra": true}])");
    TranscriptStore store;
    ASSERT_EQ(store.entries().size(), 1u);
    EXPECT_EQ(store.entries()[0].timestamp, clockAt(1704067200)());
    EXPECT_EQ(store.entries()[0].appName, std::nullopt);
}

TEST(TranscriptStore, ReadsTimesUpToTheEndsOfWhatItsTimePointsHold) {
    DataHome home;
    home.write("transcripts.json",
               R"([{"id": "6F9619FF-8B86-D011-B42D-00C04FC964FF", "text": "x", "timestamp": "1677-09-21T00:12:44Z", "duration": 1},
                   {"id": "6F9619FF-8B86-D011-B42D-00C04FC964FF", "text": "x", "timestamp": "2262-04-11T23:47:16Z", "duration": 1}])");
    TranscriptStore store;
    ASSERT_EQ(store.entries().size(), 2u);
    EXPECT_EQ(store.entries()[0].timestamp.time_since_epoch(), std::chrono::seconds(-9223372036));
    EXPECT_EQ(store.entries()[1].timestamp.time_since_epoch(), std::chrono::seconds(9223372036));
}

TEST(TranscriptStore, AnUndecodableFileIsCopiedAsideAndTheHistoryStartsEmpty) {
    auto with = [](const std::string& fields) { return R"([{"id": "6F9619FF-8B86-D011-B42D-00C04FC964FF", )" + fields + "}]"; };
    std::string badFiles[] = {
        with(R"("text": "x", "timestamp": "2024-01-01T00:00:00.5Z", "duration": 1)"),
        with(R"("text": "x", "timestamp": "2024-01-01T00:00:00Z")"),
        with(R"("text": "x", "timestamp": "2024-01-01T00:00:00Z", "duration": 1, "appName": 3)"),
        with(R"("text": "x", "timestamp": "2024-02-30T00:00:00Z", "duration": 1)"),
        with(R"("text": "x", "timestamp": "1014-01-01T00:00:00Z", "duration": 1)"),
        with(R"("text": "x", "timestamp": "2262-04-11T23:47:17Z", "duration": 1)"),
        with(R"("text": "x", "timestamp": "1677-09-21T01:12:43+01:00", "duration": 1)"),
        with(R"("text": "x", "timestamp": "2024-01-01 00:00:00Z", "duration": 1)"),
        with(R"("text": "x", "timestamp": "2024-01-01T00:00:00", "duration": 1)"),
        with(R"("text": 1, "timestamp": "2024-01-01T00:00:00Z", "duration": 1)"),
        with(R"("text": "x", "timestamp": "2024-01-01T00:00:00Z", "duration": "1")"),
        R"([{"id": "nope", "text": "x", "timestamp": "2024-01-01T00:00:00Z", "duration": 1}])",
        "[{\"id\": \"6F9619FF",
    };
    for (const auto& bad : badFiles) {
        DataHome home;
        home.write("transcripts.json", bad);
        TranscriptStore store(nullptr, clockAt(1700000003));
        EXPECT_TRUE(store.entries().empty()) << bad;
        EXPECT_EQ(home.read("transcripts.json.corrupt-1700000003"), bad);
        // The original is replaced by the empty history at once, so the damage is not met again.
        EXPECT_TRUE(TranscriptStore(nullptr, clockAt(1700000004)).entries().empty());
        EXPECT_EQ(home.files(), (std::set<std::string>{"transcripts.json", "transcripts.json.corrupt-1700000003"}));
        store.record("only", 1);
        EXPECT_EQ(TranscriptStore().entries().size(), 1u);
    }
}

TEST(TranscriptStore, SignalsEveryChange) {
    DataHome home;
    TranscriptStore store;
    int changes = 0;
    QObject::connect(&store, &TranscriptStore::entriesChanged, [&] { ++changes; });
    store.record("a", 1);
    store.setEntries({});
    EXPECT_EQ(changes, 2);
    store.save();
    EXPECT_EQ(home.read("transcripts.json"), "[\n\n]");
}

TEST(TranscriptStore, RemovesEveryEntryWithAnIdAndClearsSavingEachTime) {
    DataHome home;
    home.write("transcripts.json", storedHistory);
    TranscriptStore store;
    auto first = store.entries()[0], second = store.entries()[1];
    store.setEntries({first, second, first});
    int changes = 0;
    QObject::connect(&store, &TranscriptStore::entriesChanged, [&] { ++changes; });

    store.remove(first.id);
    EXPECT_EQ(store.entries(), std::vector<TranscriptStore::Entry>{second});
    EXPECT_EQ(TranscriptStore().entries(), store.entries());

    home.write("transcripts.json", "[]");
    store.remove(platform::sys::Uuid::random());  // nothing removed, still written
    EXPECT_EQ(TranscriptStore().entries(), store.entries());

    store.clear();
    EXPECT_TRUE(store.entries().empty());
    EXPECT_TRUE(TranscriptStore().entries().empty());
    EXPECT_EQ(changes, 3);
}
