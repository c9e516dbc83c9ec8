#include "korvane/tts/magpie/pipeline/preprocess/tokenizers/MagpieCharTokenizer.h"

#include "korvane/tts/magpie/assets/MagpieTokenizerFiles.h"
#include "korvane/tts/magpie/pipeline/preprocess/tokenizers/MagpiePhonemeTokenizer.h"
#include "platform/text/Unicode.h"

namespace korvane {

MagpieCharTokenizer::MagpieCharTokenizer(MagpieLanguage language, const std::filesystem::path& tokenizerDir)
    : language_(language), token2id_(MagpiePhonemeTokenizer::loadTokenMap(tokenizerDir / MagpieTokenizerFiles::tokenMapFile(language))) {}

std::vector<std::int32_t> MagpieCharTokenizer::encode(std::string_view text) const {
    std::vector<std::int32_t> ids;
    for (const auto& character : platform::text::graphemeClusters(text)) {
        if (const auto id = tokenId(token2id_, character)) ids.push_back(*id);
    }
    return ids;
}

std::vector<std::int32_t> MagpieCharTokenizer::encodeIpaTokens(const std::vector<std::string>& tokens) const {
    std::vector<std::int32_t> ids;
    appendIpaTokenIds(token2id_, tokens, rawValue(language_), ids);
    return ids;
}

}  // namespace korvane
