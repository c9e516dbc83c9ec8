#include "platform/text/Normalization.h"

#include <unicode/bytestream.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>

#include "platform/text/IcuText.h"
#include "platform/text/Unicode.h"

namespace platform::text {

using detail::isAscii;
using detail::unicodeFromUtf8;
using detail::utf8FromUnicode;

namespace {
using Instance = const icu::Normalizer2* (*)(UErrorCode&);

const icu::Normalizer2* nfc(UErrorCode& status) {
    return icu::Normalizer2::getNFCInstance(status);
}
const icu::Normalizer2* nfd(UErrorCode& status) {
    return icu::Normalizer2::getNFDInstance(status);
}
const icu::Normalizer2* nfkc(UErrorCode& status) {
    return icu::Normalizer2::getNFKCInstance(status);
}
const icu::Normalizer2* nfkd(UErrorCode& status) {
    return icu::Normalizer2::getNFKDInstance(status);
}

// ICU's normalisers are immutable singletons, safe from any thread. The data is built into the
// library, so a failure to load them means a broken installation: the text then stays as it is.
std::string normalized(std::string_view utf8, Instance instance) {
    if (isAscii(utf8)) return std::string(utf8);  // ASCII is in every normalisation form
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* normalizer = instance(status);
    if (U_FAILURE(status)) return repairUtf8(utf8);
    if (!isValidUtf8(utf8)) {  // ICU's UTF-8 path would pass bad bytes through; repair them first
        auto result = normalizer->normalize(unicodeFromUtf8(utf8), status);
        return U_SUCCESS(status) ? utf8FromUnicode(result) : repairUtf8(utf8);
    }
    icu::StringPiece piece(utf8.data(), static_cast<int32_t>(utf8.size()));
    if (normalizer->isNormalizedUTF8(piece, status) && U_SUCCESS(status)) return std::string(utf8);
    status = U_ZERO_ERROR;
    std::string out;
    icu::StringByteSink<std::string> sink(&out, static_cast<int32_t>(utf8.size()));
    normalizer->normalizeUTF8(0, piece, sink, nullptr, status);
    return U_SUCCESS(status) ? out : std::string(utf8);
}
}  // namespace

std::string composed(std::string_view utf8) {
    return normalized(utf8, nfc);
}
std::string decomposed(std::string_view utf8) {
    return normalized(utf8, nfd);
}
std::string compatibilityComposed(std::string_view utf8) {
    return normalized(utf8, nfkc);
}
std::string compatibilityDecomposed(std::string_view utf8) {
    return normalized(utf8, nfkd);
}
std::string canonicalKey(std::string_view utf8) {
    return composed(utf8);
}

std::string diacriticsFolded(std::string_view utf8) {
    if (isAscii(utf8)) return std::string(utf8);
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* decomposer = nfd(status);
    const icu::Normalizer2* composer = nfc(status);
    if (U_FAILURE(status)) return repairUtf8(utf8);
    auto decomposedText = decomposer->normalize(unicodeFromUtf8(utf8), status);
    if (U_FAILURE(status)) return repairUtf8(utf8);
    icu::UnicodeString kept;
    for (int32_t i = 0; i < decomposedText.length();) {
        UChar32 c = decomposedText.char32At(i);
        if ((U_GET_GC_MASK(c) & U_GC_MN_MASK) == 0) kept.append(c);
        i += U16_LENGTH(c);
    }
    auto result = composer->normalize(kept, status);
    return U_SUCCESS(status) ? utf8FromUnicode(result) : utf8FromUnicode(kept);
}

}  // namespace platform::text
