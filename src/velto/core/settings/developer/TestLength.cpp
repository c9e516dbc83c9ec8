#include "velto/core/settings/developer/TestLength.h"

namespace velto {

namespace {

struct Entry {
    std::string_view raw, title, text;
};

constexpr Entry entries[] = {
    {"short", "Short", "Hi there"},
    {"medium", "Medium", "this is a typical sentence"},
    {"long", "Long", "this is what a longer dictation might look like in practice"},
    {"overflow", "Overflow",
     "this is a very long stream of words designed to test head truncation and width clamping behavior across all the overlay "
     "variants in our app"},
};

const Entry& entry(TestLength length) {
    return entries[static_cast<int>(length)];
}

}  // namespace

std::string_view rawValue(TestLength length) {
    return entry(length).raw;
}
std::string_view buttonTitle(TestLength length) {
    return entry(length).title;
}
std::string_view sampleText(TestLength length) {
    return entry(length).text;
}

std::vector<std::string> sampleWords(TestLength length) {
    std::vector<std::string> words;
    std::string_view text = sampleText(length);
    while (!text.empty()) {
        const std::size_t space = text.find(' ');
        const std::string_view word = text.substr(0, space);
        if (!word.empty()) words.emplace_back(word);
        if (space == std::string_view::npos) break;
        text.remove_prefix(space + 1);
    }
    return words;
}

}  // namespace velto
