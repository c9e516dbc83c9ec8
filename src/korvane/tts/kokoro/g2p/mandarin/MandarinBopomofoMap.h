#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

// Writes a pinyin syllable in the phoneme alphabet of the Kokoro Mandarin voices: the initial's
// bopomofo symbol, the final's symbol (bopomofo for the simple finals, one Han character for the
// compound ones), "ㄦ" for erhua and the tone digit. The tables are built on first use.
namespace korvane::MandarinBopomofoMap {

// Pinyin initial to symbol (21 entries).
const std::unordered_map<std::string, std::string>& initialMap();
// Pinyin final, spelled canonically ("iou", "uei", "van", "ii", "iii"), to symbol (38 entries).
const std::unordered_map<std::string, std::string>& finalMap();
// The characters the front end passes through as punctuation (15 entries, the space among them).
const std::unordered_set<std::string>& allowedPunctuation();

// Nothing for an empty base, a final the map lacks or an empty result. A tone outside 1 to 5
// adds no digit.
std::optional<std::string> encode(std::string_view syllable, int tone, bool erhua);

}  // namespace korvane::MandarinBopomofoMap
