// Links: korvane
// The Qwen3 recognizer's "vocab.json": read, then its ids decoded from byte-level pieces, alone,
// all together and after a text marker. Decoded text is always valid UTF-8.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

#include "korvane/asr/qwen3/Qwen3AsrError.h"
#include "korvane/asr/qwen3/Qwen3AsrManager.h"
#include "korvane/shared/DecodingError.h"
#include "platform/text/Unicode.h"
#include "support/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using korvane::Qwen3AsrManager;
    korvane::Qwen3AsrModels::Vocabulary vocabulary;
    try {
        vocabulary = korvane::Qwen3AsrModels::parseVocabulary(fuzzsupport::text(data, size));
    } catch (const korvane::Qwen3AsrError& error) {
        fuzzsupport::expected(error);
        return 0;
    } catch (const korvane::DecodingError& error) {
        fuzzsupport::expected(error);
        return 0;
    }
    std::vector<std::int32_t> ids;
    for (const auto& [id, piece] : vocabulary) {
        if (id >= std::numeric_limits<std::int32_t>::min() && id <= std::numeric_limits<std::int32_t>::max())
            ids.push_back(static_cast<std::int32_t>(id));
    }
    std::sort(ids.begin(), ids.end());
    for (std::int32_t id : ids)
        FUZZ_CHECK(platform::text::isValidUtf8(Qwen3AsrManager::decodeTokens(std::vector<std::int32_t>{id}, vocabulary)));
    FUZZ_CHECK(platform::text::isValidUtf8(Qwen3AsrManager::decodeTokens(ids, vocabulary)));
    ids.insert(ids.begin() + static_cast<std::ptrdiff_t>(ids.size() / 2), korvane::Qwen3AsrConfig::asrTextTokenId);
    FUZZ_CHECK(platform::text::isValidUtf8(Qwen3AsrManager::decodeTokens(ids, vocabulary)));
    return 0;
}
