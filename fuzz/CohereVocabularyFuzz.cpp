// Links: korvane
// The Cohere recognizer's "vocab.json": read, then every entry turned into text, alone and all
// together (byte pieces join across entries).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string_view>
#include <vector>

#include "korvane/asr/cohere/CohereAsrError.h"
#include "korvane/asr/cohere/CoherePipeline.h"
#include "korvane/shared/DecodingError.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using korvane::CoherePipeline;
    CoherePipeline::Vocabulary vocabulary;
    try {
        vocabulary = CoherePipeline::parseVocabulary(std::string_view(reinterpret_cast<const char*>(data), size));
    } catch (const korvane::CohereAsrError&) {
        return 0;
    } catch (const korvane::DecodingError&) {
        return 0;
    }
    std::vector<int> ids;
    for (const auto& [id, piece] : vocabulary) {
        CoherePipeline::parseByteFallback(piece);
        if (id >= std::numeric_limits<int>::min() && id <= std::numeric_limits<int>::max()) ids.push_back(static_cast<int>(id));
    }
    std::sort(ids.begin(), ids.end());
    for (int id : ids) CoherePipeline::convertTokensToText(std::vector<int>{id}, vocabulary);
    CoherePipeline::convertTokensToText(ids, vocabulary);
    return 0;
}
