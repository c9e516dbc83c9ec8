// The CTC vocabulary file's contents: decimal ids to token texts.
#include <nlohmann/json.hpp>
#include <utility>
#include <vector>

#include "korvane/asr/parakeet/slidingwindow/customvocabulary/CtcModels.h"
#include "korvane/shared/DecodingError.h"
#include "platform/text/NumberParsing.h"

namespace korvane {

namespace {

// Reads the top-level object's string entries in file order without building a document, and
// notes whether the whole document is an object of strings.
class StringEntries final : public nlohmann::json_sax<nlohmann::json> {
public:
    std::vector<std::pair<std::string, std::string>> entries;
    bool objectOfStrings = true;

    bool null() override { return otherValue(); }
    bool boolean(bool) override { return otherValue(); }
    bool number_integer(number_integer_t) override { return otherValue(); }
    bool number_unsigned(number_unsigned_t) override { return otherValue(); }
    bool number_float(number_float_t, const string_t&) override { return otherValue(); }
    bool binary(binary_t&) override { return otherValue(); }
    bool string(string_t& value) override {
        if (depth_ == 0) objectOfStrings = false;
        if (depth_ == 1 && objectOfStrings) entries.emplace_back(std::move(key_), std::move(value));
        return true;
    }
    bool key(string_t& key) override {
        if (depth_ == 1) key_ = std::move(key);
        return true;
    }
    bool start_object(std::size_t) override {
        if (depth_ == 1) objectOfStrings = false;
        ++depth_;
        return true;
    }
    bool start_array(std::size_t) override {
        if (depth_ <= 1) objectOfStrings = false;
        ++depth_;
        return true;
    }
    bool end_object() override { return --depth_, true; }
    bool end_array() override { return --depth_, true; }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

private:
    bool otherValue() {
        if (depth_ <= 1) objectOfStrings = false;
        return true;
    }

    int depth_ = 0;
    std::string key_;
};

}  // namespace

CtcModels::Vocabulary CtcModels::parseVocabulary(std::string_view json) {
    StringEntries reader;
    if (!nlohmann::json::sax_parse(json, &reader)) throw DecodingError::dataCorrupted();
    Vocabulary vocabulary;
    if (!reader.objectOfStrings) return vocabulary;
    for (auto& [key, token] : reader.entries) {
        if (const auto id = platform::text::parseInteger<int>(key)) vocabulary.insert_or_assign(*id, std::move(token));
    }
    return vocabulary;
}

}  // namespace korvane
