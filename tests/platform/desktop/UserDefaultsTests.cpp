#include <gtest/gtest.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QThread>
#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>
#include <thread>

#include "platform/desktop/InMemoryUserDefaults.h"
#include "platform/desktop/JsonFileUserDefaults.h"
#include "support/CapturingLog.h"
#include "support/ScopedEnvironment.h"
#include "support/TemporaryDirectory.h"

using platform::desktop::InMemoryUserDefaults;
using platform::desktop::JsonFileUserDefaults;
using platform::desktop::UserDefaults;
using Value = platform::desktop::UserDefaultsValue;

namespace {

constexpr std::int64_t kNow = 1700000000;

JsonFileUserDefaults::UnixClock fixedClock() {
    return [] { return kNow; };
}

// Every type, with the values most likely to lose their type or bits on the way.
std::map<std::string, Value> everyType() {
    return {
        {"data.bytes", Value::data(Value::Bytes{0x00, 0xFF, 0x7B, 0x22, 0x0A})},
        {"data.empty", Value::data(Value::Bytes{})},
        {"string.text", Value::string("Right ⌘ \"quoted\" / back\\slash")},
        {"string.empty", Value::string("")},
        {"string.numeric", Value::string("1")},
        {"bool.true", Value::boolean(true)},
        {"bool.false", Value::boolean(false)},
        {"int.one", Value::integer(1)},
        {"int.min", Value::integer(std::numeric_limits<std::int64_t>::min())},
        {"int.max", Value::integer(std::numeric_limits<std::int64_t>::max())},
        {"real.one", Value::real(1.0)},
        {"real.tenth", Value::real(0.1)},
        {"real.negativeZero", Value::real(-0.0)},
        {"real.nan", Value::real(std::numeric_limits<double>::quiet_NaN())},
        {"real.inf", Value::real(std::numeric_limits<double>::infinity())},
        {"real.minusInf", Value::real(-std::numeric_limits<double>::infinity())},
        {"real.tiny", Value::real(std::numeric_limits<double>::denorm_min())},
    };
}

struct SignalRecorder {
    explicit SignalRecorder(UserDefaults& defaults) {
        QObject::connect(&defaults, &UserDefaults::valueChanged, [this](const QString& key) {
            keys.push_back(key.toStdString());
            threads.push_back(QThread::currentThread());
        });
    }
    std::vector<std::string> keys;
    std::vector<QThread*> threads;
};

}  // namespace

TEST(UserDefaults, EveryTypeSurvivesTheFileWithItsType) {
    testsupport::TemporaryDirectory dir;
    auto path = dir / "Velto/defaults.json";
    {
        JsonFileUserDefaults defaults(path, fixedClock());
        for (const auto& [key, value] : everyType()) defaults.setValue(key, value);
    }
    JsonFileUserDefaults reread(path, fixedClock());
    for (const auto& [key, value] : everyType()) {
        auto stored = reread.value(key);
        ASSERT_TRUE(stored) << key;
        EXPECT_EQ(stored->type(), value.type()) << key;
        EXPECT_EQ(*stored, value) << key;
    }
    EXPECT_TRUE(std::isnan(*reread.value("real.nan")->asReal()));
    EXPECT_TRUE(std::signbit(*reread.value("real.negativeZero")->asReal()));
    EXPECT_EQ(reread.snapshot().size(), everyType().size());
}

