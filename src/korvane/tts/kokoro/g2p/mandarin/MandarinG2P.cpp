#include "korvane/tts/kokoro/g2p/mandarin/MandarinG2P.h"

#include <algorithm>
#include <array>
#include <unordered_map>

#include "korvane/shared/AppLogger.h"
#include "korvane/shared/StringUtils.h"
#include "korvane/tts/kokoro/KokoroAneConstants.h"
#include "korvane/tts/kokoro/KokoroAneError.h"
#include "korvane/tts/kokoro/g2p/mandarin/MandarinBopomofoMap.h"
#include "korvane/tts/kokoro/g2p/mandarin/MandarinCharacters.h"
#include "korvane/tts/kokoro/g2p/mandarin/MandarinErhua.h"
#include "korvane/tts/kokoro/g2p/mandarin/MandarinG2pwModel.h"
#include "korvane/tts/kokoro/g2p/mandarin/MandarinNumberNormalizer.h"
#include "korvane/tts/kokoro/g2p/mandarin/MandarinPolyphoneCatalog.h"
#include "korvane/tts/kokoro/g2p/mandarin/MandarinToneSandhi.h"
#include "platform/concurrency/Cancellation.h"
#include "platform/text/CharacterProperties.h"
#include "platform/text/TextBreaks.h"

