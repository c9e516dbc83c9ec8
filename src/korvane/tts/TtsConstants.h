#pragma once

#include <string_view>

namespace korvane::TtsConstants {

inline constexpr std::string_view recommendedVoice = "af_heart";

}  // namespace korvane::TtsConstants
