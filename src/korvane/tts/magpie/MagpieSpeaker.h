#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string_view>

namespace korvane {

// The built-in voices. The raw value is the index of the speaker's embedding among the model's
// speaker embeddings ("speaker_<index>.npy").
enum class MagpieSpeaker : int { john = 0, sofia = 1, aria = 2, jason = 3, leo = 4 };

inline int rawValue(MagpieSpeaker speaker) {
    return static_cast<int>(speaker);
}
// 0 to 4; nothing for any other integer.
std::optional<MagpieSpeaker> magpieSpeakerFromRawValue(std::int64_t rawValue);
std::span<const MagpieSpeaker> allMagpieSpeakers();
// "John", "Sofia", "Aria", "Jason", "Leo".
std::string_view displayName(MagpieSpeaker speaker);

}  // namespace korvane

template <>
struct std::hash<korvane::MagpieSpeaker> {
    std::size_t operator()(korvane::MagpieSpeaker speaker) const noexcept { return std::hash<int>{}(static_cast<int>(speaker)); }
};
