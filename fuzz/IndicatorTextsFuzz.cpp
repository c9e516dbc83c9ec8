// Links: velto_core
// The stored indicator variant and the pill's label for a partial transcript.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/text/Unicode.h"
#include "velto/core/OverlayVariant.h"
#include "velto/core/indicators/PillLayout.h"
#include "velto/core/kit/TextTruncation.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);

    // Any stored name reads as a variant; only a variant's own name reads as that variant.
    const velto::OverlayVariant variant = velto::overlayVariantFromRawValue(input);
    if (variant != velto::OverlayVariant::pill && velto::rawValue(variant) != input) std::abort();

    // The label keeps valid text valid and holds at most the tail and its leading ellipsis.
    const std::string label = velto::PillLayout::labelText(velto::OverlayPhase::recording, input, double(size));
    if (platform::text::isValidUtf8(input) && !platform::text::isValidUtf8(label)) std::abort();
    if (velto::kit::graphemeCount(label) > velto::PillLayout::partialTail + 1) std::abort();
    return 0;
}
