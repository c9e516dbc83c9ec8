#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/sys/Error.h"

namespace korvane {

// The two pronunciation dictionaries of the Mandarin front end: phrases to their pinyin syllables
// and single characters, by scalar value, to their readings (the first is the default). Phrase
// keys are held in NFC, so look them up with MandarinCharacters::key. Copies share the maps.
class MandarinPinyinDict {
public:
    using Phrases = std::unordered_map<std::string, std::vector<std::string>>;
    using Singles = std::unordered_map<std::uint32_t, std::vector<std::string>>;

    // A piece of a dictionary file ran short or did not decode.
    class LoadError : public platform::Error {
    public:
        enum class Kind { truncated };
        static LoadError truncated(const std::string& name);
        Kind kind() const { return Kind::truncated; }
        // The piece: "singles", "phrases pinyin utf8", ...
        const std::string& name() const { return name_; }

    private:
        explicit LoadError(std::string name);
        std::string name_;
    };

    MandarinPinyinDict(Phrases phrases, Singles singles);

    // The bytes of "pinyin_single.bin" and "pinyin_phrases.bin". Throw LoadError. A later record
    // for the same key replaces an earlier one.
    static Singles parseSingles(std::string_view data);
    static Phrases parsePhrases(std::string_view data);
    // Reads and parses the singles file, then the phrases file. Throws the file system's errors
    // and LoadError.
    static MandarinPinyinDict load(const std::filesystem::path& singlesFile, const std::filesystem::path& phrasesFile);

    const Phrases& phrases() const { return data_->phrases; }
    const Singles& singles() const { return data_->singles; }
    // The most characters of any phrase key; at least 1.
    std::int64_t maxPhraseCharCount() const { return data_->maxPhraseCharCount; }

private:
    struct Data {
        Phrases phrases;
        Singles singles;
        std::int64_t maxPhraseCharCount = 1;
    };
    std::shared_ptr<const Data> data_;
};

}  // namespace korvane
