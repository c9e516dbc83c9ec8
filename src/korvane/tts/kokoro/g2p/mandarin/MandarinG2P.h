#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "korvane/tts/kokoro/g2p/mandarin/MandarinCustomLexicon.h"
#include "korvane/tts/kokoro/g2p/mandarin/MandarinJiebaHmm.h"
#include "korvane/tts/kokoro/g2p/mandarin/MandarinPinyinDict.h"
#include "korvane/tts/kokoro/g2p/mandarin/MandarinPinyinNormalizer.h"

namespace korvane {

class MandarinG2pwModel;

// Chinese text to the phoneme string of the Kokoro Mandarin voices: numbers written out,
// punctuation normalised, the text segmented (custom lexicon, then phrases, then word
// segmentation of the rest, then single readings), polyphones settled by the g2pW model when there
// is one, erhua and tone sandhi applied, and each syllable written as bopomofo with its tone digit.
// Punctuation and text without a reading are copied through. A value; copies share the model.
class MandarinG2P {
public:
    struct Segment {
        enum class Kind { pinyin, syllables, punctuation, literal, bopomofoOverride };
        Kind kind = Kind::literal;
        // pinyin: the dictionary readings and the characters they cover.
        std::vector<std::string> pinyin;
        std::int64_t hanziCount = 0;
        // syllables: a custom-lexicon hit's syllable tokens.
        std::vector<MandarinPinyinNormalizer::Syllable> syllables;
        // punctuation, literal and bopomofoOverride: copied to the output as it stands.
        std::string text;
    };
    // A character with several single readings whose first one was taken.
    struct PolyphoneTarget {
        std::int64_t segmentIdx = 0;
        std::int64_t charPos = 0;
    };
    struct SegmentResult {
        std::vector<Segment> segments;
        std::vector<PolyphoneTarget> targets;
    };

    MandarinG2P(MandarinPinyinDict dict, std::optional<MandarinJiebaHmm> jiebaHmm, std::shared_ptr<MandarinG2pwModel> g2pw);
    MandarinG2P(MandarinPinyinDict dict, MandarinCustomLexicon customLexicon);

    // The phoneme string. Throws KokoroAneError::inputProcessingFailed for a text that is empty
    // after normalisation and for one that gives no output at all. A failing g2pW model is logged
    // and the dictionary's first readings stand.
    //
    // A text longer than `pieceBytes` is read a piece at a time, each cut after a blank or a
    // clause mark where there is one: reading stops after the piece that takes the string past
    // KokoroAneConstants::maxPhonemeLength characters, so a long text comes back too long for the
    // voice without being read to its end. Throws CancellationError when `stop` is requested
    // before a piece.
    std::string phonemize(std::string_view text, const std::stop_token& stop = {}) const;
    static constexpr std::size_t pieceBytes = 8192;

    // Whether some scalar lies in U+4E00 to U+9FFF or U+3400 to U+4DBF.
    static bool looksLikeHanzi(std::string_view text);

    // Full-width and CJK punctuation to its ASCII (or curly-quote) form, every run of white space
    // to one space, trimmed.
    static std::string normalizeText(std::string_view text);
    // One pass over the characters of a normalised text.
    SegmentResult segment(const std::vector<std::string>& chars) const;

    const MandarinPinyinDict& dict() const { return dict_; }
    const std::optional<MandarinJiebaHmm>& jiebaHmm() const { return jiebaHmm_; }
    const std::shared_ptr<MandarinG2pwModel>& g2pw() const { return g2pw_; }
    const MandarinCustomLexicon& customLexicon() const { return customLexicon_; }
    void setCustomLexicon(MandarinCustomLexicon lexicon) { customLexicon_ = std::move(lexicon); }

private:
    // One piece's phonemes; nothing when the piece is empty after normalisation.
    std::optional<std::string> phonemizePiece(std::string_view text) const;

    MandarinPinyinDict dict_;
    std::optional<MandarinJiebaHmm> jiebaHmm_;
    std::shared_ptr<MandarinG2pwModel> g2pw_;
    MandarinCustomLexicon customLexicon_;
};

}  // namespace korvane
