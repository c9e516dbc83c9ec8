#pragma once

#include <sys/stat.h>

#include <optional>
#include <string>

namespace platform::sys {

// Who, by its mode alone, can write into a folder besides its owner: nobody when neither its group
// nor everyone may, or when the group may but it is this process's user's own private group, as
// where every user has a group of their own and a umask of 002 makes folders 0775. That is the
// rule login.defs' USERGROUPS_ENAB and pam_umask's usergroups apply: the user's primary group,
// carrying the user's name and listing no other member. It is decided from the user's entry and
// the group's alone (Accounts::current()), never by reading every account: a save's cost must not
// grow with the database. Otherwise a text saying who: "every account", or "its group staff
// (gid 50), whose members include alice and bob" (its listed members).
std::optional<std::string> otherWriters(const struct stat& folder);

// The permission bits with the special ones, as "0775", for messages.
std::string modeText(mode_t mode);

}  // namespace platform::sys
