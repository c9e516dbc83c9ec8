#pragma once

#include <sys/stat.h>

#include <optional>
#include <string>

namespace platform::sys {

// Who, by its mode alone, can write into a folder besides its owner: nobody when neither its group
// nor everyone may, or when the group may but it is this process's user's own private group (the
// user's primary group, listing no members but the user, and no other account's primary group),
// as where every user has a group of their own and a umask of 002 makes folders 0775. Otherwise a
// text saying exactly who: "every account", or "its group staff (gid 50), whose members include
// alice and bob". The group database is Accounts::current().
std::optional<std::string> otherWriters(const struct stat& folder);

// The permission bits with the special ones, as "0775", for messages.
std::string modeText(mode_t mode);

}  // namespace platform::sys
