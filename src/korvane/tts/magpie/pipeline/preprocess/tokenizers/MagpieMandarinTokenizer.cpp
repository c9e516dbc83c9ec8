#include "korvane/tts/magpie/pipeline/preprocess/tokenizers/MagpieMandarinTokenizer.h"

#include <algorithm>
#include <functional>

#include "korvane/tts/magpie/assets/MagpieTokenizerFiles.h"
#include "korvane/tts/magpie/pipeline/preprocess/tokenizers/MagpieDictionaryFile.h"
#include "korvane/tts/magpie/pipeline/preprocess/tokenizers/MagpiePhonemeTokenizer.h"
#include "platform/text/CharacterProperties.h"
#include "platform/text/Normalization.h"
#include "platform/text/TextBreaks.h"
#include "platform/text/Unicode.h"

namespace korvane {

namespace {

namespace Files = MagpieTokenizerFiles;
namespace File = MagpieDictionaryFile;

template <typename Map>
Map readRequired(const std::filesystem::path& tokenizerDir, std::string_view name, Map (*parse)(std::string_view)) {
    return parse(File::readRequired(tokenizerDir / name, "mandarin"));
}

File::StringListMap readOptional(const std::filesystem::path& tokenizerDir, std::string_view name) {
    return File::readOptional(tokenizerDir / name, File::parseStringListMap).value_or(File::StringListMap{});
}

// Where the last character of a valid UTF-8 text begins; its size when the text is empty.
std::size_t lastCharacterStart(const std::string& text) {
    if (text.empty()) return 0;
    // Pinyin is ASCII: there the last character is the last byte, CR LF aside, which is no digit.
    if (std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) return text.size() - 1;
    const std::vector<std::size_t> bounds = platform::text::graphemeBoundaries(text);
    return bounds[bounds.size() - 2];
}

}  // namespace

MagpieMandarinTokenizer::MagpieMandarinTokenizer(const std::filesystem::path& tokenizerDir)
    : phraseDict_(readOptional(tokenizerDir, Files::mandarinPhraseDict)),
      charDict_(readOptional(tokenizerDir, Files::mandarinCharDict)),
      pinyinDict_(readRequired(tokenizerDir, Files::mandarinPinyinDict, File::parseStringListMap)),
      toneDict_(readRequired(tokenizerDir, Files::mandarinToneDict, File::parseStringMap)),
      asciiLetterDict_(readRequired(tokenizerDir, Files::mandarinAsciiLetterDict, File::parseStringMap)),
      token2id_(MagpiePhonemeTokenizer::loadTokenMap(tokenizerDir / Files::tokenMapFile(MagpieLanguage::mandarin))) {
    for (const auto& entry : phraseDict_) {
        const std::size_t length = platform::text::graphemeClusters(entry.first).size();
        if (length >= 2 && std::find(phraseLengths_.begin(), phraseLengths_.end(), length) == phraseLengths_.end()) {
            phraseLengths_.push_back(length);
        }
    }
    std::sort(phraseLengths_.begin(), phraseLengths_.end(), std::greater<>());
}

std::vector<std::int32_t> MagpieMandarinTokenizer::encode(std::string_view input) const {
    // Characters are contiguous in the text, so a run of them is a view between two boundaries.
    const std::string text = platform::text::repairUtf8(input);
    const std::vector<std::size_t> bounds = platform::text::graphemeBoundaries(text);
    const std::size_t count = bounds.size() - 1;
    auto run = [&](std::size_t from, std::size_t length) {
        return std::string_view(text).substr(bounds[from], bounds[from + length] - bounds[from]);
    };
    std::vector<std::int32_t> ids;
    for (std::size_t i = 0; i < count;) {
        bool matched = false;
        for (const std::size_t length : phraseLengths_) {
            if (length > count - i) continue;
            const auto phrase = phraseDict_.find(platform::text::canonicalKey(run(i, length)));
            if (phrase == phraseDict_.end()) continue;
            appendPinyin(phrase->second, ids);
            i += length;
            matched = true;
            break;
        }
        if (matched) continue;

        const std::string character = platform::text::canonicalKey(run(i, 1));
        ++i;
        if (const auto readings = charDict_.find(character); readings != charDict_.end()) {
            appendPinyin(readings->second, ids);
        } else if (const auto letter = asciiLetterDict_.find(character);
                   letter != asciiLetterDict_.end() && token2id_.contains(letter->second)) {
            appendToken(letter->second, ids);
        } else {
            appendToken(character, ids);
        }
    }
    return ids;
}

void MagpieMandarinTokenizer::appendToken(const std::string& canonicalToken, std::vector<std::int32_t>& ids) const {
    if (const auto id = token2id_.find(canonicalToken); id != token2id_.end()) ids.push_back(id->second);
}

void MagpieMandarinTokenizer::appendPinyin(const std::vector<std::string>& syllables, std::vector<std::int32_t>& ids) const {
    for (const auto& syllable : syllables) {
        const std::size_t toneStart = lastCharacterStart(syllable);
        const bool hasTone = toneStart < syllable.size() && platform::text::isNumber(std::string_view(syllable).substr(toneStart));
        const std::string base = hasTone ? platform::text::canonicalKey(std::string_view(syllable).substr(0, toneStart)) : syllable;
        if (const auto phonemes = pinyinDict_.find(base); phonemes != pinyinDict_.end()) {
            for (const auto& phoneme : phonemes->second) appendToken(phoneme, ids);
        } else {
            appendToken(base, ids);
        }
        if (!hasTone) continue;
        const auto token = toneDict_.find(platform::text::canonicalKey(std::string_view(syllable).substr(toneStart)));
        if (token != toneDict_.end()) appendToken(token->second, ids);
    }
}

std::vector<std::int32_t> MagpieMandarinTokenizer::encodeIpaTokens(const std::vector<std::string>& tokens) const {
    std::vector<std::int32_t> ids;
    appendIpaTokenIds(token2id_, tokens, "mandarin", ids);
    return ids;
}

}  // namespace korvane
