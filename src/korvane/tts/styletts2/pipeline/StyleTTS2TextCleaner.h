#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// The symbol table of the StyleTTS2 models: the pad "$", 16 punctuation characters, the ASCII
// letters and 108 IPA characters, 177 symbols with their ids in that order. A symbol is one
// user-perceived character; characters compare under canonical equivalence. The tables are
// built once, on first use, and are safe from any thread.
namespace korvane::StyleTTS2TextCleaner {

inline constexpr std::string_view padSymbol = "$";
inline constexpr std::string_view punctuation = ";:,.!?\u00a1\u00bf\u2014\u2026\"\u00ab\u00bb\u201c\u201d ";
inline constexpr std::string_view letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
inline constexpr std::string_view ipaLetters =
    "\u0251\u0250\u0252\u00e6\u0253\u0299\u03b2\u0254\u0255\u00e7\u0257\u0256\u00f0\u02a4\u0259\u0258\u025a\u025b\u025c\u025d"
    "\u025e\u025f\u0284\u0261\u0260\u0262\u029b\u0266\u0267\u0127\u0265\u029c\u0268\u026a\u029d\u026d\u026c\u026b\u026e\u029f"
    "\u0271\u026f\u0270\u014b\u0273\u0272\u0274\u00f8\u0275\u0278\u03b8\u0153\u0276\u0298\u0279\u027a\u027e\u027b\u0280\u0281"
    "\u027d\u0282\u0283\u0288\u02a7\u0289\u028a\u028b\u2c71\u028c\u0263\u0264\u028d\u03c7\u028e\u028f\u0291\u0290\u0292\u0294"
    "\u02a1\u0295\u02a2\u01c0\u01c1\u01c2\u01c3\u02c8\u02cc\u02d0\u02d1\u02bc\u02b4\u02b0\u02b1\u02b2\u02b7\u02e0\u02e4\u02de"
    "\u2193\u2191\u2192\u2197\u2198'\u0329'\u1d7b";

// The symbols in id order.
const std::vector<std::string>& symbols();
// Symbol (in NFC) to id.
const std::unordered_map<std::string, std::int32_t>& dictionary();
std::int32_t vocabularySize();

// The id of each character of the text that is a symbol, in order (the others are skipped),
// after the pad's id 0 when `prependPad`.
std::vector<std::int32_t> encode(std::string_view text, bool prependPad);

}  // namespace korvane::StyleTTS2TextCleaner
