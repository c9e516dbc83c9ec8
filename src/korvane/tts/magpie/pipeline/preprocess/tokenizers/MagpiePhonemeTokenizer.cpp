#include "korvane/tts/magpie/pipeline/preprocess/tokenizers/MagpiePhonemeTokenizer.h"

#include <utility>

#include "korvane/tts/magpie/assets/MagpieTokenizerFiles.h"
#include "korvane/tts/magpie/pipeline/preprocess/tokenizers/MagpieDictionaryFile.h"
#include "platform/text/CharacterProperties.h"
#include "platform/text/Normalization.h"
#include "platform/text/Unicode.h"

namespace korvane {

namespace {

bool looksUpInUpperCase(MagpieLanguage language) {
    return language == MagpieLanguage::english || language == MagpieLanguage::spanish;
}

std::unordered_set<std::string> readHeteronyms(MagpieLanguage language, const std::filesystem::path& tokenizerDir) {
    if (language != MagpieLanguage::german) return {};
    auto words = MagpieDictionaryFile::readOptional(tokenizerDir / MagpieTokenizerFiles::heteronymsFile(language),
                                                    MagpieDictionaryFile::parseStringList);
    if (!words) return {};
    return {std::make_move_iterator(words->begin()), std::make_move_iterator(words->end())};
}

}  // namespace

MagpiePhonemeTokenizer::MagpiePhonemeTokenizer(MagpieLanguage language, const std::filesystem::path& tokenizerDir)
    : language_(language), token2id_(loadTokenMap(tokenizerDir / MagpieTokenizerFiles::tokenMapFile(language))) {
    const auto dictFile = tokenizerDir / MagpieTokenizerFiles::phonemeDictFile(language);
    phonemeDict_ = MagpieDictionaryFile::parseStringListMap(MagpieDictionaryFile::readRequired(dictFile, dictFile.stem().string()));
    heteronyms_ = readHeteronyms(language, tokenizerDir);
}

MagpieTokenMap MagpiePhonemeTokenizer::loadTokenMap(const std::filesystem::path& file) {
    return MagpieDictionaryFile::parseTokenMap(MagpieDictionaryFile::readRequired(file, file.stem().string()));
}

std::vector<MagpiePhonemeTokenizer::Piece> MagpiePhonemeTokenizer::splitWords(std::string_view text) {
    std::vector<Piece> pieces;
    std::string word;
    for (auto& character : platform::text::graphemeClusters(text)) {
        if (platform::text::isLetter(character)) {
            word += character;
            continue;
        }
        if (!word.empty()) pieces.push_back({Piece::Kind::word, std::exchange(word, {})});
        if (platform::text::isWhiteSpace(character))
            pieces.push_back({Piece::Kind::separator, " "});
        else
            pieces.push_back({Piece::Kind::separator, std::move(character)});
    }
    if (!word.empty()) pieces.push_back({Piece::Kind::word, std::move(word)});
    return pieces;
}

void MagpiePhonemeTokenizer::spell(std::string_view word, std::vector<std::int32_t>& ids) const {
    for (const auto& character : platform::text::graphemeClusters(word)) {
        if (const auto id = tokenId(token2id_, character)) ids.push_back(*id);
    }
}

std::vector<std::int32_t> MagpiePhonemeTokenizer::encode(std::string_view input) const {
    const bool upper = looksUpInUpperCase(language_);
    const std::string text = upper ? platform::text::uppercased(input) : std::string(input);
    std::vector<std::int32_t> ids;
    for (const auto& piece : splitWords(text)) {
        if (piece.kind == Piece::Kind::separator) {
            if (const auto id = tokenId(token2id_, piece.text)) ids.push_back(*id);
            continue;
        }
        const std::string key = platform::text::canonicalKey(upper ? platform::text::uppercased(piece.text) : piece.text);
        if (!heteronyms_.empty() && heteronyms_.contains(key)) {
            spell(piece.text, ids);
            continue;
        }
        const auto entry = phonemeDict_.find(key);
        if (entry == phonemeDict_.end()) {
            spell(piece.text, ids);
            continue;
        }
        for (const auto& phoneme : entry->second) {
            // Phonemes are stored in NFC, as the map's keys are.
            const auto id = token2id_.find(phoneme);
            if (id != token2id_.end()) ids.push_back(id->second);
        }
    }
    return ids;
}

std::vector<std::int32_t> MagpiePhonemeTokenizer::encodeIpaTokens(const std::vector<std::string>& tokens) const {
    std::vector<std::int32_t> ids;
    if (const auto space = token2id_.find(" "); space != token2id_.end()) ids.push_back(space->second);
    appendIpaTokenIds(token2id_, tokens, rawValue(language_), ids);
    return ids;
}

}  // namespace korvane
