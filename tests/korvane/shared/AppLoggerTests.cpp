#include <gtest/gtest.h>

#include <regex>
#include <thread>

#include "korvane/shared/AppLogger.h"
#include "support/CapturingLog.h"

using korvane::AppLogger;
using platform::log::OsLogType;

TEST(AppLogger, LevelsMapToUnifiedLogTypesAndStderrTags) {
    testsupport::CapturingLog log;
    AppLogger logger("DownloadUtils");
    logger.debug("d");
    logger.info("i");
    logger.notice("n");
    logger.warning("w");
    logger.error("e");
    logger.fault("f");

    auto entries = log.entries();
    ASSERT_EQ(entries.size(), 6u);
    OsLogType expected[] = {OsLogType::debug, OsLogType::info, OsLogType::defaultType, OsLogType::error, OsLogType::error, OsLogType::fault};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(entries[i].type, expected[i]);
        EXPECT_EQ(entries[i].subsystem, "com.tessaly");
        EXPECT_EQ(entries[i].category, "DownloadUtils");
    }
    auto lines = log.stderrLines();
    ASSERT_EQ(lines.size(), 3u);
    std::regex shape(R"(\[\d\d:\d\d:\d\d\.\d\d\d\] \[(WARN|ERROR|FAULT)\] \[Korvane\.DownloadUtils\] [wef]\n)");
    for (auto& l : lines) EXPECT_TRUE(std::regex_match(l, shape)) << l;
    EXPECT_NE(lines[0].find("[WARN] [Korvane.DownloadUtils] w\n"), std::string::npos);
    EXPECT_NE(lines[1].find("[ERROR]"), std::string::npos);
    EXPECT_NE(lines[2].find("[FAULT]"), std::string::npos);
}

TEST(AppLogger, DisabledDebugProducesNothingAnywhere) {
    testsupport::CapturingLog log(/*debugEnabled=*/false);
    AppLogger("X").debug("hidden");
    EXPECT_TRUE(log.entries().empty());
    EXPECT_TRUE(log.stderrLines().empty());
}

TEST(AppLogger, SubsystemNeverAppearsInTheLineAndNewlinesAreKept) {
    testsupport::CapturingLog log;
    AppLogger("one.sub", "Cat").warning("a\nb");
    AppLogger("other.sub", "Cat").warning("a\nb");
    auto lines = log.stderrLines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].substr(14), lines[1].substr(14));
    EXPECT_EQ(lines[0].substr(14), " [WARN] [Korvane.Cat] a\nb\n");
}

TEST(AppLogger, DefaultSubsystemAffectsOnlyLaterLoggers) {
    testsupport::CapturingLog log;
    AppLogger before("C");
    AppLogger::setDefaultSubsystem("changed");
    AppLogger after("C");
    AppLogger::setDefaultSubsystem("com.tessaly");
    EXPECT_EQ(before.subsystem(), "com.tessaly");
    EXPECT_EQ(after.subsystem(), "changed");
}

TEST(AppLogger, RawLevelsAndTags) {
    EXPECT_FALSE(AppLogger::level(6));
    EXPECT_FALSE(AppLogger::level(-1));
    EXPECT_EQ(AppLogger::level(3), AppLogger::Level::warning);
    EXPECT_EQ(AppLogger::tag(AppLogger::Level::notice), "NOTICE");
    EXPECT_EQ(AppLogger::tag(AppLogger::Level::debug), "DEBUG");
}

TEST(AppLogger, ConsoleLineAndStdoutFallback) {
    testsupport::CapturingLog log;
    AppLogger::logToConsoleSynchronously(AppLogger::Level::info, "Direct", "m");
    ASSERT_EQ(log.stderrLines().size(), 1u);
    EXPECT_NE(log.stderrLines()[0].find("[INFO] [Korvane.Direct] m\n"), std::string::npos);
    EXPECT_TRUE(log.entries().empty());

    log.failStandardError("Bad file descriptor");
    testing::internal::CaptureStdout();
    AppLogger("C").error("lost");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Failed to write to stderr: Bad file descriptor\n");
}