TEST(UserDefaults, TypedReadsAnswerOnlyForTheirOwnType) {
    InMemoryUserDefaults defaults(everyType());
    EXPECT_EQ(defaults.data("data.bytes"), (Value::Bytes{0x00, 0xFF, 0x7B, 0x22, 0x0A}));
    EXPECT_EQ(defaults.data("data.empty"), Value::Bytes{});  // empty data is still data
    EXPECT_EQ(defaults.string("string.empty"), "");
    EXPECT_EQ(defaults.boolean("bool.false"), false);
    for (const char* key : {"string.text", "bool.true", "int.one", "real.one", "missing"}) EXPECT_FALSE(defaults.data(key)) << key;
    for (const char* key : {"data.bytes", "bool.true", "int.one", "real.one", "missing"}) EXPECT_FALSE(defaults.string(key)) << key;
    for (const char* key : {"int.one", "real.one", "string.numeric", "data.empty", "missing"}) EXPECT_FALSE(defaults.boolean(key)) << key;
    EXPECT_EQ(defaults.value("int.one")->asInteger(), 1);
    EXPECT_FALSE(defaults.value("int.one")->asReal());
    EXPECT_EQ(defaults.value("real.one")->asReal(), 1.0);
    EXPECT_FALSE(defaults.value("real.one")->asInteger());
}

TEST(UserDefaults, EveryChangeIsWrittenThrough) {
    testsupport::TemporaryDirectory dir;
    auto path = dir / "defaults.json";
    JsonFileUserDefaults defaults(path, fixedClock());
    EXPECT_FALSE(std::filesystem::exists(path));  // nothing to save yet

    auto onDisk = [&] { return JsonFileUserDefaults(path, fixedClock()).snapshot(); };
    defaults.setString("dictation.engine", "apple");
    defaults.setBool("onboarding.completed", true);
    EXPECT_EQ(onDisk().size(), 2u);
    defaults.setString("dictation.engine", "parakeet-tdt-v3");
    EXPECT_EQ(onDisk().at("dictation.engine"), Value::string("parakeet-tdt-v3"));
    defaults.removeValue("dictation.engine");
    EXPECT_EQ(onDisk().count("dictation.engine"), 0u);
    defaults.removeAll();
    EXPECT_TRUE(onDisk().empty());
    EXPECT_TRUE(nlohmann::json::parse(testsupport::readText(path)).empty());
}

TEST(UserDefaults, DefaultFileLivesInTheConfigFolder) {
    testsupport::TemporaryDirectory dir;
    testsupport::ScopedEnvironment env;
    env.set("XDG_CONFIG_HOME", dir.path().string());
    EXPECT_EQ(JsonFileUserDefaults::defaultPath(), dir / "Velto/defaults.json");
    JsonFileUserDefaults defaults;
    defaults.setBool("indicator.partialTranscripts", false);
    EXPECT_TRUE(std::filesystem::exists(dir / "Velto/defaults.json"));
}

TEST(UserDefaults, FileWithNothingReadableIsCopiedAsideEmptiedAndLogged) {
    const char* damaged[] = {
        "",
        "not json",
        "{\"a\": {\"bool\": tr",   // cut off
        "[1, 2]",                  // not an object
        "{\"a\": true}",           // no type tag
        "{\"a\": {\"bool\": 1}}",  // tag and value disagree
        "{\"a\": {\"data\": \"not base64!\"}}",
        "{\"a\": {\"string\": \"x\", \"bool\": true}}",  // two tags
        "{\"a\": {\"colour\": \"red\"}}",                // unknown tag
        "{\"a\": {\"integer\": 1.5}}",
        "{\"a\": {\"integer\": 9223372036854775808}}",  // beyond 64-bit signed
        "{\"a\": {\"real\": \"one\"}}",
    };
    for (const char* contents : damaged) {
        testsupport::TemporaryDirectory dir;
        auto path = dir.write("defaults.json", contents);
        testsupport::CapturingLog log;
        JsonFileUserDefaults defaults(path, fixedClock());
        EXPECT_TRUE(defaults.snapshot().empty()) << contents;
        EXPECT_TRUE(defaults.isPersistent()) << contents;
        EXPECT_EQ(testsupport::readText(dir / "defaults.json.corrupt-1700000000"), contents);
        EXPECT_EQ(testsupport::readText(path), "{}\n") << contents;
        EXPECT_TRUE(log.contains("defaults.json.corrupt-1700000000")) << contents;

        defaults.setBool("fresh", true);
        EXPECT_EQ(JsonFileUserDefaults(path, fixedClock()).snapshot().size(), 1u) << contents;
        EXPECT_EQ(testsupport::readText(dir / "defaults.json.corrupt-1700000000"), contents);
    }
}

