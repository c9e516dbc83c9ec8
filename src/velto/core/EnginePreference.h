#pragma once

#include <array>
#include <memory>
#include <optional>
#include <string_view>

#include "velto/core/EngineServices.h"

namespace platform::desktop {
class UserDefaults;
}

namespace velto {

class ASREngine;

// The user's choice of engine, stored as its raw value.
enum class EnginePreference { appleSpeech, parakeetTdtV3, parakeetStreaming };

// In this order (the menu bar's switch steps through it).
inline constexpr std::array<EnginePreference, 3> allEnginePreferences{EnginePreference::appleSpeech, EnginePreference::parakeetTdtV3,
                                                                      EnginePreference::parakeetStreaming};

std::string_view rawValue(EnginePreference preference);
// Exact (case-sensitive) match of a raw value; nothing for anything else.
std::optional<EnginePreference> enginePreferenceFromRawValue(std::string_view raw);
// The name in the download notice.
std::string_view shortName(EnginePreference preference);

// A new, unprepared engine on every call; never fails.
std::shared_ptr<ASREngine> makeEngine(EnginePreference preference, const EngineServices& services = EngineServices::standard());

inline constexpr const char* enginePreferenceKey = "dictation.engine";
inline constexpr const char* pendingEnginePreferenceKey = "dictation.pendingEngine";

// The stored choice; anything missing, unknown or retired reads as appleSpeech.
EnginePreference enginePreference(const platform::desktop::UserDefaults& defaults);
// The engine waiting for its download; nothing when none, unknown or retired.
std::optional<EnginePreference> pendingEnginePreference(const platform::desktop::UserDefaults& defaults);

}  // namespace velto