namespace korvane {

namespace {

using Syllables = std::vector<MandarinPinyinNormalizer::Syllable>;
using Segment = MandarinG2P::Segment;

const AppLogger& logger() {
    static const AppLogger instance("MandarinG2P");
    return instance;
}

bool isWhiteSpace(char32_t c) {
    return platform::text::isWhiteSpace(c);
}

const std::unordered_map<std::string_view, std::string_view>& punctuationForms() {
    static const std::unordered_map<std::string_view, std::string_view> forms = {
        {"，", ","}, {"、", ","}, {"。", "."}, {"！", "!"},      {"？", "?"},      {"；", ";"},      {"：", ":"},
        {"（", "("}, {"）", ")"}, {"／", "/"}, {"「", "\u201c"}, {"『", "\u201c"}, {"」", "\u201d"}, {"』", "\u201d"},
    };
    return forms;
}

std::vector<std::string> characters(std::string_view text) {
    const auto boundaries = MandarinCharacters::boundaries(text);
    std::vector<std::string> chars;
    chars.reserve(boundaries.size());
    for (std::size_t k = 1; k < boundaries.size(); ++k)
        chars.emplace_back(text.substr(boundaries[k - 1], boundaries[k] - boundaries[k - 1]));
    return chars;
}

std::string joined(const std::vector<std::string>& chars, std::size_t begin, std::size_t end) {
    std::string text;
    for (std::size_t k = begin; k < end; ++k) text += chars[k];
    return text;
}

Segment pinyinSegment(std::vector<std::string> readings, std::int64_t count) {
    Segment segment;
    segment.kind = Segment::Kind::pinyin;
    segment.pinyin = std::move(readings);
    segment.hanziCount = count;
    return segment;
}

Segment textSegment(Segment::Kind kind, std::string text) {
    Segment segment;
    segment.kind = kind;
    segment.text = std::move(text);
    return segment;
}

// Syllable tokens join the pending syllables; bopomofo tokens go out verbatim.
void emitLexiconHit(const std::vector<MandarinCustomLexicon::Token>& tokens, std::vector<Segment>& segments) {
    using Kind = MandarinCustomLexicon::Token::Kind;
    Syllables syllables;
    std::string bopomofo;
    auto flush = [&] {
        if (!syllables.empty()) {
            Segment segment;
            segment.kind = Segment::Kind::syllables;
            segment.syllables = std::move(syllables);
            segments.push_back(std::move(segment));
            syllables.clear();
        }
        if (!bopomofo.empty()) {
            segments.push_back(textSegment(Segment::Kind::literal, std::move(bopomofo)));
            bopomofo.clear();
        }
    };
    for (const auto& token : tokens) {
        if (token.kind == Kind::syllable) {
            if (!bopomofo.empty()) flush();
            syllables.push_back(token.syllable);
        } else {
            if (!syllables.empty()) flush();
            bopomofo += token.bopomofo;
        }
    }
    flush();
}

bool isAsciiBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// The end of the piece that starts at `start`: the rest of the text when it fits in one piece,
// else just after the last blank or clause mark in the second half of a piece's length (never
// inside a number), else a scalar boundary.
std::size_t pieceEnd(std::string_view text, std::size_t start) {
    constexpr std::size_t length = MandarinG2P::pieceBytes;
    if (text.size() - start <= length) return text.size();
    static constexpr std::array<std::string_view, 6> clauseMarks = {"\u3002", "\uff0c", "\uff01", "\uff1f", "\uff1b", "\u3001"};
    const std::size_t limit = start + length;
    for (std::size_t at = limit; at > start + length / 2; --at) {
        if (isAsciiBlank(text[at - 1])) return at;
        if (at >= 3 && std::find(clauseMarks.begin(), clauseMarks.end(), text.substr(at - 3, 3)) != clauseMarks.end()) return at;
    }
    std::size_t at = limit;
    while (at > start + 1 && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) --at;
    return at;
}

}  // namespace

MandarinG2P::MandarinG2P(MandarinPinyinDict dict, std::optional<MandarinJiebaHmm> jiebaHmm, std::shared_ptr<MandarinG2pwModel> g2pw)
    : dict_(std::move(dict)), jiebaHmm_(std::move(jiebaHmm)), g2pw_(std::move(g2pw)) {}

MandarinG2P::MandarinG2P(MandarinPinyinDict dict, MandarinCustomLexicon customLexicon)
    : dict_(std::move(dict)), customLexicon_(std::move(customLexicon)) {}

bool MandarinG2P::looksLikeHanzi(std::string_view text) {
    return platform::text::anyScalar(text, [](char32_t c) { return (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0x3400 && c <= 0x4DBF); });
}

std::string MandarinG2P::normalizeText(std::string_view text) {
    std::string out;
    bool inWhiteSpace = false;
    for (const auto& character : characters(text)) {
        if (platform::text::isWhiteSpace(character)) {
            if (!inWhiteSpace && !out.empty()) out += ' ';
            inWhiteSpace = true;
            continue;
        }
        inWhiteSpace = false;
        const auto form = punctuationForms().find(character);
        out += form != punctuationForms().end() ? std::string(form->second) : character;
    }
    return std::string(MandarinCharacters::trimmed(out, isWhiteSpace));
}

MandarinG2P::SegmentResult MandarinG2P::segment(const std::vector<std::string>& chars) const {
    SegmentResult result;
    auto& segments = result.segments;
    std::string literal;
    std::size_t runStart = 0;
    std::size_t runEnd = 0;  // the run is [runStart, runEnd)
    const auto phraseLimit = static_cast<std::size_t>(std::max<std::int64_t>(dict_.maxPhraseCharCount(), 2));
    const auto& phrases = dict_.phrases();
    const auto& singles = dict_.singles();
    const auto& punctuation = MandarinBopomofoMap::allowedPunctuation();

    auto flushLiteral = [&] {
        if (literal.empty()) return;
        segments.push_back(textSegment(Segment::Kind::literal, std::move(literal)));
        literal.clear();
    };
    auto flushHanziRun = [&] {
        if (runEnd == runStart) return;
        flushLiteral();
        std::vector<std::size_t> wordLengths;
        if (jiebaHmm_) {
            for (const auto& word : jiebaHmm_->segment(joined(chars, runStart, runEnd)))
                wordLengths.push_back(MandarinCharacters::count(word));
        } else {
            wordLengths.assign(runEnd - runStart, 1);
        }
        std::size_t at = runStart;
        for (std::size_t length : wordLengths) {
            length = std::min(length, runEnd - at);
            if (length >= 2) {
                if (const auto found = phrases.find(MandarinCharacters::key(joined(chars, at, at + length))); found != phrases.end()) {
                    segments.push_back(pinyinSegment(found->second, static_cast<std::int64_t>(length)));
                    at += length;
                    continue;
                }
            }
            for (std::size_t position = at; position < at + length; ++position) {
                const auto scalar = platform::text::firstScalar(chars[position]);
                const auto found = scalar ? singles.find(static_cast<std::uint32_t>(*scalar)) : singles.end();
                if (found != singles.end() && !found->second.empty()) {
                    if (found->second.size() > 1)
                        result.targets.push_back({static_cast<std::int64_t>(segments.size()), static_cast<std::int64_t>(position)});
                    segments.push_back(pinyinSegment({found->second.front()}, 1));
                } else {
                    segments.push_back(textSegment(Segment::Kind::literal, chars[position]));
                }
            }
            at += length;
        }
        runStart = runEnd = 0;
    };

    std::size_t i = 0;
    while (i < chars.size()) {
        const std::string& c = chars[i];
        if (punctuation.contains(c)) {
            flushHanziRun();
            flushLiteral();
            segments.push_back(textSegment(Segment::Kind::punctuation, c));
            ++i;
            continue;
        }
        if (static_cast<unsigned char>(c.front()) < 0x80) {
            flushHanziRun();
            literal += c;
            ++i;
            continue;
        }
        if (auto hit = customLexicon_.longestMatch(chars, static_cast<std::int64_t>(i))) {
            flushHanziRun();
            flushLiteral();
            emitLexiconHit(hit->tokens, segments);
            i += static_cast<std::size_t>(hit->length);
            continue;
        }
        const std::size_t remaining = chars.size() - i;
        bool phraseFound = false;
        if (remaining >= 2) {
            for (std::size_t length = std::min(remaining, phraseLimit); length >= 2; --length) {
                const auto found = phrases.find(MandarinCharacters::key(joined(chars, i, i + length)));
                if (found == phrases.end()) continue;
                flushHanziRun();
                flushLiteral();
                segments.push_back(pinyinSegment(found->second, static_cast<std::int64_t>(length)));
                i += length;
                phraseFound = true;
                break;
            }
        }
        if (phraseFound) continue;
        if (runEnd == runStart) runStart = runEnd = i;
        ++runEnd;
        ++i;
    }
    flushHanziRun();
    flushLiteral();
    return result;
}

std::optional<std::string> MandarinG2P::phonemizePiece(std::string_view text) const {
    const std::string normalized = normalizeText(MandarinNumberNormalizer::normalize(text));
    if (normalized.empty()) return std::nullopt;
    const auto chars = characters(normalized);
    auto [segments, targets] = segment(chars);

    if (g2pw_ && !targets.empty()) {
        std::vector<std::int64_t> positions;
        positions.reserve(targets.size());
        for (const auto& target : targets) positions.push_back(target.charPos);
        try {
            const auto chosen = g2pw_->disambiguate(chars, positions);
            for (const auto& target : targets) {
                if (const auto found = chosen.find(target.charPos); found != chosen.end()) {
                    segments[static_cast<std::size_t>(target.segmentIdx)] =
                        textSegment(Segment::Kind::bopomofoOverride, MandarinPolyphoneCatalog::toneDigitForm(found->second));
                }
            }
        } catch (const std::exception& error) {
            logger().warning("g2pW disambiguation failed (" + platform::describe(error) + ") \u2014 falling back to dict pick");
        }
    }

    std::string output;
    Syllables pending;
    auto flushPending = [&] {
        if (pending.empty()) return;
        MandarinErhua::merge(pending);
        MandarinToneSandhi::apply(pending);
        for (const auto& syllable : pending) {
            if (const auto encoded = MandarinBopomofoMap::encode(syllable.base, syllable.tone, syllable.erhua)) {
                output += *encoded;
            } else {
                logger().warning("Mandarin G2P dropped untranslatable syllable '" + syllable.base + std::to_string(syllable.tone) + "'");
            }
        }
        pending.clear();
    };
    for (const auto& segment : segments) {
        switch (segment.kind) {
            case Segment::Kind::pinyin:
                for (const auto& reading : segment.pinyin) pending.push_back(MandarinPinyinNormalizer::normalize(reading));
                break;
            case Segment::Kind::syllables:
                pending.insert(pending.end(), segment.syllables.begin(), segment.syllables.end());
                break;
            case Segment::Kind::punctuation:
            case Segment::Kind::literal:
            case Segment::Kind::bopomofoOverride:
                flushPending();
                output += segment.text;
                break;
        }
    }
    flushPending();
    return output;
}

std::string MandarinG2P::phonemize(std::string_view text, const std::stop_token& stop) const {
    std::string output;
    // Counted as it grows: characters of many combining marks make long outputs of few characters.
    platform::text::GraphemeTally length;
    bool anyText = false;
    for (std::size_t start = 0; start < text.size();) {
        platform::concurrency::throwIfCancelled(stop);
        const std::size_t end = pieceEnd(text, start);
        if (const auto piece = phonemizePiece(text.substr(start, end - start))) {
            anyText = true;
            // A blank at the cut reads as the one space the whole text would have kept there.
            const bool blank = !output.empty() && !piece->empty() && isAsciiBlank(text[start - 1]);
            const std::string added = blank ? " " + *piece : *piece;
            output += added;
            length.append(added);
        }
        start = end;
        if (static_cast<std::int64_t>(length.count()) > KokoroAneConstants::maxPhonemeLength) break;
    }
    if (!anyText) throw KokoroAneError::inputProcessingFailed("(empty input)");
    if (output.empty())
        throw KokoroAneError::inputProcessingFailed("Mandarin G2P produced no phonemes for input " + StringUtils::quotedExcerpt(text));
    return output;
}

}  // namespace korvane
