#include "platform/text/TextBreaks.h"

#include <unicode/brkiter.h>
#include <unicode/ubrk.h>
#include <unicode/utext.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <climits>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>

#include "platform/text/Unicode.h"

namespace platform::text {

namespace {

using Factory = icu::BreakIterator* (*)(const icu::Locale&, UErrorCode&);

// One iterator of each kind per thread, reused: creating one costs far more
// than breaking a short text. Calls `visit(offset, ruleStatus)` for every
// boundary after the start, until a visit that returns a bool returns false;
// false when ICU cannot break the text.
template <class Visit>
bool forEachBoundary(std::string_view utf8, icu::BreakIterator* iterator, Visit visit) {
    if (!iterator || utf8.size() > static_cast<std::size_t>(INT32_MAX)) return false;  // break positions are 32-bit
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UText, decltype(&utext_close)> text(utext_openUTF8(nullptr, utf8.data(), static_cast<int64_t>(utf8.size()), &status),
                                                        &utext_close);
    if (U_SUCCESS(status)) iterator->setText(text.get(), status);
    if (U_FAILURE(status)) return false;
    // Drops the reference to the caller's text on every way out, a visit that throws included.
    struct Release {
        icu::BreakIterator* iterator;
        ~Release() {
            static const icu::UnicodeString noText;
            iterator->setText(noText);
        }
    } release{iterator};
    iterator->first();
    for (int32_t end = iterator->next(); end != icu::BreakIterator::DONE; end = iterator->next()) {
        if constexpr (std::is_same_v<decltype(visit(std::size_t{}, int32_t{})), bool>) {
            if (!visit(static_cast<std::size_t>(end), iterator->getRuleStatus())) break;
        } else {
            visit(static_cast<std::size_t>(end), iterator->getRuleStatus());
        }
    }
    return true;
}

std::unique_ptr<icu::BreakIterator> makeIterator(Factory factory) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> created(factory(icu::Locale::getRoot(), status));
    if (U_FAILURE(status)) created.reset();
    return created;
}

// Scalars of the last character a tally reads again before what is added.
constexpr std::size_t tallyContext = 16;

bool isHardLineBreak(int32_t rule) {
    return rule >= UBRK_LINE_HARD && rule < UBRK_LINE_HARD_LIMIT;
}

// Code point boundaries, when ICU has no break data.
std::vector<std::size_t> codePointBoundaries(std::string_view utf8) {
    std::vector<std::size_t> out{0};
    const auto length = static_cast<std::ptrdiff_t>(utf8.size());
    for (std::ptrdiff_t i = 0; i < length;) {
        U8_FWD_1(utf8.data(), i, length);
        out.push_back(static_cast<std::size_t>(i));
    }
    return out;
}

}  // namespace

std::vector<std::size_t> graphemeBoundaries(std::string_view utf8) {
    thread_local auto iterator = makeIterator(&icu::BreakIterator::createCharacterInstance);
    std::vector<std::size_t> out{0};
    if (!forEachBoundary(utf8, iterator.get(), [&](std::size_t offset, int32_t) { out.push_back(offset); }))
        return codePointBoundaries(utf8);
    return out;
}

void forEachGraphemeBoundary(std::string_view utf8, const std::function<bool(std::size_t)>& visit) {
    // A visit may break another text: the nested call then takes an iterator of its own.
    thread_local auto shared = makeIterator(&icu::BreakIterator::createCharacterInstance);
    thread_local bool busy = false;
    std::unique_ptr<icu::BreakIterator> own;
    if (busy) own = makeIterator(&icu::BreakIterator::createCharacterInstance);
    struct Claim {
        bool& busy;
        const bool was;
        ~Claim() { busy = was; }
    } claim{busy, std::exchange(busy, true)};
    icu::BreakIterator* iterator = own ? own.get() : shared.get();
    if (forEachBoundary(utf8, iterator, [&](std::size_t offset, int32_t) { return visit(offset); })) return;
    const auto length = static_cast<std::ptrdiff_t>(utf8.size());
    for (std::ptrdiff_t i = 0; i < length;) {
        U8_FWD_1(utf8.data(), i, length);
        if (!visit(static_cast<std::size_t>(i))) return;
    }
}

void forEachGrapheme(std::string_view text, const std::function<bool(std::string_view)>& visit) {
    std::string repaired;
    if (!isValidUtf8(text)) text = repaired = repairUtf8(text);
    std::size_t begin = 0;
    forEachGraphemeBoundary(text, [&](std::size_t end) {
        const std::string_view character = text.substr(begin, end - begin);
        begin = end;
        return visit(character);
    });
}

