#pragma once

#include <string>
#include <string_view>

// Unicode normalisation of UTF-8 text beyond NFC and NFD (those are composed() and decomposed()
// in Unicode.h). Invalid UTF-8 is repaired to U+FFFD. Text already in the requested form,
// plain ASCII above all, is returned without going through ICU. Safe from any thread.
namespace platform::text {

// Compatibility composition (NFKC): a full-width "Ａ" becomes "A", "ﬁ" becomes "fi".
std::string compatibilityComposed(std::string_view utf8);

// Compatibility decomposition (NFKD): "é" becomes "e" + U+0301, "①" becomes "1".
std::string compatibilityDecomposed(std::string_view utf8);

// Diacritic-insensitive folding: canonical decomposition, every nonspacing mark (general
// category Mn) dropped, then canonical composition. "Zoë" becomes "Zoe"; letters that are not
// decomposable ("ø", "ł") and spacing marks stay.
std::string diacriticsFolded(std::string_view utf8);

// The key under which a text is stored and looked up in a map so that canonically equivalent
// texts ("é" and "e" + U+0301) meet: its NFC form.
std::string canonicalKey(std::string_view utf8);

}  // namespace platform::text
