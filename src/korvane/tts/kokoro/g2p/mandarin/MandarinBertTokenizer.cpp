#include "korvane/tts/kokoro/g2p/mandarin/MandarinBertTokenizer.h"

#include <algorithm>
#include <limits>

#include "korvane/tts/kokoro/g2p/mandarin/MandarinAssetFile.h"

namespace korvane {

MandarinBertTokenizer::LoadError::LoadError(Kind kind, std::string token, std::string description)
    : Error(std::move(description)), kind_(kind), token_(std::move(token)) {}

MandarinBertTokenizer::LoadError MandarinBertTokenizer::LoadError::missingSpecialToken(const std::string& token) {
    return LoadError(Kind::missingSpecialToken, token, "BERT vocab is missing required special token '" + token + "'");
}

MandarinBertTokenizer::LoadError MandarinBertTokenizer::LoadError::emptyVocab(const std::filesystem::path& file) {
    return LoadError(Kind::emptyVocab, "", "BERT vocab at " + file.string() + " is empty");
}

MandarinBertTokenizer::MandarinBertTokenizer(Vocabulary vocab) {
    auto special = [&](const std::string& token) {
        const auto found = vocab.find(token);
        if (found == vocab.end()) throw LoadError::missingSpecialToken(token);
        return found->second;
    };
    clsId_ = special("[CLS]");
    sepId_ = special("[SEP]");
    padId_ = special("[PAD]");
    unkId_ = special("[UNK]");
    vocab_ = std::make_shared<const Vocabulary>(std::move(vocab));
}

MandarinBertTokenizer MandarinBertTokenizer::load(const std::filesystem::path& vocabFile) {
    return parse(MandarinAssetFile::readText(vocabFile));
}

MandarinBertTokenizer MandarinBertTokenizer::parse(std::string_view text) {
    Vocabulary vocab;
    std::int64_t id = 0;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = text.find('\n', start);
        std::string_view line = text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        const bool last = end == std::string_view::npos;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (!(last && line.empty())) vocab.insert_or_assign(std::string(line), static_cast<std::int32_t>(id));
        // Lines past the last id the model's inputs can carry are left out.
        if (last || ++id > std::numeric_limits<std::int32_t>::max()) break;
        start = end + 1;
    }
    return MandarinBertTokenizer(std::move(vocab));
}

MandarinBertTokenizer::Encoded MandarinBertTokenizer::encode(const std::vector<std::string>& chars, std::int64_t maxLength) const {
    const std::size_t length = static_cast<std::size_t>(std::max<std::int64_t>(maxLength, 2));
    const std::size_t kept = std::min(chars.size(), length - 2);
    Encoded encoded;
    encoded.inputIds.reserve(length);
    encoded.inputIds.push_back(clsId_);
    encoded.tokenPositionForChar.reserve(kept);
    for (std::size_t i = 0; i < kept; ++i) {
        encoded.tokenPositionForChar.push_back(static_cast<std::int64_t>(encoded.inputIds.size()));
        const auto found = vocab_->find(chars[i]);
        encoded.inputIds.push_back(found == vocab_->end() ? unkId_ : found->second);
    }
    encoded.inputIds.push_back(sepId_);
    encoded.attentionMask.assign(encoded.inputIds.size(), 1);
    encoded.inputIds.resize(length, padId_);
    encoded.attentionMask.resize(length, 0);
    encoded.tokenTypeIds.assign(length, 0);
    return encoded;
}

}  // namespace korvane
