#include "korvane/tts/kokoro/KokoroAneVocab.h"

#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <system_error>

#include "korvane/shared/DecodingError.h"
#include "korvane/tts/kokoro/KokoroAneConstants.h"
#include "korvane/tts/kokoro/KokoroAneError.h"
#include "platform/sys/FileIO.h"
#include "platform/text/Normalization.h"
#include "platform/text/Unicode.h"

namespace korvane {

namespace {

std::optional<std::int32_t> tokenId(const nlohmann::ordered_json& value) {
    constexpr auto lowest = std::numeric_limits<std::int32_t>::min();
    constexpr auto highest = std::numeric_limits<std::int32_t>::max();
    if (value.is_number_integer()) {
        if (value.is_number_unsigned()) {
            const auto id = value.get<std::uint64_t>();
            if (id > static_cast<std::uint64_t>(highest)) return std::nullopt;
            return static_cast<std::int32_t>(id);
        }
        const auto id = value.get<std::int64_t>();
        if (id < lowest || id > highest) return std::nullopt;
        return static_cast<std::int32_t>(id);
    }
    if (value.is_number_float()) {
        const double id = value.get<double>();
        if (!(id >= lowest && id <= highest) || std::trunc(id) != id) return std::nullopt;
        return static_cast<std::int32_t>(id);
    }
    return std::nullopt;
}

}  // namespace

KokoroAneVocab::KokoroAneVocab() : map_(std::make_shared<Map>()) {}

KokoroAneVocab::KokoroAneVocab(const Map& map) {
    auto keyed = std::make_shared<Map>();
    for (const auto& [character, id] : map) keyed->insert_or_assign(platform::text::canonicalKey(character), id);
    map_ = std::move(keyed);
}

KokoroAneVocab KokoroAneVocab::load(const std::filesystem::path& file) {
    std::error_code ec;
    if (!std::filesystem::exists(file, ec)) throw KokoroAneError::vocabMissing(file);
    auto contents = platform::sys::readFile(file, maximumFileSize);
    if (!contents) throw KokoroAneError::vocabParseFailed(file, "file too large");
    return parse(*contents, file);
}

KokoroAneVocab KokoroAneVocab::parse(std::string_view json, const std::filesystem::path& file) {
    // Members keep the file's order, so of two spellings of one character the later one wins.
    const auto document = nlohmann::ordered_json::parse(json, nullptr, false);
    if (document.is_discarded()) throw DecodingError::dataCorrupted();
    if (!document.is_object()) throw KokoroAneError::vocabParseFailed(file, "expected top-level JSON object");
    auto map = std::make_shared<Map>();
    for (const auto& [name, value] : document.items()) {
        const auto id = tokenId(value);
        if (!id || platform::text::graphemeClusters(name).size() != 1) continue;
        map->insert_or_assign(platform::text::canonicalKey(name), *id);
    }
    return KokoroAneVocab(std::shared_ptr<const Map>(std::move(map)));
}

std::vector<std::int32_t> KokoroAneVocab::encode(std::string_view phonemes) const {
    const auto characters = platform::text::graphemeClusters(phonemes);
    if (static_cast<std::int64_t>(characters.size()) > KokoroAneConstants::maxPhonemeLength) {
        throw KokoroAneError::phonemeSequenceTooLong(static_cast<std::int64_t>(characters.size()));
    }
    std::vector<std::int32_t> ids;
    ids.reserve(characters.size() + 2);
    ids.push_back(KokoroAneConstants::bosTokenId);
    for (const auto& character : characters) {
        if (auto found = map_->find(platform::text::canonicalKey(character)); found != map_->end()) ids.push_back(found->second);
    }
    ids.push_back(KokoroAneConstants::eosTokenId);
    return ids;
}

}  // namespace korvane