TEST(UserDefaults, AnEntryTheParserRefusesCostsOnlyItself) {
    // A number past the double range spoils the document for the parser, so its members are read
    // one by one; a key written twice keeps its last value, as when the document parses.
    const std::string contents = R"({"a": {"integer": 1}, "far": {"real": 1e999}, "a": {"integer": 2}})";
    testsupport::TemporaryDirectory dir;
    auto path = dir.write("defaults.json", contents);
    testsupport::CapturingLog log;
    JsonFileUserDefaults defaults(path, fixedClock());
    EXPECT_EQ(defaults.snapshot(), (InMemoryUserDefaults::Values{{"a", Value::integer(2)}}));
    EXPECT_EQ(testsupport::readText(dir / "defaults.json.corrupt-1700000000"), contents);
    EXPECT_TRUE(log.contains("holds 1 entry that cannot be decoded (the first \"far\"); kept the other 2"));
    EXPECT_EQ(JsonFileUserDefaults(path, fixedClock()).snapshot(), defaults.snapshot());
}

TEST(UserDefaults, FileThatCannotBeReadOrCopiedAsideIsLeftAlone) {
    testsupport::TemporaryDirectory dir;
    testsupport::CapturingLog log;

    // A damaged file whose name is so long that its copy's name cannot be made, while the
    // temporary name a save writes first can.
    auto damaged = dir.write(std::string(240, 'd') + ".json", "garbage");
    JsonFileUserDefaults stuck(damaged, fixedClock());
    stuck.setBool("a", true);
    EXPECT_FALSE(stuck.isPersistent());
    EXPECT_EQ(stuck.boolean("a"), true);  // still works in memory
    EXPECT_EQ(testsupport::readText(damaged), "garbage");

    // A path that cannot be read (a folder) is never written over.
    std::filesystem::create_directories(dir / "folder.json");
    JsonFileUserDefaults unreadable(dir / "folder.json", fixedClock());
    unreadable.setBool("a", true);
    EXPECT_FALSE(unreadable.isPersistent());
    EXPECT_TRUE(std::filesystem::is_directory(dir / "folder.json"));
    EXPECT_TRUE(log.contains("cannot be decoded, and no copy of it can be kept (File name too long)"));
    EXPECT_TRUE(log.contains("(it is a folder, not a regular file); it is left as it is, and nothing is written to it until the next start"));
}

