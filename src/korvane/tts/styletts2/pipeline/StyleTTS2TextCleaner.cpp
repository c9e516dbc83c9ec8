#include "korvane/tts/styletts2/pipeline/StyleTTS2TextCleaner.h"

#include "platform/text/Normalization.h"
#include "platform/text/TextBreaks.h"
#include "platform/text/Unicode.h"

namespace korvane::StyleTTS2TextCleaner {

namespace {

struct Tables {
    std::vector<std::string> symbols;
    std::unordered_map<std::string, std::int32_t> dictionary;
};

const Tables& tables() {
    static const Tables instance = [] {
        Tables built;
        built.symbols.emplace_back(padSymbol);
        for (std::string_view part : {punctuation, letters, ipaLetters}) {
            for (auto& character : platform::text::graphemeClusters(part)) built.symbols.push_back(std::move(character));
        }
        for (std::size_t i = 0; i < built.symbols.size(); ++i) {
            built.dictionary.insert_or_assign(platform::text::canonicalKey(built.symbols[i]), static_cast<std::int32_t>(i));
        }
        return built;
    }();
    return instance;
}

}  // namespace

const std::vector<std::string>& symbols() {
    return tables().symbols;
}

const std::unordered_map<std::string, std::int32_t>& dictionary() {
    return tables().dictionary;
}

std::int32_t vocabularySize() {
    return static_cast<std::int32_t>(tables().symbols.size());
}

std::vector<std::int32_t> encode(std::string_view text, bool prependPad) {
    std::vector<std::int32_t> ids;
    if (prependPad) ids.push_back(0);
    const auto& table = dictionary();
    platform::text::forEachGrapheme(text, [&](std::string_view character) {
        if (const auto found = table.find(platform::text::canonicalKey(character)); found != table.end()) ids.push_back(found->second);
        return true;
    });
    return ids;
}

}  // namespace korvane::StyleTTS2TextCleaner
