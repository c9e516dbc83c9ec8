// Links: korvane
// A model's "tokenizer.json" read as a byte-pair tokenizer, and texts encoded with it: the input
// as a description (encoding a few fixed texts with it) and the input as a text to encode with a
// fixed description.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "korvane/asr/parakeet/slidingwindow/customvocabulary/BpeTokenizer.h"
#include "platform/sys/Error.h"

namespace {

const korvane::BpeTokenizer& fixedTokenizer() {
    static const korvane::BpeTokenizer tokenizer = korvane::BpeTokenizer::parse(R"({
      "added_tokens": [{"id": 12, "content": "<unk>"}, {"id": 13, "content": "\r\n"}],
      "model": {"type": "BPE",
        "vocab": {"\u2581": 0, "a": 1, "b": 2, "e\u0301": 3, "\u2581a": 4, "ab": 5, "\u2581ab": 6, "aa": 7, "\u00e9b": 8},
        "merges": ["\u2581 a", "a b", "\u2581a b", "a a", "\u2581 ab", "\u00e9 b", "e\u0301 b", "\u2581 \u2581"]}})");
    return tokenizer;
}

void encodeChecked(const korvane::BpeTokenizer& tokenizer, std::string_view text) {
    const auto ids = tokenizer.encode(text);
    if (ids.empty()) __builtin_trap();  // the word-start mark alone gives one id
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    // Encoding is meant for phrases; a long input only slows the search down.
    encodeChecked(fixedTokenizer(), input.substr(0, 512));
    try {
        const auto tokenizer = korvane::BpeTokenizer::parse(input);
        for (std::string_view text : {"", "a", "New York", "AAAA aab", "\u00c9b e\u0301b \uff21\uff22", "x\r\ny\t\u2581"}) {
            encodeChecked(tokenizer, text);
        }
        encodeChecked(tokenizer, input.substr(0, 64));
    } catch (const platform::Error&) {
        // Refusals are typed errors; anything else escapes and is a finding.
    }
    return 0;
}
