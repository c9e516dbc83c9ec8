#include "korvane/asr/parakeet/streaming/Tokenizer.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>

#include "korvane/shared/DecodingError.h"
#include "platform/sys/FileIO.h"

namespace korvane {

namespace {

// A base-10 integer with at most one leading sign and nothing else, fitting 64 bits.
std::optional<std::int64_t> parseId(std::string_view name) {
    bool negative = false;
    if (!name.empty() && (name.front() == '+' || name.front() == '-')) {
        negative = name.front() == '-';
        name.remove_prefix(1);
    }
    if (name.empty() || !std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; })) return std::nullopt;
    std::uint64_t magnitude = 0;
    auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), magnitude);
    if (error != std::errc() || end != name.data() + name.size()) return std::nullopt;
    constexpr auto limit = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    if (!negative) return magnitude <= limit ? std::optional<std::int64_t>(static_cast<std::int64_t>(magnitude)) : std::nullopt;
    if (magnitude > limit + 1) return std::nullopt;
    return magnitude == limit + 1 ? std::numeric_limits<std::int64_t>::min() : -static_cast<std::int64_t>(magnitude);
}

}  // namespace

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
        auto id = parseId(name);
        if (!id || *id < std::numeric_limits<int>::min() || *id > std::numeric_limits<int>::max()) continue;
        idToToken_.emplace(static_cast<int>(*id), piece);
    }
}

std::string Tokenizer::decode(std::span<const int> ids) const {
    return TokenPostProcessing::convertTokensToText(ids, idToToken_);
}

}  // namespace korvane
