// The tokenizer folder the Magpie tokenizer harnesses write their inputs into.
#pragma once

#include <stdlib.h>

#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

namespace magpie_fuzz {

// One folder for the process, removed at exit.
inline const std::filesystem::path& tokenizerFolder() {
    static const std::filesystem::path path = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "magpie-tokenizer-fuzz-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) __builtin_trap();
        return std::filesystem::path(pattern);
    }();
    // Registered once the folder exists, so it runs before the path is destroyed.
    static const bool removedAtExit = (std::atexit([] { std::filesystem::remove_all(tokenizerFolder()); }), true);
    (void)removedAtExit;
    return path;
}

// Takes the next file off the input: a 16-bit little-endian field (0: no file, n: a file of n - 1
// bytes) and its bytes. Writes it to the path, or removes what is there when there is none.
inline void takeFile(std::string_view& input, const std::filesystem::path& path) {
    std::size_t field = 0;
    if (input.size() >= 2)
        field = static_cast<unsigned char>(input[0]) | (static_cast<std::size_t>(static_cast<unsigned char>(input[1])) << 8);
    input.remove_prefix(std::min<std::size_t>(2, input.size()));
    std::filesystem::remove(path);
    if (field == 0) return;
    const std::size_t length = std::min(field - 1, input.size());
    std::ofstream(path, std::ios::binary).write(input.data(), static_cast<std::streamsize>(length));
    input.remove_prefix(length);
}

}  // namespace magpie_fuzz
