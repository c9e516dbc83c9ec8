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
        out.push_back({offset, rule >= UBRK_LINE_HARD && rule < UBRK_LINE_HARD_LIMIT});
    });
    if (!broken) {
        out.clear();
        if (!utf8.empty()) out.push_back({utf8.size(), false});
    }
    return out;
}

}  // namespace platform::text
