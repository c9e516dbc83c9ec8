#include "korvane/tts/magpie/pipeline/preprocess/tokenizers/MagpieLanguageTokenizer.h"

#include "korvane/tts/magpie/MagpieError.h"
#include "platform/text/Normalization.h"

namespace korvane {

std::optional<std::int32_t> MagpieLanguageTokenizer::tokenId(const MagpieTokenMap& token2id, std::string_view token) {
    const auto found = token2id.find(platform::text::canonicalKey(token));
    if (found == token2id.end()) return std::nullopt;
    return found->second;
}

void MagpieLanguageTokenizer::appendIpaTokenIds(const MagpieTokenMap& token2id, const std::vector<std::string>& tokens,
                                                std::string_view mapName, std::vector<std::int32_t>& ids) {
    for (const auto& token : tokens) {
        const auto id = tokenId(token2id, token);
        if (!id)
            throw MagpieError::invalidConstants("IPA override token '" + token + "' is not in " + std::string(mapName) + " token2id map");
        ids.push_back(*id);
    }
}

}  // namespace korvane
