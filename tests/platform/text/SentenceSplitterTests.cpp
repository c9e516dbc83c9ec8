#include <gtest/gtest.h>

#include "TextTestSupport.h"
#include "platform/text/SentenceSplitter.h"

using platform::text::Sentence;
using platform::text::SentenceSplitter;
using platform::text::splitSentences;

namespace {
std::vector<std::string> texts(const std::vector<Sentence>& sentences) {
    std::vector<std::string> out;
    for (const auto& sentence : sentences) out.push_back(sentence.text);
    return out;
}
}  // namespace

TEST(SentenceSplitter, SplitsByTheLanguagesRules) {
    struct Case {
        const char* language;
        const char* text;
        std::vector<std::string> sentences;
    } cases[] = {
        {"en",
         "Mr. Smith went to Washington. He arrived at 3 p.m. yesterday! Did he?",
         {"Mr. Smith went to Washington. ", "He arrived at 3 p.m. yesterday! ", "Did he?"}},
        {"de", "Das ist z.B. gut. Und jetzt?\nJa.", {"Das ist z.B. gut. ", "Und jetzt?\n", "Ja."}},
        {"fr",
         "Bonjour\xC2\xA0! \xC3\x87"
         "a va\xC2\xA0?",
         {"Bonjour\xC2\xA0! ",
          "\xC3\x87"
          "a va\xC2\xA0?"}},
        {"zh-Hans",
         "\xE4\xBD\xA0\xE5\xA5\xBD\xE3\x80\x82\xE5\x86\x8D\xE8\xA7\x81\xEF\xBC\x81",
         {"\xE4\xBD\xA0\xE5\xA5\xBD\xE3\x80\x82", "\xE5\x86\x8D\xE8\xA7\x81\xEF\xBC\x81"}},
        {"hi",
         "\xE0\xA4\xA8\xE0\xA4\xAE\xE0\xA4\xB8\xE0\xA5\x8D\xE0\xA4\xA4\xE0\xA5\x87\xE0\xA5\xA4 \xE0\xA4\x86\xE0\xA4\xAA?",
         {"\xE0\xA4\xA8\xE0\xA4\xAE\xE0\xA4\xB8\xE0\xA5\x8D\xE0\xA4\xA4\xE0\xA5\x87\xE0\xA5\xA4 ", "\xE0\xA4\x86\xE0\xA4\xAA?"}},
        {"vi",
         "Xin ch\xC3\xA0o. T\xC3\xB4i kh\xE1\xBB\x8F"
         "e.",
         {"Xin ch\xC3\xA0o. ",
          "T\xC3\xB4i kh\xE1\xBB\x8F"
          "e."}},
        {"", "One. Two.", {"One. ", "Two."}},
        {"not a tag!", "One. Two.", {"One. ", "Two."}},
        {"en", "  Leading space. Next", {"  Leading space. ", "Next"}},
        {"en", "No break before lower case. x", {"No break before lower case. x"}},
        {"en", "", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(texts(SentenceSplitter(c.language).split(c.text)), c.sentences) << c.language << ": " << c.text;
}

TEST(SentenceSplitter, RangesAreByteOffsetsIntoTheText) {
    const std::string text = "Caf\xC3\xA9 cr\xC3\xA8me. Bad \xFF byte! \xF0\x9F\x98\x80 End";
    auto sentences = splitSentences(text, "en");
    ASSERT_EQ(sentences.size(), 3u);
    std::size_t expectedBegin = 0;
    for (const auto& sentence : sentences) {
        EXPECT_EQ(sentence.begin, expectedBegin);
        expectedBegin = sentence.end;
    }
    EXPECT_EQ(sentences.back().end, text.size());
    EXPECT_EQ(text.substr(sentences[0].begin, sentences[0].end - sentences[0].begin), sentences[0].text);
    EXPECT_EQ(sentences[1].text, "Bad \xEF\xBF\xBD byte! ");  // repaired text, original offsets
    EXPECT_EQ(sentences[2].begin, text.find("\xF0"));
    EXPECT_EQ(SentenceSplitter("en").split(text), sentences);

    // Visited one at a time: the same sentences, and a visit that returns false ends the walk.
    std::vector<Sentence> visited;
    platform::text::forEachSentence(text, "en", [&](Sentence&& sentence) {
        visited.push_back(std::move(sentence));
        return true;
    });
    EXPECT_EQ(visited, sentences);
    visited.clear();
    SentenceSplitter("en").forEach(text, [&](Sentence&& sentence) {
        visited.push_back(std::move(sentence));
        return visited.size() < 2;
    });
    EXPECT_EQ(visited, std::vector<Sentence>(sentences.begin(), sentences.begin() + 2));
}

TEST(SentenceSplitter, OneSplitterServesSeveralThreads) {
    const SentenceSplitter splitter("en");
    EXPECT_EQ(text_test::concurrentFailures(4, 100,
                                            [&](std::size_t t, int) {
                                                std::string text;
                                                for (std::size_t i = 0; i <= t; ++i) text += "Mr. Who waits. ";
                                                return splitter.split(text).size() == t + 1;
                                            }),
              0);
}
