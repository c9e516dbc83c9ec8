#pragma once

#include <string>
#include <string_view>
#include <vector>

// Unicode helpers over UTF-8 strings (ICU underneath). Invalid UTF-8 is
// repaired to U+FFFD wherever text enters through these functions. All of them
// are safe to call from several threads; plain ASCII takes a fast path.
namespace platform::text {

std::u16string toUtf16(std::string_view utf8);
std::string toUtf8(std::u16string_view utf16);

// The bytes as UTF-8 with every invalid sequence replaced by U+FFFD.
std::string repairUtf8(std::string_view bytes);

// True when the bytes are well-formed UTF-8: no overlong form, no surrogate, nothing above
// U+10FFFF, no truncated sequence. For readers that must refuse bad text rather than repair it.
bool isValidUtf8(std::string_view bytes);

// The Unicode scalars of the text, in order; every invalid sequence is one U+FFFD, as in
// repairUtf8.
std::u32string scalars(std::string_view utf8);
// scalars(utf8).size(), counted no further than `limit` + 1: a result above `limit` says only
// that the text holds more, in time bounded by the limit.
std::size_t scalarCount(std::string_view utf8, std::size_t limit);

// User-perceived characters (extended grapheme clusters), in order: "e" + U+0301,
// a flag, an emoji with its skin tone and CR LF are one character each.
std::vector<std::string> graphemeClusters(std::string_view utf8);

// Canonical decomposition (NFD) and composition (NFC). NFKC, NFKD, diacritic folding and
// map keys: Normalization.h.
std::string decomposed(std::string_view utf8);
std::string composed(std::string_view utf8);

// True when the two texts are canonically equivalent ("é" and "e" + U+0301).
bool canonicallyEquivalent(std::string_view a, std::string_view b);

// Full Unicode case mapping with the root locale, so the same in every process locale
// (no Turkish dotless i): "STRASSE" from "straße", final sigma in context.
std::string lowercased(std::string_view utf8);
std::string uppercased(std::string_view utf8);

// The text without the UTF-8 byte-order marks (EF BB BF) at its start, which some editors write at
// the start of a file: every one of them, since a file passed through two such editors has two.
inline std::string_view withoutByteOrderMark(std::string_view text) {
    constexpr std::string_view mark = "\xEF\xBB\xBF";
    while (text.starts_with(mark)) text.remove_prefix(mark.size());
    return text;
}

}  // namespace platform::text
