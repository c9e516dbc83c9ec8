#include "velto/core/kit/PaneHeaderLayout.h"

#include "platform/text/Unicode.h"

namespace velto {

std::string PaneHeaderLayout::eyebrowText(std::string_view eyebrow) {
    return platform::text::uppercased(eyebrow);
}

}  // namespace velto
