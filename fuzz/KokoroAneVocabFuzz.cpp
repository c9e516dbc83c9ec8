// Links: korvane
// The Kokoro phoneme vocabulary ("vocab.json"), then phoneme strings encoded with it: all of its
// own characters together, and the input itself as text.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "korvane/tts/kokoro/KokoroAneVocab.h"
#include "platform/sys/Error.h"

namespace {

void checkEncoding(const korvane::KokoroAneVocab& vocab, std::string_view phonemes) {
    try {
        const auto ids = vocab.encode(phonemes);
        if (ids.size() < 2 || ids.size() > 512 || ids.front() != 0 || ids.back() != 0) __builtin_trap();
    } catch (const platform::Error&) {
        // Too long: a typed refusal.
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > korvane::KokoroAneVocab::maximumFileSize) return -1;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    try {
        const auto vocab = korvane::KokoroAneVocab::parse(text, "vocab.json");
        std::string characters;
        for (const auto& [character, id] : vocab.map()) characters += character;
        checkEncoding(vocab, characters);
        checkEncoding(vocab, text);
    } catch (const platform::Error&) {
        // Refusals are typed errors; anything else escapes and is a finding.
    }
    return 0;
}
