// Links: korvane
// "vocab.txt" of the polyphone model, read from a file, then a sentence of the file's own
// characters encoded with it: every id is a line number, and the encoding keeps its fixed length
// and points each kept character at its own token.
#include <cstddef>
#include <cstdint>
#include <optional>

#include "FuzzSupport.h"
#include "korvane/tts/kokoro/g2p/mandarin/MandarinBertTokenizer.h"
#include "platform/sys/Error.h"
#include "platform/text/Unicode.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using korvane::MandarinBertTokenizer;
    const auto input = fuzzsupport::text(data, size);
    const auto file = fuzzsupport::scratch() / "vocab.txt";
    fuzzsupport::writeFile(file, input);
    std::optional<MandarinBertTokenizer> tokenizer;
    try {
        tokenizer.emplace(MandarinBertTokenizer::load(file));
    } catch (const MandarinBertTokenizer::LoadError& error) {
        fuzzsupport::expected(error);
        return 0;
    } catch (const platform::SystemError& error) {
        fuzzsupport::expected(error);
        return 0;
    }
    for (const auto& [token, id] : tokenizer->vocab()) FUZZ_CHECK(id >= 0 && static_cast<std::size_t>(id) <= size);

    const auto chars = platform::text::graphemeClusters(input);
    for (std::int64_t maxLength : {std::int64_t{2}, std::int64_t{7}, MandarinBertTokenizer::defaultMaxLength}) {
        const auto encoded = tokenizer->encode(chars, maxLength);
        const auto length = static_cast<std::size_t>(maxLength);
        FUZZ_CHECK(encoded.inputIds.size() == length && encoded.attentionMask.size() == length && encoded.tokenTypeIds.size() == length);
        FUZZ_CHECK(encoded.tokenPositionForChar.size() == std::min(chars.size(), length - 2));
        FUZZ_CHECK(encoded.inputIds.front() == tokenizer->clsId());
        FUZZ_CHECK(encoded.inputIds[encoded.tokenPositionForChar.size() + 1] == tokenizer->sepId());
        for (std::size_t i = 0; i < encoded.tokenPositionForChar.size(); ++i) {
            FUZZ_CHECK(encoded.tokenPositionForChar[i] == static_cast<std::int64_t>(i + 1));
            const auto found = tokenizer->vocab().find(chars[i]);
            FUZZ_CHECK(encoded.inputIds[i + 1] == (found == tokenizer->vocab().end() ? tokenizer->unkId() : found->second));
        }
    }
    return 0;
}
