#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string_view>
#include <vector>

#include "korvane/tts/magpie/MagpieTypes.h"

namespace korvane {

class MagpieLanguageTokenizer;

// The text encoder's input: always maxTextLength (256) ids with their mask.
struct MagpieTokenizedText {
    std::vector<std::int32_t> paddedIds;  // the real ids, then zeros
    std::vector<float> mask;              // 1 where paddedIds holds a real id, then 0
    int realLength = 0;                   // 1 to 256

    bool operator==(const MagpieTokenizedText&) const = default;
};

// Turns a text, or a caller's token ids, into the encoder input: the ids of the language's
// tokenizer (IPA spans between bars honoured when the options allow), the end-of-sequence id
// appended once, padded to 256. One language tokenizer is made per language, on first use, and
// kept. Safe to call from several threads.
class MagpieTokenizer {
public:
    MagpieTokenizer(std::filesystem::path tokenizerDir, std::int32_t eosId);

    const std::filesystem::path& tokenizerDir() const { return tokenizerDir_; }
    std::int32_t eosId() const { return eosId_; }

    // Throws what the language tokenizer's construction or encoding throws, and
    // MagpieError::textTooLong above 256 ids.
    MagpieTokenizedText tokenize(std::string_view text, MagpieLanguage language, const MagpieSynthesisOptions& options);
    // Only the ids are read, not their language.
    MagpieTokenizedText pad(const MagpiePhonemeTokens& phonemes) const;

    // The cached tokenizer of the language, made now when there is none; a construction that
    // fails leaves nothing cached, so the next call tries again.
    std::shared_ptr<const MagpieLanguageTokenizer> tokenizer(MagpieLanguage language);

private:
    MagpieTokenizedText padded(std::vector<std::int32_t> ids) const;

    std::filesystem::path tokenizerDir_;
    std::int32_t eosId_;
    std::mutex mutex_;
    std::map<MagpieLanguage, std::shared_ptr<const MagpieLanguageTokenizer>> cache_;
};

}  // namespace korvane
