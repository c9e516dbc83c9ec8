#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "korvane/tts/magpie/pipeline/preprocess/tokenizers/MagpieLanguageTokenizer.h"
#include "platform/sys/Error.h"

// Reading the JSON files of the Magpie tokenizers. They come from the model hub, so they are
// outside input: anything that is not the expected shape is a DecodingError. Every text that is
// later used as a look-up key (map keys, list entries, mapped tokens) is stored in NFC.
namespace korvane::MagpieDictionaryFile {

using StringListMap = std::unordered_map<std::string, std::vector<std::string>>;
using StringMap = std::unordered_map<std::string, std::string>;

// The largest tokenizer files are dictionaries of a few megabytes; far larger ones are refused.
inline constexpr std::size_t maximumFileBytes = std::size_t{64} << 20;

// Whether anything is at the path (a broken link counts as nothing).
bool isPresent(const std::filesystem::path& path);
// The whole file; platform::SystemError when it cannot be read, DecodingError::dataCorrupted
// when it is larger than maximumFileBytes.
std::string read(const std::filesystem::path& path);

// The contents of a required file; MagpieError::tokenizerDataMissing(language, file name) when
// nothing is there.
std::string readRequired(const std::filesystem::path& path, const std::string& language);

// An optional file parsed: nothing when it is absent, and nothing with a warning when it cannot be
// read or parsed.
void warnUnreadable(const std::filesystem::path& path, const platform::Error& error);
template <typename Parse>
auto readOptional(const std::filesystem::path& path, Parse&& parse) -> std::optional<std::invoke_result_t<Parse, std::string_view>> {
    if (!isPresent(path)) return std::nullopt;
    try {
        return parse(read(path));
    } catch (const platform::Error& error) {
        warnUnreadable(path, error);
        return std::nullopt;
    }
}

// An object of integer ids; a value that is not a whole number within 32 bits is a
// DecodingError::typeMismatch naming its key.
MagpieTokenMap parseTokenMap(std::string_view json);
// An object of lists of texts.
StringListMap parseStringListMap(std::string_view json);
// An object of texts.
StringMap parseStringMap(std::string_view json);
// A list of texts.
std::vector<std::string> parseStringList(std::string_view json);

}  // namespace korvane::MagpieDictionaryFile
