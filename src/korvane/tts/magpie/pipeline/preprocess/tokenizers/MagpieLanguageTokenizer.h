#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "korvane/tts/magpie/MagpieLanguage.h"

namespace korvane {

// Token text to id, as a language's "<tokenizer name>_token2id.json" holds it. Keys are in NFC,
// so canonically equivalent spellings meet; look-ups normalise their key the same way.
using MagpieTokenMap = std::unordered_map<std::string, std::int32_t>;

// Turns text of one language into ids of the text encoder's vocabulary. Made once per language
// and never changed after, so one tokenizer may serve several threads.
class MagpieLanguageTokenizer {
public:
    virtual ~MagpieLanguageTokenizer() = default;

    virtual MagpieLanguage language() const = 0;
    // Unknown characters, words and phonemes are dropped silently.
    virtual std::vector<std::int32_t> encode(std::string_view text) const = 0;
    // Every token must be known: the first unknown one throws MagpieError::invalidConstants.
    virtual std::vector<std::int32_t> encodeIpaTokens(const std::vector<std::string>& tokens) const = 0;

protected:
    // The id of a token text, compared under canonical equivalence.
    static std::optional<std::int32_t> tokenId(const MagpieTokenMap& token2id, std::string_view token);
    // Appends the id of each token; the first token without one throws MagpieError::invalidConstants
    // "IPA override token '<token>' is not in <mapName> token2id map".
    static void appendIpaTokenIds(const MagpieTokenMap& token2id, const std::vector<std::string>& tokens, std::string_view mapName,
                                  std::vector<std::int32_t>& ids);
};

}  // namespace korvane
