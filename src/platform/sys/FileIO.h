#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace platform::sys {

inline constexpr std::chrono::seconds staleTemporaryAge{60};

// Writes the whole file or leaves the old one untouched: a temporary file in
// the same folder, fsync, rename over the target, fsync of the folder. Creates
// missing parent folders. Temporaries of this file that a killed process left
// behind (unmodified for staleTemporaryAge, no writer) are removed first.
// Throws SystemError.
void writeFileAtomically(const std::filesystem::path& path, std::string_view contents, mode_t mode = 0644);

// Removes the files of `folder` whose names `isTemporary` accepts that a killed writer left: regular
// files (never links) untouched for staleTemporaryAge on which no live writer holds its flock.
void removeStaleTemporaries(const std::filesystem::path& folder, const std::function<bool(std::string_view)>& isTemporary);

// The whole file as bytes. Throws SystemError.
std::string readFile(const std::filesystem::path& path);
// The whole file when it holds at most `limit` bytes, else nothing. Throws SystemError.
std::optional<std::string> readFile(const std::filesystem::path& path, std::size_t limit);

}  // namespace platform::sys
