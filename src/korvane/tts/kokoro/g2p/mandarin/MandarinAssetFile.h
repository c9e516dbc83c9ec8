#pragma once

#include <cstddef>
#include <filesystem>
#include <string>

namespace korvane::MandarinAssetFile {

// The polyphone model's text files come from outside; a larger one is refused.
inline constexpr std::size_t maximumTextFileSize = 16 * 1024 * 1024;

// The whole file as UTF-8 text. Throws platform::SystemError: the file system's errors, EFBIG
// for a file over maximumTextFileSize and the decoding error for bytes that are not UTF-8.
std::string readText(const std::filesystem::path& file);

}  // namespace korvane::MandarinAssetFile