TEST(UserDefaults, FailedSaveKeepsTheValueAndLogs) {
    if (::geteuid() == 0) GTEST_SKIP() << "root writes into read-only folders";
    testsupport::TemporaryDirectory dir;
    std::filesystem::create_directories(dir / "ro");
    JsonFileUserDefaults defaults(dir / "ro/defaults.json", fixedClock());
    std::filesystem::permissions(dir / "ro", std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    testsupport::CapturingLog log;
    defaults.setString("k", "v");
    EXPECT_EQ(defaults.string("k"), "v");
    EXPECT_TRUE(log.contains("Cannot save settings"));
    std::filesystem::permissions(dir / "ro", std::filesystem::perms::owner_all);
}

TEST(UserDefaults, AValueThatWouldMakeTheFileTooLargeToReadIsRefused) {
    testsupport::TemporaryDirectory dir;
    auto path = dir / "defaults.json";
    JsonFileUserDefaults defaults(path, fixedClock());
    SignalRecorder recorder(defaults);
    defaults.setString("text", "short");
    const std::string before = testsupport::readText(path);
    testsupport::CapturingLog log;

    // The text alone is as large as the file may be: as a new setting and in place of one.
    const std::string large(JsonFileUserDefaults::maxFileBytes, 'x');
    defaults.setString("new", large);
    defaults.setString("text", large);
    EXPECT_EQ(defaults.snapshot(), (InMemoryUserDefaults::Values{{"text", Value::string("short")}}));
    EXPECT_EQ(recorder.keys, std::vector<std::string>{"text"});
    EXPECT_EQ(testsupport::readText(path), before);
    EXPECT_TRUE(log.contains("Not saving settings: " + path.string() + " would take "));
    EXPECT_TRUE(log.contains("bytes, above the limit of 1048576 at which it is read; the file is left as it was"));
}

TEST(UserDefaults, ARemovalIsRefusedWhenTheSettingsStillDoNotFitTheirFile) {
    // Written without the spaces the store writes: read whole, but too large once laid out.
    testsupport::TemporaryDirectory dir;
    std::string compact = "{";
    for (int i = 0; i < 40000; ++i) compact += (i ? ",\"k" : "\"k") + std::to_string(100000 + i) + "\":{\"bool\":true}";
    compact += "}";
    ASSERT_LE(compact.size(), JsonFileUserDefaults::maxFileBytes);
    auto path = dir.write("defaults.json", compact);
    JsonFileUserDefaults defaults(path, fixedClock());
    ASSERT_EQ(defaults.snapshot().size(), 40000u);
    SignalRecorder recorder(defaults);
    testsupport::CapturingLog log;

    // Kept in memory alone, it would come back at the next start.
    defaults.setBool("new", true);
    defaults.removeValue("k100000");
    EXPECT_FALSE(defaults.value("new"));
    EXPECT_TRUE(defaults.value("k100000"));
    EXPECT_EQ(recorder.keys, std::vector<std::string>{});
    EXPECT_EQ(testsupport::readText(path), compact);
    EXPECT_TRUE(log.contains("the file is left as it was"));
    // Once the rest fits, it is written.
    defaults.removeAll();
    EXPECT_TRUE(JsonFileUserDefaults(path, fixedClock()).snapshot().empty());
}

TEST(UserDefaults, SignalsOnceForEachRealChange) {
    InMemoryUserDefaults defaults;
    SignalRecorder recorder(defaults);
    defaults.setBool("a", true);
    defaults.setBool("a", true);                // same value: no change
    defaults.setValue("a", Value::integer(1));  // same meaning, other type: a change
    defaults.setValue("r", Value::real(0.0));
    defaults.setValue("r", Value::real(-0.0));
    defaults.removeValue("missing");
    defaults.removeValue("a");
    defaults.setString("b", "x");
    defaults.removeAll();
    defaults.removeAll();
    EXPECT_EQ(recorder.keys, (std::vector<std::string>{"a", "a", "r", "r", "a", "b", "b", "r"}));
}

TEST(UserDefaults, ChangesFromOtherThreadsSignalOnTheOwningThread) {
    testsupport::TemporaryDirectory dir;
    JsonFileUserDefaults defaults(dir / "defaults.json", fixedClock());
    SignalRecorder recorder(defaults);

    constexpr int kThreads = 4, kKeysEach = 10;
    std::vector<std::thread> writers;
    for (int t = 0; t < kThreads; ++t)
        writers.emplace_back([&, t] {
            for (int i = 0; i < kKeysEach; ++i) defaults.setValue("k" + std::to_string(t) + "." + std::to_string(i), Value::integer(i));
        });
    for (auto& writer : writers) writer.join();
    EXPECT_TRUE(recorder.keys.empty());  // queued, not delivered on the writers' threads

    QCoreApplication::processEvents();
    EXPECT_EQ(recorder.keys.size(), std::size_t(kThreads * kKeysEach));
    for (auto* thread : recorder.threads) EXPECT_EQ(thread, QThread::currentThread());
    EXPECT_EQ(JsonFileUserDefaults(dir / "defaults.json", fixedClock()).snapshot().size(), std::size_t(kThreads * kKeysEach));
}
