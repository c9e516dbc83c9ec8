#include "korvane/tts/g2p/G2PVocabulary.h"

#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>
#include <system_error>

#include "korvane/ModelNames.h"
#include "korvane/shared/DecodingError.h"
#include "korvane/tts/g2p/G2PModelError.h"
#include "platform/sys/FileIO.h"
#include "platform/text/Normalization.h"
#include "platform/text/Unicode.h"

namespace korvane {

namespace {

using Json = nlohmann::ordered_json;

constexpr std::int64_t lowest = std::numeric_limits<std::int32_t>::min();
constexpr std::int64_t highest = std::numeric_limits<std::int32_t>::max();

G2PModelError invalidStructure() {
    return G2PModelError::vocabLoadFailed("invalid JSON structure");
}

// An integral JSON number as an id. Nothing for anything else; an integer outside 32 bits is
// malformed.
std::optional<std::int32_t> integerId(const Json& value) {
    if (value.is_number_unsigned()) {
        if (value.get<std::uint64_t>() > static_cast<std::uint64_t>(highest)) throw invalidStructure();
        return static_cast<std::int32_t>(value.get<std::uint64_t>());
    }
    if (value.is_number_integer()) {
        const auto id = value.get<std::int64_t>();
        if (id < lowest || id > highest) throw invalidStructure();
        return static_cast<std::int32_t>(id);
    }
    if (value.is_number_float()) {
        const double id = value.get<double>();
        if (!std::isfinite(id) || std::trunc(id) != id) return std::nullopt;
        if (id < static_cast<double>(lowest) || id > static_cast<double>(highest)) throw invalidStructure();
        return static_cast<std::int32_t>(id);
    }
    return std::nullopt;
}

// A key of one optional sign and decimal digits as an id; nothing for any other key.
std::optional<std::int32_t> decimalKey(std::string_view key) {
    std::size_t i = 0;
    const bool negative = !key.empty() && key[0] == '-';
    if (!key.empty() && (key[0] == '+' || key[0] == '-')) ++i;
    if (i == key.size()) return std::nullopt;
    std::int64_t magnitude = 0;
    bool outOfRange = false;
    for (; i < key.size(); ++i) {
        if (key[i] < '0' || key[i] > '9') return std::nullopt;
        magnitude = magnitude * 10 + (key[i] - '0');
        if (magnitude > highest + 1) {
            outOfRange = true;
            magnitude = highest + 1;
        }
    }
    const std::int64_t id = negative ? -magnitude : magnitude;
    if (outOfRange || id < lowest || id > highest) throw invalidStructure();
    return static_cast<std::int32_t>(id);
}

}  // namespace

G2PVocabulary G2PVocabulary::load(const std::filesystem::path& file) {
    std::error_code ec;
    if (!std::filesystem::exists(file, ec)) {
        throw G2PModelError::vocabLoadFailed(std::string(ModelNames::G2P::vocabularyFile) + " not found at " + file.string());
    }
    const auto contents = platform::sys::readFile(file, maximumFileSize);
    if (!contents) throw G2PModelError::vocabLoadFailed("file too large");
    return parse(*contents);
}

G2PVocabulary G2PVocabulary::parse(std::string_view json) {
    const auto document = Json::parse(json, nullptr, false);
    if (document.is_discarded()) throw DecodingError::dataCorrupted();
    if (!document.is_object()) throw invalidStructure();
    const auto graphemes = document.find("grapheme_to_id");
    const auto phonemes = document.find("id_to_phoneme");
    if (graphemes == document.end() || !graphemes->is_object() || phonemes == document.end() || !phonemes->is_object()) {
        throw invalidStructure();
    }

    G2PVocabulary vocabulary;
    // Members keep the file's order, so of two spellings of one character the later one wins.
    for (const auto& [grapheme, value] : graphemes->items()) {
        const auto id = integerId(value);
        if (!id) throw invalidStructure();
        if (platform::text::graphemeClusters(grapheme).size() != 1) continue;
        vocabulary.graphemeToId.insert_or_assign(platform::text::canonicalKey(grapheme), *id);
    }
    for (const auto& [key, value] : phonemes->items()) {
        if (!value.is_string()) throw invalidStructure();
        if (const auto id = decimalKey(key)) vocabulary.idToPhoneme.insert_or_assign(*id, value.get<std::string>());
    }
    const auto special = [&](const char* name) -> std::optional<std::int32_t> {
        const auto found = document.find(name);
        return found == document.end() ? std::nullopt : integerId(*found);
    };
    vocabulary.bosTokenId = special("bos_token_id");
    vocabulary.eosTokenId = special("eos_token_id");
    vocabulary.unkTokenId = special("unk_token_id");
    return vocabulary;
}

std::optional<std::int32_t> G2PVocabulary::id(std::string_view grapheme) const {
    const auto found = graphemeToId.find(platform::text::canonicalKey(grapheme));
    if (found == graphemeToId.end()) return std::nullopt;
    return found->second;
}

}  // namespace korvane
