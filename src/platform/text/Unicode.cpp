#include "platform/text/Unicode.h"

#include <unicode/brkiter.h>
#include <unicode/normalizer2.h>
#include <unicode/unistr.h>
#include <unicode/ustring.h>

#include <memory>

namespace platform::text {

namespace {
icu::UnicodeString fromUtf8(std::string_view s) {
    return icu::UnicodeString::fromUTF8(icu::StringPiece(s.data(), static_cast<int32_t>(s.size())));
}

std::string toStd(const icu::UnicodeString& s) {
    std::string out;
    s.toUTF8String(out);
    return out;
}

const icu::Normalizer2& nfd() {
    UErrorCode status = U_ZERO_ERROR;
    return *icu::Normalizer2::getNFDInstance(status);
}

const icu::Normalizer2& nfc() {
    UErrorCode status = U_ZERO_ERROR;
    return *icu::Normalizer2::getNFCInstance(status);
}
}  // namespace

std::u16string toUtf16(std::string_view utf8) {
    auto u = fromUtf8(utf8);
    return std::u16string(reinterpret_cast<const char16_t*>(u.getBuffer()), static_cast<std::size_t>(u.length()));
}

std::string toUtf8(std::u16string_view utf16) {
    icu::UnicodeString u(reinterpret_cast<const UChar*>(utf16.data()), static_cast<int32_t>(utf16.size()));
    return toStd(u);
}

std::string repairUtf8(std::string_view bytes) { return toStd(fromUtf8(bytes)); }

std::vector<std::string> graphemeClusters(std::string_view utf8) {
    std::vector<std::string> out;
    auto u = fromUtf8(utf8);
    if (u.isEmpty()) return out;
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> it(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status) || !it) {  // no break data: fall back to code points
        for (int32_t i = 0; i < u.length(); i = u.moveIndex32(i, 1)) out.push_back(toStd(u.tempSubStringBetween(i, u.moveIndex32(i, 1))));
        return out;
    }
    it->setText(u);
    int32_t start = it->first();
    for (int32_t end = it->next(); end != icu::BreakIterator::DONE; start = end, end = it->next())
        out.push_back(toStd(u.tempSubStringBetween(start, end)));
    return out;
}

std::string decomposed(std::string_view utf8) {
    UErrorCode status = U_ZERO_ERROR;
    auto result = nfd().normalize(fromUtf8(utf8), status);
    return U_SUCCESS(status) ? toStd(result) : std::string(utf8);
}

std::string composed(std::string_view utf8) {
    UErrorCode status = U_ZERO_ERROR;
    auto result = nfc().normalize(fromUtf8(utf8), status);
    return U_SUCCESS(status) ? toStd(result) : std::string(utf8);
}

bool canonicallyEquivalent(std::string_view a, std::string_view b) {
    if (a == b) return true;
    return decomposed(a) == decomposed(b);
}

std::string lowercased(std::string_view utf8) {
    auto u = fromUtf8(utf8);
    u.toLower(icu::Locale::getRoot());
    return toStd(u);
}

std::string uppercased(std::string_view utf8) {
    auto u = fromUtf8(utf8);
    u.toUpper(icu::Locale::getRoot());
    return toStd(u);
}

}  // namespace platform::text
