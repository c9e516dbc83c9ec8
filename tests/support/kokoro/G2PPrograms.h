#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include "support/ml/TinyBundle.h"

// Tiny grapheme-to-phoneme programs. The English pair copies the word: the decoder's step with
// position ids p predicts the encoder's id at p - 1 (so the first step gives the first grapheme's
// id and the step after the last grapheme the end token). The multilingual pair copies the bytes
// after the language prefix, then ends.
namespace testsupport::g2p {

inline constexpr std::size_t englishLogitsSize = 64;
inline constexpr std::size_t multilingualLogitsSize = 264;

enum class EnglishDecoder {
    copy,
    // Predicts neverEndingToken at every step.
    neverEnds,
    // Predicts the end token (2) at once.
    endsAtOnce,
};
inline constexpr std::int32_t neverEndingToken = 10;

// "G2PEncoder"; without its output it returns "hidden" instead of "encoder_hidden_states".
TinyBundle englishEncoder(bool withOutput = true);
// "G2PDecoder"; without its output it returns "scores" instead of "logits".
TinyBundle englishDecoder(EnglishDecoder behaviour = EnglishDecoder::copy, bool withOutput = true);
// "g2p_vocab.json": "a" to "z" as 10 to 35, each id's phoneme its own letter, "'" as 36 with the
// phoneme "ʔ"; the special ids keep their defaults (1, 2, 3).
std::string englishVocabJson();
// Both bundles and the vocabulary in `folder`.
void writeEnglishFolder(const std::filesystem::path& folder, EnglishDecoder behaviour = EnglishDecoder::copy);

// "MultilingualG2PEncoder" and "MultilingualG2PDecoder"; the decoder copies what follows the
// first `prefixBytes` bytes.
TinyBundle multilingualEncoder();
TinyBundle multilingualDecoder(std::size_t prefixBytes);

}  // namespace testsupport::g2p
