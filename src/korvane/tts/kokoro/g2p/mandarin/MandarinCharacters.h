#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// User-perceived characters (extended grapheme clusters) of the Mandarin front end's texts, with a
// fast path for the scalars that fill them: ASCII and the common CJK blocks. Between two such
// scalars there is always a character boundary, and a text made only of them is already in NFC,
// so ICU is asked only about the stretches around other scalars.
namespace korvane::MandarinCharacters {

// Byte offsets of the character boundaries, from 0 to the text's size, ascending. Bytes that are
// not UTF-8 are split as ICU splits their replacement, but the offsets index the text as given.
std::vector<std::size_t> boundaries(std::string_view text);

// The number of characters.
std::size_t count(std::string_view text);

// The key under which a character or word is stored and looked up: its NFC form.
std::string key(std::string_view text);
// True when the text is its own key.
bool isKey(std::string_view text);

// The length in bytes of a fast-path scalar at the offset (ASCII other than CR and LF, the CJK
// symbols and punctuation U+3000 to U+3029, the unified ideographs U+3400 to U+4DBF and U+4E00 to
// U+9FFF, the full-width forms U+FF01 to U+FF5E), or 0.
std::size_t simpleScalarLength(std::string_view text, std::size_t offset);

// The text without the scalars at either end for which the predicate holds. The text must be
// valid UTF-8.
std::string_view trimmed(std::string_view text, bool (*predicate)(char32_t));

// The first character; the empty text for an empty text.
std::string_view firstCharacter(std::string_view text);

// The scalar of a well-formed UTF-8 sequence of one scalar; nothing for anything else.
std::optional<char32_t> singleScalar(std::string_view character);

}  // namespace korvane::MandarinCharacters
