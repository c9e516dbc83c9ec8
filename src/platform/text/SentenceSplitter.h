#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace platform::text {

// One sentence of a text: its bytes [begin, end) in the UTF-8 text given, and those bytes as
// text (an invalid sequence in them repaired to U+FFFD).
struct Sentence {
    std::string text;
    std::size_t begin = 0;
    std::size_t end = 0;

    bool operator==(const Sentence&) const = default;
};

// Splits text into sentences by ICU's sentence rules for a language, given as a BCP 47 tag
// ("en", "es", "de", "fr", "it", "vi", "zh-Hans", "hi", ...). Where ICU knows a language's
// abbreviations ("Mr.", "Dr." in English), they do not end a sentence. An empty or unknown tag
// gives the rules shared by all languages.
//
// The sentences cover the whole text in order, without gaps: each keeps the spaces and line
// breaks that follow it, and a text that starts with white space puts it in the first sentence.
// Callers that want bare sentences trim them. Works on the UTF-8 bytes directly (no copy of a
// large text); a text of 2 GiB or more is refused with std::length_error. A splitter may be
// shared by several threads.
class SentenceSplitter {
public:
    explicit SentenceSplitter(std::string_view languageTag = {});
    ~SentenceSplitter();
    SentenceSplitter(const SentenceSplitter&);
    SentenceSplitter& operator=(const SentenceSplitter&);
    SentenceSplitter(SentenceSplitter&&) noexcept;
    SentenceSplitter& operator=(SentenceSplitter&&) noexcept;

    const std::string& languageTag() const;
    std::vector<Sentence> split(std::string_view utf8) const;
    // The same sentences handed to `visit` one at a time until it returns false, without keeping
    // them: for long texts.
    void forEach(std::string_view utf8, const std::function<bool(Sentence&&)>& visit) const;

private:
    struct Rules;
    std::shared_ptr<Rules> rules_;
};

// The same through one splitter per language kept for the process.
std::vector<Sentence> splitSentences(std::string_view utf8, std::string_view languageTag);
void forEachSentence(std::string_view utf8, std::string_view languageTag, const std::function<bool(Sentence&&)>& visit);

}  // namespace platform::text
