#pragma once

#include <string>
#include <vector>

#include "korvane/tts/pockettts/tokenizer/SentencePieceTokenizer.h"

namespace testsupport::pockettts {

struct ModelPiece {
    std::string text;
    float score = 0;
    // The piece type as model files store it: 1 normal, 2 unknown, 3 control, 4 user-defined.
    int type = 1;
};

// A model file holding the pieces in order. With `withSpecs`, also the trainer spec (unigram)
// and an identity normaliser that keeps runs of spaces, so that other SentencePiece readers load
// the same vocabulary.
std::string sentencePieceModel(const std::vector<ModelPiece>& pieces, bool withSpecs = false);

korvane::SentencePieceTokenizer tokenizerOf(const std::vector<ModelPiece>& pieces);

// One piece per printable ASCII character and for U+2581, each scoring -1: a text of plain ASCII
// characters counts as its length + 1 tokens.
korvane::SentencePieceTokenizer characterTokenizer();

// A unigram-like vocabulary of `size` pieces (id 0 "<unk>" of type unknown) learnt from the
// text's substrings, scores from their counts; covers every scalar of the text.
std::vector<ModelPiece> vocabularyFor(const std::string& text, std::size_t size);

// Pseudo-words in sentences with commas, some accented letters (precomposed) and digits;
// deterministic for a seed.
std::string syntheticText(std::size_t bytes, unsigned seed = 1);

// The encoding by the plain definition: every candidate normalised and looked up on its own.
std::vector<int> referenceEncode(const korvane::SentencePieceTokenizer& tokenizer, const std::string& text);

}  // namespace testsupport::pockettts
