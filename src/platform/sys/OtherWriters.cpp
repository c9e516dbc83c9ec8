#include "platform/sys/OtherWriters.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "platform/sys/Accounts.h"

namespace platform::sys {

namespace {

// Names beyond these are counted, so that a group of thousands makes no endless message.
constexpr std::size_t namesShown = 5;

std::string listed(const std::vector<std::string>& names) {
    std::string text;
    const std::size_t shown = std::min(names.size(), namesShown);
    for (std::size_t i = 0; i < shown; ++i) {
        if (i > 0) text += i + 1 == names.size() ? " and " : ", ";
        text += names[i];
    }
    if (names.size() > shown) text += " and " + std::to_string(names.size() - shown) + " more";
    return text;
}

std::string groupWriters(gid_t gid) {
    const Accounts& accounts = Accounts::current();
    const auto self = accounts.account(::geteuid());
    const auto group = accounts.group(gid);
    if (!group) return "its group gid " + std::to_string(gid) + ", which the group database does not name";

    std::vector<std::string> others;
    for (const auto& member : group->members)
        if ((!self || member != self->name) && std::find(others.begin(), others.end(), member) == others.end()) others.push_back(member);

    const std::string named = "its group " + group->name + " (gid " + std::to_string(gid) + ")";
    if (!others.empty()) return named + ", whose members include " + listed(others);
    if (self && self->primaryGroup == gid && group->name == self->name) return {};  // the user's own private group
    return named + ", which is not this user's own group";
}

}  // namespace

std::optional<std::string> otherWriters(const struct stat& folder) {
    if ((folder.st_mode & S_IWOTH) != 0) return "every account";
    if ((folder.st_mode & S_IWGRP) == 0) return std::nullopt;
    auto writers = groupWriters(folder.st_gid);
    if (writers.empty()) return std::nullopt;
    return writers;
}

std::string modeText(mode_t mode) {
    char text[8];
    std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
    return text;
}

}  // namespace platform::sys
