#include "korvane/asr/parakeet/slidingwindow/customvocabulary/CustomVocabularyConfig.h"

#include "korvane/shared/KeyedCoding.h"

namespace korvane {

namespace {

using KeyedCoding::member;
using nlohmann::json;

std::optional<float> optionalFloat(const json& record, const std::string& key) {
    if (const auto* value = member(record, key)) return KeyedCoding::toFloat(*value, key);
    return std::nullopt;
}

std::optional<std::vector<int>> optionalInts(const json& record, const std::string& key) {
    const auto* value = member(record, key);
    if (!value) return std::nullopt;
    if (!value->is_array()) throw DecodingError::typeMismatch(key);
    std::vector<int> ints;
    ints.reserve(value->size());
    for (const auto& element : *value) ints.push_back(KeyedCoding::toInt(element, key));
    return ints;
}

CustomVocabularyTerm decodeTerm(const json& record) {
    if (!record.is_object()) throw DecodingError::typeMismatch("terms");
    std::optional<std::vector<std::string>> aliases;
    if (const auto* value = member(record, "aliases")) aliases = KeyedCoding::toStrings(*value, "aliases");
    return CustomVocabularyTerm(KeyedCoding::requiredString(record, "text"), optionalFloat(record, "weight"), std::move(aliases),
                                optionalInts(record, "tokenIds"), optionalInts(record, "ctcTokenIds"));
}

KeyedCoding::Record encodeTerm(const CustomVocabularyTerm& term) {
    KeyedCoding::Record record;
    record["text"] = term.text();
    if (term.weight()) record["weight"] = KeyedCoding::floatNumber(*term.weight());
    if (term.aliases()) record["aliases"] = *term.aliases();
    if (term.tokenIds()) record["tokenIds"] = *term.tokenIds();
    if (term.ctcTokenIds()) record["ctcTokenIds"] = *term.ctcTokenIds();
    return record;
}

}  // namespace

CustomVocabularyConfig CustomVocabularyConfig::fromJSON(std::string_view text) {
    const json record = KeyedCoding::parseRecord(text);
    CustomVocabularyConfig config;
    config.alpha = optionalFloat(record, "alpha");
    const json& terms = KeyedCoding::required(record, "terms");
    if (!terms.is_array()) throw DecodingError::typeMismatch("terms");
    config.terms.reserve(terms.size());
    for (const auto& term : terms) config.terms.push_back(decodeTerm(term));
    config.minCtcScore = optionalFloat(record, "minCtcScore");
    config.minSimilarity = optionalFloat(record, "minSimilarity");
    config.minCombinedConfidence = optionalFloat(record, "minCombinedConfidence");
    if (const auto* value = member(record, "minTermLength")) config.minTermLength = KeyedCoding::toInt(*value, "minTermLength");
    return config;
}

std::string CustomVocabularyConfig::toJSON() const {
    KeyedCoding::Record record;
    if (alpha) record["alpha"] = KeyedCoding::floatNumber(*alpha);
    record["terms"] = KeyedCoding::Record::array();
    for (const auto& term : terms) record["terms"].push_back(encodeTerm(term));
    if (minCtcScore) record["minCtcScore"] = KeyedCoding::floatNumber(*minCtcScore);
    if (minSimilarity) record["minSimilarity"] = KeyedCoding::floatNumber(*minSimilarity);
    if (minCombinedConfidence) record["minCombinedConfidence"] = KeyedCoding::floatNumber(*minCombinedConfidence);
    if (minTermLength) record["minTermLength"] = *minTermLength;
    return record.dump();
}

}  // namespace korvane
