#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "korvane/tts/ssml/SayAsInterpreter.h"

namespace {

struct Case {
    std::string content;
    std::string expected;
};

void expectAll(std::string_view interpretAs, std::optional<std::string_view> format, std::initializer_list<Case> cases) {
    for (const Case& c : cases)
        EXPECT_EQ(korvane::SayAsInterpreter::interpret(c.content, interpretAs, format), c.expected)
            << interpretAs << " " << format.value_or("-") << " [" << c.content << "]";
}

}  // namespace

TEST(SayAsInterpreter, KeysAreTrimmedAndCaseFreeAndUnknownKeysReturnTheContent) {
    EXPECT_EQ(korvane::SayAsInterpreter::interpret(" 42 ", "Cardinal ", std::nullopt), "forty-two");
    EXPECT_EQ(korvane::SayAsInterpreter::interpret("7", "\tNUMBER", std::nullopt), "seven");
    EXPECT_EQ(korvane::SayAsInterpreter::interpret("  a b ", "verbatim", std::nullopt), "  a b ");
    EXPECT_EQ(korvane::SayAsInterpreter::interpret(" 42 ", "", std::nullopt), " 42 ");
}

TEST(SayAsInterpreter, Characters) {
    for (std::string_view key : {"characters", "spell-out"})
        expectAll(key, std::nullopt, {{" AbC1 ", "A b C 1"}, {"e\u0301x", "e\u0301 x"}, {"a b", "a   b"}, {"  ", ""}});
}

TEST(SayAsInterpreter, Cardinal) {
    expectAll("cardinal", std::nullopt,
              {
                  {"1,234", "one thousand two hundred thirty-four"},
                  {"3.5", "thirty-five"},
                  {"-7", "minus seven"},
                  {"+5", "five"},
                  {"21", "twenty-one"},
                  {"0", "zero"},
                  // give-ups come back trimmed
                  {" 12-3 ", "12-3"},
                  {"abc", "abc"},
                  {"--5", "--5"},
                  {"\u00bd", "\u00bd"},                              // a number, but not a decimal one
                  {"\u0661\u0662", "\u0661\u0662"},                  // digits of another script
                  {"99999999999999999999", "99999999999999999999"},  // beyond 64 bits
              });
}

TEST(SayAsInterpreter, OrdinalSuffixRule) {
    expectAll("ordinal", std::nullopt,
              {
                  {"1", "first"},
                  {"12", "twelfth"},
                  {"19", "nineteenth"},
                  {"20", "twentieth"},
                  {"21st", "twenty-first"},
                  {"22", "twenty-second"},
                  {"23", "twenty-third"},
                  {"24", "twenty-fourth"},
                  {"25", "twenty-fifth"},
                  {"26", "twenty-sixth"},
                  {"27", "twenty-seventh"},
                  {"28", "twenty-eighth"},
                  {"29", "twenty-ninth"},
                  {"40", "fortieth"},
                  {"-3", "third"},
                  {"0", "zeroth"},
                  {"100", "one hundredth"},
                  {"101", "one hundred first"},
                  {"111", "one hundred eleventh"},
                  {"112", "one hundred twelfth"},
                  {"213", "two hundred thirteenth"},
                  {"1000", "one thousandth"},
                  {"1000000", "one millionth"},
                  {"1000000000000000011", "1,000,000,000,000,000,011th"},  // the rules write digits from 10^18
                  {"n/a", "n/a"},
                  {"99999999999999999999", "99999999999999999999"},
              });
}

TEST(SayAsInterpreter, DigitsAndTelephone) {
    expectAll("digits", std::nullopt, {{"4a2", "four two"}, {"123-45", "one two three four five"}, {"abc", ""}, {"\u0661", ""}});
    expectAll("telephone", std::nullopt, {{"(555) 010", "five five five zero one zero"}, {"+1 800", "one eight zero zero"}, {"n/a", ""}});
}

TEST(SayAsInterpreter, DateFormats) {
    expectAll("date", std::nullopt,
              {
                  {"03/15/2024", "March fifteenth twenty twenty-four"},
                  {"1/2/2003/7", "January second two thousand three"},
                  {"13/01/2024", "13/01/2024"},  // month 13
                  {"2000", "2000"},              // one component where three are needed
                  {"tomorrow", "tomorrow"},
                  // a run too long for 64 bits is skipped
                  {"99999999999999999999 3 4 2020", "March fourth twenty twenty"},
              });
    expectAll("date", "mdy", {{"12-31-1999", "December thirty-first nineteen ninety-nine"}});
    expectAll("date", "DMY", {{"15/03/1984", "fifteenth March nineteen eighty-four"}});
    expectAll("date", "ymd", {{"2024-03-15", "twenty twenty-four March fifteenth"}, {"03/15/2024", "03/15/2024"}});
    expectAll("date", "md", {{"3/1", "March first"}, {"3", "3"}});
    expectAll("date", "dm", {{"15/03", "fifteenth March"}});
    expectAll("date", "y", {{"1900", "nineteen hundred"}, {"2000", "two thousand"}});
    expectAll("date", "m", {{"12", "December"}, {"0", "0"}});
    expectAll("date", "d", {{"22", "twenty-second"}});
    expectAll("date", "other", {{"1/2/2003", "January second two thousand three"}});
    expectAll("date", " y", {{"1/2/2003", "January second two thousand three"}});  // the format is not trimmed
}

TEST(SayAsInterpreter, YearWords) {
    expectAll("date", "y",
              {
                  {"1984", "nineteen eighty-four"},
                  {"2024", "twenty twenty-four"},
                  {"2010", "twenty ten"},
                  {"2005", "two thousand five"},
                  {"1905", "nineteen oh five"},
                  {"2100", "twenty-one hundred"},
                  {"1000", "ten hundred"},
                  {"999", "nine hundred ninety-nine"},
                  {"12345", "twelve thousand three hundred forty-five"},
              });
}

TEST(SayAsInterpreter, TimeAsClockAndAsDuration) {
    expectAll("time", std::nullopt,
              {
                  {"2'30\"", "two minutes thirty seconds"},
                  {"1'", "one minute"},
                  {"1\"", "one second"},
                  {"45\" ", "forty-five seconds"},
                  {"0'0\"", "0'0\""},
                  {"3:00", "three o'clock"},
                  {"10:07", "ten oh seven"},
                  {"15:30", "fifteen thirty"},
                  {"12:00", "twelve o'clock"},
                  {"1: 2 :3", "one oh two"},
                  {"-9223372036854775808:-1", "-9223372036854775808 oh minus one"},
                  {"3:05 PM", "3:05 PM"},
                  {":5", ":5"},
                  {"99999999999999999999:00", "99999999999999999999:00"},
                  {"noon", "noon"},
              });
}

TEST(SayAsInterpreter, Fractions) {
    expectAll("fraction", std::nullopt,
              {
                  {"1/4", "one quarter"},
                  {"3/4", "three quarters"},
                  {"1/2", "one half"},
                  {"5/2", "five halves"},
                  {"3/8", "three eighths"},
                  {"1/3", "one third"},
                  {"2/100", "two hundredths"},
                  {"1/1000", "one thousandth"},
                  {"3/200", "three two hundredths"},
                  {"1/101", "one one hundred first"},
                  {"2 3/4", "two and three quarters"},
                  {"1+1/2", "one and one half"},
                  {"1 / 2", "one half"},
                  {"-2/3", "minus two thirds"},
                  {"1/0", "1/0"},
                  {"1/-3", "1/-3"},
                  {"1/2/3", "1/2/3"},
                  {"a/b", "a/b"},
                  {"half", "half"},
              });
}
