#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace korvane {

// The phoneme vocabulary of the Kokoro text encoder: one user-perceived character to its token
// id. Keys are held in NFC, so canonically equivalent spellings of a phoneme meet. Copies share
// the map.
class KokoroAneVocab {
public:
    using Map = std::unordered_map<std::string, std::int32_t>;

    // "vocab.json" is outside input; a larger file is refused.
    static constexpr std::size_t maximumFileSize = 16 * 1024 * 1024;

    KokoroAneVocab();
    explicit KokoroAneVocab(const Map& map);

    // Throws KokoroAneError (vocabMissing, vocabParseFailed), DecodingError for text that is not
    // JSON, and the file system's errors.
    static KokoroAneVocab load(const std::filesystem::path& file);
    // The file's contents: members named by exactly one character with an integral value that
    // fits 32 bits; every other member is skipped. `file` names the file in errors.
    static KokoroAneVocab parse(std::string_view json, const std::filesystem::path& file);

    // 0, the ids of the characters the vocabulary knows, 0. Throws phonemeSequenceTooLong for
    // more than 510 characters (dropped ones count).
    std::vector<std::int32_t> encode(std::string_view phonemes) const;

    const Map& map() const { return *map_; }

private:
    explicit KokoroAneVocab(std::shared_ptr<const Map> map) : map_(std::move(map)) {}
    std::shared_ptr<const Map> map_;
};

}  // namespace korvane
