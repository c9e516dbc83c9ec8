#pragma once

#include <cerrno>
#include <cstddef>
#include <filesystem>
#include <string>

#include "platform/sys/Error.h"
#include "platform/sys/FileIO.h"

namespace korvane::customvocabulary {

// Vocabulary, token and tokenizer files are a few megabytes at most; anything far larger is
// refused before it is read.
inline constexpr std::size_t maximumFileBytes = 64u << 20;

// The whole file; file-system errors as SystemError (EFBIG for a file over the bound).
inline std::string readBoundedFile(const std::filesystem::path& path) {
    auto contents = platform::sys::readFile(path, maximumFileBytes);
    if (!contents) throw platform::SystemError::fromErrno(EFBIG, "Could not read", path);
    return std::move(*contents);
}

}  // namespace korvane::customvocabulary
