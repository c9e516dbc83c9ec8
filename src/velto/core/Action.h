#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/sys/Uuid.h"

namespace velto {

// How a voice action's body is run.
enum class ActionType { applescript, shell, url };

inline constexpr std::array<ActionType, 3> allActionTypes{ActionType::applescript, ActionType::shell, ActionType::url};

std::string_view rawValue(ActionType type);
std::optional<ActionType> actionTypeFromRawValue(std::string_view raw);

// A spoken phrase that runs something instead of inserting text.
struct Action {
    platform::sys::Uuid id;
    std::vector<std::string> phrases;  // any one of them triggers the action
    ActionType type = ActionType::applescript;
    std::string body;  // script source, command line or URL, by type

    bool operator==(const Action&) const = default;
};

}  // namespace velto
