// The vocabulary file's contents: decimal ids to token pieces.
#include <nlohmann/json.hpp>

#include "korvane/asr/cohere/CohereAsrError.h"
#include "korvane/asr/cohere/CoherePipeline.h"
#include "korvane/shared/DecodingError.h"
#include "korvane/shared/StringUtils.h"

namespace korvane {

CoherePipeline::Vocabulary CoherePipeline::parseVocabulary(std::string_view json) {
    const auto document = nlohmann::json::parse(json, nullptr, false);
    if (document.is_discarded()) throw DecodingError::dataCorrupted();
    if (!document.is_object()) throw CohereAsrError::modelNotFound("Invalid vocab.json format");
    for (const auto& [key, piece] : document.items()) {
        if (!piece.is_string()) throw CohereAsrError::modelNotFound("Invalid vocab.json format");
    }
    Vocabulary vocabulary;
    for (const auto& [key, piece] : document.items()) {
        if (const auto id = StringUtils::parseDecimalInteger(key)) vocabulary.insert_or_assign(*id, piece.get<std::string>());
    }
    return vocabulary;
}

}  // namespace korvane
