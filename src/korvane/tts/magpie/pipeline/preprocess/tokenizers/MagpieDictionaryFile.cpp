#include "korvane/tts/magpie/pipeline/preprocess/tokenizers/MagpieDictionaryFile.h"

#include <system_error>

#include "korvane/shared/AppLogger.h"
#include "korvane/shared/DecodingError.h"
#include "korvane/shared/KeyedCoding.h"
#include "korvane/tts/magpie/MagpieError.h"
#include "platform/sys/FileIO.h"
#include "platform/text/Normalization.h"

namespace korvane::MagpieDictionaryFile {

namespace {

// Two spellings of one key: the one already in NFC wins, else the first in byte order (the order
// of a parsed object), so every load resolves them the same way.
template <typename Map, typename Value>
void insertCanonical(Map& map, const std::string& key, Value value) {
    std::string canonical = platform::text::canonicalKey(key);
    if (canonical == key)
        map.insert_or_assign(std::move(canonical), std::move(value));
    else
        map.try_emplace(std::move(canonical), std::move(value));
}

std::vector<std::string> canonicalTexts(const nlohmann::json& value, const std::string& key) {
    std::vector<std::string> texts = KeyedCoding::toStrings(value, key);
    for (auto& text : texts) text = platform::text::canonicalKey(text);
    return texts;
}

}  // namespace

bool isPresent(const std::filesystem::path& path) {
    std::error_code ec;
    return std::filesystem::exists(path, ec);
}

std::string read(const std::filesystem::path& path) {
    std::error_code ec;
    if (const auto size = std::filesystem::file_size(path, ec); !ec && size > maximumFileBytes) throw DecodingError::dataCorrupted();
    auto contents = platform::sys::readFile(path, maximumFileBytes);
    if (!contents) throw DecodingError::dataCorrupted();
    return std::move(*contents);
}

std::string readRequired(const std::filesystem::path& path, const std::string& language) {
    if (!isPresent(path)) throw MagpieError::tokenizerDataMissing(language, path.filename().string());
    return read(path);
}

void warnUnreadable(const std::filesystem::path& path, const platform::Error& error) {
    static const AppLogger logger("MagpieTokenizer");
    logger.warning("Ignoring optional tokenizer file " + path.filename().string() + ": " + error.description());
}

MagpieTokenMap parseTokenMap(std::string_view json) {
    const nlohmann::json record = KeyedCoding::parseRecord(json);
    MagpieTokenMap map;
    map.reserve(record.size());
    for (const auto& [key, value] : record.items()) insertCanonical(map, key, static_cast<std::int32_t>(KeyedCoding::toInt(value, key)));
    return map;
}

StringListMap parseStringListMap(std::string_view json) {
    const nlohmann::json record = KeyedCoding::parseRecord(json);
    StringListMap map;
    map.reserve(record.size());
    for (const auto& [key, value] : record.items()) insertCanonical(map, key, canonicalTexts(value, key));
    return map;
}

StringMap parseStringMap(std::string_view json) {
    const nlohmann::json record = KeyedCoding::parseRecord(json);
    StringMap map;
    map.reserve(record.size());
    for (const auto& [key, value] : record.items()) {
        insertCanonical(map, key, platform::text::canonicalKey(KeyedCoding::toString(value, key)));
    }
    return map;
}

std::vector<std::string> parseStringList(std::string_view json) {
    const nlohmann::json document = nlohmann::json::parse(json, nullptr, false);
    if (document.is_discarded() || !document.is_array()) throw DecodingError::dataCorrupted();
    return canonicalTexts(document, "");
}

}  // namespace korvane::MagpieDictionaryFile