std::size_t graphemeCount(std::string_view utf8) {
    std::size_t count = 0;
    if (std::all_of(utf8.begin(), utf8.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
        // Every ASCII character is one of its own, except CR LF.
        for (std::size_t i = 0; i < utf8.size(); ++i, ++count)
            if (utf8[i] == '\r' && i + 1 < utf8.size() && utf8[i + 1] == '\n') ++i;
        return count;
    }
    std::string repaired;
    if (!isValidUtf8(utf8)) utf8 = repaired = repairUtf8(utf8);
    thread_local auto iterator = makeIterator(&icu::BreakIterator::createCharacterInstance);
    if (!forEachBoundary(utf8, iterator.get(), [&](std::size_t, int32_t) { ++count; })) return codePointBoundaries(utf8).size() - 1;
    return count;
}

std::vector<LineBreak> lineBreaks(std::string_view utf8) {
    thread_local auto iterator = makeIterator(&icu::BreakIterator::createLineInstance);
    std::vector<LineBreak> out;
    const bool broken = forEachBoundary(utf8, iterator.get(), [&](std::size_t offset, int32_t rule) {
        out.push_back({offset, isHardLineBreak(rule)});
    });
    if (!broken) {
        out.clear();
        if (!utf8.empty()) out.push_back({utf8.size(), false});
    }
    return out;
}

void GraphemeTally::append(std::string_view utf8) {
    if (utf8.empty()) return;
    std::string repaired;
    if (!isValidUtf8(utf8)) utf8 = repaired = repairUtf8(utf8);
    const std::size_t junction = tail_.size();
    const std::string text = tail_ + std::string(utf8);
    // A character that goes on past the junction was counted already.
    bool joined = junction > 0;
    std::size_t last = 0;  // where the last character starts
    forEachGraphemeBoundary(text, [&](std::size_t boundary) {
        if (boundary == junction) joined = false;
        if (boundary > junction) ++count_;
        if (boundary < text.size()) last = boundary;
        return true;
    });
    if (joined) --count_;
    // The last character's last scalars, at most.
    auto start = static_cast<std::ptrdiff_t>(text.size());
    for (std::size_t i = 0; i < tallyContext && start > static_cast<std::ptrdiff_t>(last); ++i)
        U8_BACK_1(reinterpret_cast<const uint8_t*>(text.data()), static_cast<std::ptrdiff_t>(last), start);
    tail_ = text.substr(static_cast<std::size_t>(start));
}

namespace {

// ICU finds the line breaks before a place in a text of words and blanks by reading back to the
// text's start, so a finder of line breaks gives ICU the text from a little before where breaks
// are asked for: from a letter, a blank and a letter (ASCII), where a break always falls and no
// rule reads back past the blank, so the breaks after it are those of the whole text.
constexpr std::size_t lineWindowReach = 16384;  // how far past a window's start breaks are looked for before it moves
constexpr std::size_t safeStartSearch = 4096;   // how far back a window's start is looked for

bool isAsciiLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// The last start of a window at or before `target`, not far back; 0 when there is none.
std::size_t lineWindowStart(std::string_view text, std::size_t target) {
    if (text.size() < 3) return 0;
    target = std::min(target, text.size() - 3);
    const std::size_t floor = target > safeStartSearch ? target - safeStartSearch : 0;
    for (std::size_t at = target + 1; at-- > floor;)
        if (isAsciiLetter(text[at]) && text[at + 1] == ' ' && isAsciiLetter(text[at + 2])) return at;
    return 0;
}

}  // namespace

struct BreakFinder::Icu {
    std::unique_ptr<UText, decltype(&utext_close)> text{nullptr, &utext_close};
    std::unique_ptr<icu::BreakIterator> iterator;
    std::size_t start = 0;  // of the window ICU reads

    bool read(std::string_view whole, std::size_t from) {
        UErrorCode status = U_ZERO_ERROR;
        text.reset(utext_openUTF8(text.release(), whole.data() + from, static_cast<int64_t>(whole.size() - from), &status));
        if (U_SUCCESS(status)) iterator->setText(text.get(), status);
        start = from;
        return U_SUCCESS(status);
    }
    // The first break of the window that is one of the whole text's.
    std::size_t firstKnown() const { return start == 0 ? 0 : start + 2; }
};

BreakFinder::BreakFinder(std::string_view utf8, Kind kind) : text_(utf8), kind_(kind) {
    // A copy of this thread's iterator costs far less than a new one.
    thread_local const auto characters = makeIterator(&icu::BreakIterator::createCharacterInstance);
    thread_local const auto lines = makeIterator(&icu::BreakIterator::createLineInstance);
    const auto& prototype = kind == Kind::character ? characters : lines;
    if (!prototype || utf8.size() > static_cast<std::size_t>(INT32_MAX)) return;
    auto icu = std::make_unique<Icu>();
    icu->iterator.reset(prototype->clone());
    if (icu->iterator && icu->read(utf8, 0)) icu_ = std::move(icu);
}

BreakFinder::~BreakFinder() = default;

std::optional<LineBreak> BreakFinder::following(std::size_t offset) {
    if (offset >= text_.size()) return std::nullopt;
    if (icu_) {
        if (kind_ == Kind::line && (offset < icu_->start || offset - icu_->start > lineWindowReach))
            icu_->read(text_, lineWindowStart(text_, offset));
        const int32_t found = icu_->iterator->following(static_cast<int32_t>(offset - icu_->start));
        if (found == icu::BreakIterator::DONE) return std::nullopt;
        return LineBreak{icu_->start + static_cast<std::size_t>(found),
                         kind_ == Kind::line && isHardLineBreak(icu_->iterator->getRuleStatus())};
    }
    if (kind_ == Kind::line) return LineBreak{text_.size(), false};
    auto at = static_cast<std::ptrdiff_t>(offset);
    U8_FWD_1(text_.data(), at, static_cast<std::ptrdiff_t>(text_.size()));
    return LineBreak{static_cast<std::size_t>(at), false};
}

std::optional<LineBreak> BreakFinder::preceding(std::size_t offset) {
    offset = std::min(offset, text_.size());
    if (offset == 0) return std::nullopt;
    // ICU reads an offset inside a scalar as the scalar's start; the scalar's end has the same
    // breaks before it.
    for (int i = 0; i < 3 && offset < text_.size() && (static_cast<unsigned char>(text_[offset]) & 0xC0) == 0x80; ++i) ++offset;
    if (icu_) {
        bool move = kind_ == Kind::line && (offset <= icu_->firstKnown() || offset - icu_->start > lineWindowReach);
        for (std::size_t back = 256;; back *= 2) {
            if (move) icu_->read(text_, lineWindowStart(text_, offset > back ? offset - back : 0));
            const int32_t found = icu_->iterator->preceding(static_cast<int32_t>(offset - icu_->start));
            const std::size_t at = icu_->start + static_cast<std::size_t>(std::max(found, 0));
            if (found != icu::BreakIterator::DONE && at >= icu_->firstKnown()) {
                if (at == 0) return std::nullopt;
                return LineBreak{at, kind_ == Kind::line && isHardLineBreak(icu_->iterator->getRuleStatus())};
            }
            // The break lies before the window: it starts further back.
            if (icu_->start == 0) return std::nullopt;
            move = true;
        }
    }
    if (kind_ == Kind::line) return std::nullopt;
    auto at = static_cast<std::ptrdiff_t>(offset);
    U8_BACK_1(reinterpret_cast<const uint8_t*>(text_.data()), 0, at);
    if (at == 0) return std::nullopt;
    return LineBreak{static_cast<std::size_t>(at), false};
}

BoundedCharacters::BoundedCharacters(std::string_view utf8, std::size_t longest)
    : text_(utf8), longest_(std::max<std::size_t>(longest, 1)), clusters_(utf8, BreakFinder::Kind::character) {}

std::size_t BoundedCharacters::endOf(std::size_t start) {
    if (start < clusterFrom_ || start >= clusterEnd_) {
        clusterFrom_ = start;
        clusterEnd_ = clusters_.following(start).value_or(LineBreak{text_.size()}).offset;
    }
    auto end = static_cast<std::ptrdiff_t>(start);
    const auto limit = static_cast<std::ptrdiff_t>(clusterEnd_);
    for (std::size_t scalars = 0; scalars < longest_ && end < limit; ++scalars) U8_FWD_1(text_.data(), end, limit);
    return static_cast<std::size_t>(end);
}

void forEachBoundedCharacter(std::string_view text, std::size_t longest, const std::function<bool(std::string_view)>& visit) {
    std::string repaired;
    if (!isValidUtf8(text)) text = repaired = repairUtf8(text);
    BoundedCharacters characters(text, longest);
    for (std::size_t start = 0; start < text.size();) {
        const std::size_t end = characters.endOf(start);
        if (!visit(text.substr(start, end - start))) return;
        start = end;
    }
}

std::size_t boundedCharacterCount(std::string_view text, std::size_t longest) {
    // Only a cluster of more bytes than `longest` can hold more scalars.
    if (text.size() <= longest) return graphemeCount(text);
    std::size_t count = 0;
    forEachBoundedCharacter(text, longest, [&](std::string_view) {
        ++count;
        return true;
    });
    return count;
}

}  // namespace platform::text
