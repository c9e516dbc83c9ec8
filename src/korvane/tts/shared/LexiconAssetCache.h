#pragma once

#include <cstddef>
#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "korvane/shared/AppLogger.h"

namespace korvane {

// The English pronunciation lexicon "us_lexicon_cache.json" kept beside the Kokoro G2P files: two
// word-to-phoneme maps, each word's phoneme tokens in spoken order. Tokens the consumer cannot
// encode are dropped when the file is loaded. Safe from any thread: one mutex covers a load.
class LexiconAssetCache {
public:
    using Lexicon = std::unordered_map<std::string, std::vector<std::string>>;

    static constexpr const char* fileName = "us_lexicon_cache.json";
    // The file is outside input and read whole; a larger one is refused.
    static constexpr std::size_t maximumFileSize = 256u * 1024 * 1024;

    // The file's two required members, "lower" and "caseSensitive"; other members are ignored.
    struct CachePayload {
        Lexicon lower;
        Lexicon caseSensitive;
        bool operator==(const CachePayload&) const = default;
    };
    // Throws DecodingError for text that is not a JSON object, a missing member or a value that
    // is not an object of arrays of strings.
    static CachePayload decode(std::string_view json);
    static std::string encode(const CachePayload& payload);
    // Each token array cut to the tokens in `allowedTokens`, in order; entries are never removed.
    static void filter(Lexicon& lexicon, const std::unordered_set<std::string>& allowedTokens);

    // Loads the file from `kokoroDirectory` unless loaded with a non-empty case-sensitive map.
    // Throws TTSError::processingFailed: the file missing or its "lower" object empty (the maps
    // stay as they were), or "Failed to load lexicon cache: " + the cause for a file that cannot
    // be read or decoded or is larger than maximumFileSize (the maps are emptied).
    void ensureLoaded(const std::filesystem::path& kokoroDirectory, const std::unordered_set<std::string>& allowedTokens);
    // The lower-case and the case-sensitive map as they stand.
    std::pair<Lexicon, Lexicon> lexicons() const;
    bool isLoaded() const;

private:
    mutable std::mutex mutex_;
    Lexicon wordToPhonemes_;
    Lexicon caseSensitiveWordToPhonemes_;
    bool isLoaded_ = false;
    AppLogger logger_{"LexiconAssetCache"};
};

}  // namespace korvane
