#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

#include "korvane/tts/kokoro/g2p/mandarin/MandarinNumberNormalizer.h"
#include "support/HostileTexts.h"

namespace Numbers = korvane::MandarinNumberNormalizer;

namespace {

struct Case {
    std::string input;
    std::string expected;
};

void expectNormalized(const std::vector<Case>& cases) {
    for (const auto& [input, expected] : cases) EXPECT_EQ(Numbers::normalize(input), expected) << input;
}

}  // namespace

TEST(MandarinNumberNormalizer, Dates) {
    expectNormalized({
        {"2024年3月5日", "二零二四年三月五日"},
        {"2024年3月5号", "二零二四年三月五日"},
        {"2024年12月31日到了", "二零二四年十二月三十一日到了"},
        {"2024年3月", "二零二四年三月"},
        {"2024年", "二零二四年"},
        {"公元2024年", "公元二零二四年"},
        {"2024-03-05", "二零二四年三月五日"},
        {"2024/3/5", "二零二四年三月五日"},
        {"2024-03-05 到", "二零二四年三月五日 到"},
        {"2024/3/5.", "二零二四年三月五日."},
        // No word boundary before a Han character: the date rule stays out, and with slashes the
        // fraction rule takes the first two numbers.
        {"2024-03-05是", "二千零二十四-三-五是"},
        {"2024/3/5是", "三分之二千零二十四/五是"},
        // Five digits before 年 are not a year; the last four are.
        {"12024年", "一二零二四年"},
    });
}

TEST(MandarinNumberNormalizer, ClockTimes) {
    expectNormalized({
        {"12:30:05", "十二点三十分五秒"},
        {"8:05", "八点五分"},
        {"12:00", "十二点零分"},
        {"现在7:45了", "现在七点四十五分了"},
        {"123:45", "一二十三点四十五分"},
        {"1:2", "一:二"},
    });
}

TEST(MandarinNumberNormalizer, MoneyAndPercentages) {
    expectNormalized({
        {"¥12.50", "十二点五元"},
        {"￥12.5", "十二点五元"},
        {"$3.5", "三点五美元"},
        {"€20", "二十欧元"},
        {"£7.05", "七点零五英镑"},
        {"$5.", "五美元."},
        {"50%", "百分之五十"},
        {"12.5%", "百分之十二点五"},
        {"100.0%", "百分之一百"},
    });
}

TEST(MandarinNumberNormalizer, FractionsDecimalsIntegers) {
    expectNormalized({
        {"3/4", "四分之三"},
        {"3.14", "三点一四"},
        {"3.0", "三"},
        {"3.00", "三"},
        {"0.5", "零点五"},
        {"10", "十"},
        {"15", "十五"},
        {"110", "一百一十"},
        {"-5", "-五"},
        {"3-5", "三-五"},
        {"第1名", "第一名"},
        {"1.2.3", "一点二.三"},
        {"abc", "abc"},
        {"", ""},
    });
}

TEST(MandarinNumberNormalizer, RunsItCannotReadStayAsWritten) {
    const std::string twentyDigits = "12345678901234567890";
    expectNormalized({
        {twentyDigits, twentyDigits},
        {"９223372036854775808", "９223372036854775808"},
        {"9223372036854775807", "九二二三三七二零三六八五四七七五八零七"},
        // Full-width and other scripts' digits match \d but are no 64-bit integer.
        {"５０", "５０"},
        {"٣", "٣"},
        {"₩5", "₩五"},
    });
    // An over-long integer part inside a decimal is read digit by digit.
    EXPECT_EQ(Numbers::normalize(twentyDigits + ".5"), "一二三四五六七八九零一二三四五六七八九零点五");
}

TEST(MandarinNumberNormalizer, Cardinal) {
    const struct {
        std::int64_t value;
        std::string expected;
    } cases[] = {
        {0, "零"},
        {7, "七"},
        {10, "十"},
        {19, "十九"},
        {20, "二十"},
        {101, "一百零一"},
        {110, "一百一十"},
        {1001, "一千零一"},
        {1010, "一千零一十"},
        {1015, "一千零一十五"},
        {1100, "一千一百"},
        {10000, "一万"},
        {10015, "一万零一十五"},
        {100005, "十万零五"},
        {101000, "十万一千"},
        {20000000, "二千万"},
        {100000000, "一亿"},
        {100010000, "一亿零一万"},
        {1000000000000, "一兆"},
        {9999999999999999, "九千九百九十九兆九千九百九十九亿九千九百九十九万九千九百九十九"},
        {10000000000000000, "一" + std::string("零零零零零零零零零零零零零零零零")},
        {-5, "负五"},
        {-10015, "负一万零一十五"},
        {std::numeric_limits<std::int64_t>::max(), "九二二三三七二零三六八五四七七五八零七"},
        {std::numeric_limits<std::int64_t>::min(), "负九二二三三七二零三六八五四七七五八零八"},
    };
    for (const auto& [value, expected] : cases) EXPECT_EQ(Numbers::cardinal(value), expected) << value;
}

TEST(MandarinNumberNormalizer, DecimalAndDigitString) {
    const Case decimals[] = {
        {"12", "十二"}, {"12.50", "十二点五"}, {"0.0", "零"},   {"0.05", "零点零五"}, {".5", "点五"}, {"5.", "五"},
        {"", ""},       {"-3.2", "负三点二"},  {"1.000", "一"}, {"007.70", "七点七"},
    };
    for (const auto& [input, expected] : decimals) EXPECT_EQ(Numbers::decimal(input), expected) << input;

    const Case digitStrings[] = {
        {"2024", "二零二四"}, {"-1.5", "负一点五"}, {"a1b", "一"}, {"５٣", "五三"}, {"五", "五"}, {"½", ""}, {"", ""},
    };
    for (const auto& [input, expected] : digitStrings) EXPECT_EQ(Numbers::digitString(input), expected) << input;
}

// A long run of digits once made the percentage, fraction and decimal rules try every digit as
// a start, each time to the end of the run.
TEST(MandarinNumberNormalizer, LongHostileTextsTakeOnePass) {
    for (const auto& [shape, text] : testsupport::hostileTexts()) EXPECT_FALSE(Numbers::normalize(text).empty()) << shape;
    const std::string digits = testsupport::repeated("7", Numbers::longestReadRun - 1);
    std::string spoken;
    for (std::size_t i = 0; i < digits.size(); ++i) spoken += "七";
    expectNormalized({
        {digits + "%", "百分之" + spoken},
        {digits + "/x", digits + "/x"},
        {digits + ".x", digits + ".x"},
        {"1" + digits + "/2", "二分之1" + digits},
    });
}

// A run too long to be a number stays as written whatever follows it, and the text beside it is
// read as if it were not there; full-width digits count towards the run. A million digits are
// searched without ICU running out of room, which would leave every number of the text unread.
TEST(MandarinNumberNormalizer, RunsTooLongToReadStayAsWritten) {
    const std::string longRun = testsupport::repeated("7", Numbers::longestReadRun + 1);
    const std::string wideRun = testsupport::repeated("\uff17", 3 * (Numbers::longestReadRun + 1));
    const std::string million = testsupport::repeated("1", 1'000'000);
    expectNormalized({
        {longRun + "%", longRun + "%"},
        {"¥" + longRun, "¥" + longRun},
        {"12%" + longRun + ".5/4 2024年", "百分之十二" + longRun + ".四分之五 二零二四年"},
        {wideRun + " 3%", wideRun + " 百分之三"},
        {"3.5 " + million + " 3:15", "三点五 " + million + " 三点十五分"},
    });
}
