// Reading "tokenizer.json" and indexing its tokens and merges.
#include "korvane/asr/parakeet/slidingwindow/customvocabulary/BpeTokenizer.h"

#include <algorithm>
#include <nlohmann/json.hpp>
#include <optional>
#include <system_error>

#include "korvane/asr/parakeet/slidingwindow/customvocabulary/BoundedFile.h"
#include "korvane/shared/DecodingError.h"
#include "korvane/shared/KeyedCoding.h"
#include "platform/text/Normalization.h"

namespace korvane {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

constexpr std::string_view wordStart = "\u2581";
constexpr std::string_view unknownToken = "<unk>";

// "left right": leading spaces skipped, the left part up to the next space, the right part all
// after it (further spaces included); nothing without a space or with an empty right part.
std::optional<BpeTokenizer::Merge> mergeFromString(std::string_view text) {
    const auto start = text.find_first_not_of(' ');
    if (start == std::string_view::npos) return std::nullopt;
    text.remove_prefix(start);
    const auto space = text.find(' ');
    if (space == std::string_view::npos || space + 1 == text.size()) return std::nullopt;
    return BpeTokenizer::Merge{std::string(text.substr(0, space)), std::string(text.substr(space + 1))};
}

// A whole number that fits an id; nothing for anything else.
std::optional<int> idValue(const json& value) {
    try {
        return KeyedCoding::toInt(value, "");
    } catch (const DecodingError&) {
        return std::nullopt;
    }
}

}  // namespace

BpeTokenizer BpeTokenizer::load(const fs::path& directory) {
    const fs::path file = directory / "tokenizer.json";
    std::error_code ec;
    if (fs::symlink_status(file, ec).type() == fs::file_type::not_found || ec) throw Error::fileNotFound(file);
    return parse(customvocabulary::readBoundedFile(file));
}

BpeTokenizer BpeTokenizer::parse(std::string_view text) {
    const json document = json::parse(text, nullptr, false);
    if (document.is_discarded()) throw DecodingError::dataCorrupted();
    if (!document.is_object()) throw Error::invalidJSON("Root is not a dictionary");
    const auto model = document.find("model");
    if (model == document.end() || !model->is_object()) throw Error::missingField("model");
    const auto type = model->find("type");
    if (type == model->end() || !type->is_string()) throw Error::missingField("model.type");
    if (type->get_ref<const std::string&>() != "BPE") throw Error::unsupportedTokenizerType(type->get<std::string>());
    const auto vocab = model->find("vocab");
    if (vocab == model->end() || !vocab->is_object()) throw Error::missingField("model.vocab");
    const auto merges = model->find("merges");
    if (merges == model->end() || !merges->is_array()) throw Error::missingField("model.merges");

    BpeTokenizer tokenizer;
    // Keys of a parsed object are unique and sorted, so equivalent spellings resolve the same
    // way on every load.
    std::vector<std::pair<std::string, int>> canonicalVocab;
    canonicalVocab.reserve(vocab->size());
    for (const auto& [token, value] : vocab->items()) {
        const auto id = idValue(value);
        if (!id) throw Error::missingField("model.vocab");
        tokenizer.vocab_.emplace(token, *id);
        canonicalVocab.emplace_back(platform::text::canonicalKey(token), *id);
    }
    tokenizer.merges_.reserve(merges->size());
    for (const auto& entry : *merges) {
        if (!entry.is_string()) throw Error::missingField("model.merges");
        if (auto merge = mergeFromString(entry.get_ref<const std::string&>())) tokenizer.merges_.push_back(std::move(*merge));
    }
    std::vector<std::pair<std::string, int>> canonicalAdded;
    const auto added = document.find("added_tokens");
    if (added != document.end() && added->is_array() &&
        std::all_of(added->begin(), added->end(), [](const json& entry) { return entry.is_object(); })) {
        for (const auto& entry : *added) {
            const auto content = entry.find("content");
            const auto id = entry.find("id");
            if (content == entry.end() || !content->is_string() || id == entry.end()) continue;
            const auto value = idValue(*id);
            if (!value) continue;
            tokenizer.addedTokens_.insert_or_assign(content->get<std::string>(), *value);
            canonicalAdded.emplace_back(platform::text::canonicalKey(content->get_ref<const std::string&>()), *value);
        }
    }
    tokenizer.buildIndex(canonicalVocab, canonicalAdded);
    return tokenizer;
}

int BpeTokenizer::intern(const std::string& canonical) {
    auto [position, added] = symbols_.try_emplace(canonical, static_cast<int>(symbols_.size()));
    return position->second;
}

void BpeTokenizer::buildIndex(const std::vector<std::pair<std::string, int>>& canonicalVocab,
                              const std::vector<std::pair<std::string, int>>& canonicalAdded) {
    std::unordered_map<int, int> vocabIds;  // by symbol; a later spelling of a symbol wins
    std::unordered_map<int, int> addedIds;
    for (const auto& [token, id] : canonicalVocab) vocabIds.insert_or_assign(intern(token), id);
    for (const auto& [token, id] : canonicalAdded) addedIds.insert_or_assign(intern(token), id);
    mergeSteps_.reserve(merges_.size());
    for (std::size_t rank = 0; rank < merges_.size(); ++rank) {
        const std::string left = platform::text::canonicalKey(merges_[rank].first);
        const std::string right = platform::text::canonicalKey(merges_[rank].second);
        const int leftSymbol = intern(left);
        const int rightSymbol = intern(right);
        const int merged = intern(platform::text::canonicalKey(left + right));
        // The first position of a pair is its rank.
        mergeSteps_.try_emplace(pairKey(leftSymbol, rightSymbol), MergeStep{static_cast<int>(rank), merged});
    }

    const auto lookup = [](const std::unordered_map<int, int>& ids, int symbol) -> std::optional<int> {
        const auto found = ids.find(symbol);
        return found == ids.end() ? std::nullopt : std::optional<int>(found->second);
    };
    const auto unknown = symbols_.find(unknownToken);
    if (unknown != symbols_.end()) {
        unknownId_ = lookup(addedIds, unknown->second).value_or(lookup(vocabIds, unknown->second).value_or(0));
    }
    tokenIds_.resize(symbols_.size());
    for (int symbol = 0; symbol < static_cast<int>(tokenIds_.size()); ++symbol) {
        tokenIds_[static_cast<std::size_t>(symbol)] = lookup(addedIds, symbol).value_or(lookup(vocabIds, symbol).value_or(unknownId_));
    }
    for (int c = 0; c < 128; ++c) asciiSymbols_[c] = symbolOf(std::string(1, static_cast<char>(c)));
    wordStartSymbol_ = symbolOf(wordStart);
}

int BpeTokenizer::symbolOf(std::string_view character) const {
    const auto found = symbols_.find(character);
    return found == symbols_.end() ? -1 : found->second;
}

}  // namespace korvane
