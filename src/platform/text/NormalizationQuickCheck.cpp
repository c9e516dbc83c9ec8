#include "platform/text/NormalizationQuickCheck.h"

#include <unicode/uchar.h>
#include <unicode/unorm2.h>

namespace platform::text {

bool isComposedStarter(char32_t c) {
    if (c < 0x80) return true;
    const auto scalar = static_cast<UChar32>(c);
    return u_getCombiningClass(scalar) == 0 && u_getIntPropertyValue(scalar, UCHAR_NFC_QUICK_CHECK) == UNORM_YES;
}

}  // namespace platform::text
