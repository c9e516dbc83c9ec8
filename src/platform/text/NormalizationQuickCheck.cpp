#include "platform/text/NormalizationQuickCheck.h"

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>

namespace platform::text {

bool isComposedStarter(char32_t c) {
    if (c < 0x80) return true;
    const auto scalar = static_cast<UChar32>(c);
    if (u_getCombiningClass(scalar) != 0 || u_getIntPropertyValue(scalar, UCHAR_NFC_QUICK_CHECK) != UNORM_YES) return false;
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
    return U_SUCCESS(status) && nfc->hasBoundaryBefore(scalar);
}

}  // namespace platform::text
