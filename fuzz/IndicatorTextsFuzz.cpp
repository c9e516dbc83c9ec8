// Links: velto_core
// The stored indicator variant, the looks' texts for a partial transcript and
// the two-line head truncation of the transcript bar.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/text/Unicode.h"
#include "velto/core/OverlayVariant.h"
#include "velto/core/indicators/CornerHUDLayout.h"
#include "velto/core/indicators/GhostLayout.h"
#include "velto/core/indicators/PillLayout.h"
#include "velto/core/indicators/StatusHUDLayout.h"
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

    const std::string ghost = velto::GhostLayout::displayText(velto::OverlayPhase::recording, input);
    if (velto::kit::graphemeCount(ghost) > velto::GhostLayout::partialTail + 1) std::abort();
    const std::string preview = velto::StatusHUDLayout::partialPreview(velto::OverlayPhase::recording, input).text;
    if (velto::kit::graphemeCount(preview) > velto::StatusHUDLayout::partialTail + 1) std::abort();
    if (velto::CornerHUDLayout::displayText(velto::OverlayPhase::transcribing, input) != velto::CornerHUDLayout::transcribingText)
        std::abort();

    // Ten points a character; the first byte picks a width from two characters up.
    if (size == 0) return 0;
    const velto::kit::TextMeasure measure = [](std::string_view line) { return 10.0 * double(velto::kit::graphemeCount(line)); };
    const double width = 20 + double(data[0] % 160);
    for (std::size_t maxLines : {1u, 2u}) {
        const auto lines = velto::kit::headTruncatedLines(input, width, maxLines, measure);
        if (lines.size() > maxLines) std::abort();
        for (const auto& line : lines) {
            if (measure(line) > width) std::abort();
            if (!platform::text::isValidUtf8(line)) std::abort();
        }
    }
    return 0;
}
