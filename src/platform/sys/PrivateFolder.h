#pragma once

#include <filesystem>
#include <functional>
#include <string>

namespace platform::sys {

// Told what was made private, in a line for the log.
using MadePrivate = std::function<void(const std::string& message)>;

// Checks a folder the application keeps the user's files in, as a link is checked (followLinks):
// only this process's user (its effective uid) and root may have put it where it stands, or be able
// to write into it. So the folder and every folder on the way to it, links followed, must belong
// to the user or root, and none may be writable by another account (otherWriters: by everyone, or
// through a group that is not the user's own private one); a folder everyone can write with the
// sticky bit (/tmp) holds safely what the user or root put in it. A folder of the user's that
// others can write is made private (0700) and `madePrivate` told, when it is the folder itself (but
// not one shared on purpose, with the sticky bit) or lies below the user's home folder (where the
// application and the package make the folders they need); anything else fails. Where the folder
// is missing, the folders on the way that are there are checked. Returns the folder with its links
// followed. Throws UntrustedFolderError, UntrustedLinkError, else SystemError.
std::filesystem::path checkPrivateFolder(const std::filesystem::path& folder, const MadePrivate& madePrivate);

// checkPrivateFolder, then, when some of the folder is missing, createFolders (0700, whatever the
// umask) and checkPrivateFolder again: nothing is made in a folder that is not the user's.
std::filesystem::path createPrivateFolder(const std::filesystem::path& folder, const MadePrivate& madePrivate);

}  // namespace platform::sys
