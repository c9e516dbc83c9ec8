#pragma once

#include <filesystem>
#include <map>
#include <span>
#include <string>

#include "korvane/asr/parakeet/tdt/TokenPostProcessing.h"
#include "platform/sys/Error.h"

namespace korvane {

// A vocabulary file that is JSON but not an object of token pieces.
class TokenizerError : public platform::Error {
public:
    enum class Kind { invalidVocabulary };

    static TokenizerError invalidVocabulary(const std::filesystem::path& file);

    Kind kind() const { return kind_; }

private:
    TokenizerError(Kind kind, std::string description) : Error(std::move(description)), kind_(kind) {}
    Kind kind_;
};

// Token ids of the streaming models back to text. The vocabulary file is one JSON object from
// decimal ids to pieces; a piece that starts a word begins with "▁" (U+2581).
class Tokenizer {
public:
    // Reads the file once. Its read error, DecodingError for text that is not JSON, or
    // TokenizerError for any other shape of document.
    explicit Tokenizer(const std::filesystem::path& vocabPath);

    // The pieces of the known ids joined (others skipped), "▁" turned into a space, spaces and
    // tabs trimmed at both ends.
    std::string decode(std::span<const int> ids) const;

    // The file's object as read.
    const std::map<std::string, std::string>& vocab() const { return vocab_; }
    // The entries whose names are decimal integers. Token ids are 32-bit here, so a name beyond
    // that range could never be looked up and is left out; of two names for one id ("01" and
    // "1"), the one that sorts first is kept.
    const TokenPostProcessing::Vocabulary& idToToken() const { return idToToken_; }

private:
    std::map<std::string, std::string> vocab_;
    TokenPostProcessing::Vocabulary idToToken_;
};

}  // namespace korvane
