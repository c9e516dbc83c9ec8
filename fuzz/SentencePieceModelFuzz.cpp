// Links: korvane test_support_pockettts
// A language pack's tokenizer.model: the SentencePiece vocabulary, then encoding with it, checked
// against the candidate-by-candidate definition.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "korvane/tts/pockettts/tokenizer/SentencePieceTokenizer.h"
#include "support/pockettts/SentencePieceModels.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    try {
        const korvane::SentencePieceTokenizer tokenizer(bytes);
        // A text made of the vocabulary's own pieces, so that they compete; markers become spaces.
        std::string own;
        for (const auto& piece : tokenizer.pieces()) {
            if (own.size() > 200) break;
            own += piece.piece;
        }
        for (std::size_t at; (at = own.find("\u2581")) != std::string::npos;) own.replace(at, 3, 1, ' ');
        for (const std::string& text : {own, std::string("Hello  w\u00f6rld, e\u0301t\u00e9 \u1100\u1161 \u212b\U0001F600.")}) {
            const auto ids = tokenizer.encode(text);
            if (ids != testsupport::pockettts::referenceEncode(tokenizer, text)) __builtin_trap();
        }
    } catch (const korvane::SentencePieceProto::ParseError&) {
        // Refusals are typed errors; anything else escapes and is a finding.
    }
    return 0;
}
