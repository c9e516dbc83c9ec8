#include "korvane/asr/parakeet/streaming/Tokenizer.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>

#include "korvane/shared/DecodingError.h"
#include "korvane/shared/StringUtils.h"
#include "platform/sys/FileIO.h"

namespace korvane {

TokenizerError TokenizerError::invalidVocabulary(const std::filesystem::path& file) {
    return TokenizerError(Kind::invalidVocabulary,
                          "Invalid vocabulary file " + file.string() + ": expected a JSON object whose values are all strings");
}

Tokenizer::Tokenizer(const std::filesystem::path& vocabPath) {
    const std::string text = platform::sys::readFile(vocabPath);
    const nlohmann::json document = nlohmann::json::parse(text, nullptr, false);
    if (document.is_discarded()) throw DecodingError::dataCorrupted();
    if (!document.is_object()) throw TokenizerError::invalidVocabulary(vocabPath);
    for (const auto& [name, piece] : document.items()) {
        if (!piece.is_string()) throw TokenizerError::invalidVocabulary(vocabPath);
        vocab_.emplace(name, piece.get<std::string>());
    }
    for (const auto& [name, piece] : vocab_) {
        auto id = StringUtils::parseDecimalInteger(name);
        if (!id || *id < std::numeric_limits<int>::min() || *id > std::numeric_limits<int>::max()) continue;
        idToToken_.emplace(static_cast<int>(*id), piece);
    }
}

std::string Tokenizer::decode(std::span<const int> ids) const {
    return TokenPostProcessing::convertTokensToText(ids, idToToken_);
}

}  // namespace korvane
