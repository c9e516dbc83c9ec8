// Links: korvane
// A language pack's constants_bin folder. The input is a presence byte (bit 0 bos_emb.bin, 1
// text_embed_table.bin, 2 tokenizer.model, 3 bos_before_voice.bin), then for each present file
// a 16-bit little-endian length and its bytes.
#include <stdlib.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "korvane/tts/pockettts/assets/PocketTtsConstantsLoader.h"

namespace {

std::filesystem::path makeFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "pockettts-constants-fuzz-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) __builtin_trap();
    return pattern;
}

const std::filesystem::path& packFolder() {
    static const std::filesystem::path folder = makeFolder();
    // Registered once the folder exists, so it runs before the path is destroyed.
    static const bool removedAtExit = (std::atexit([] { std::filesystem::remove_all(packFolder()); }), true);
    (void)removedAtExit;
    return folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return -1;
    const std::filesystem::path folder = packFolder() / "constants_bin";
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    const char* files[] = {"bos_emb.bin", "text_embed_table.bin", "tokenizer.model", "bos_before_voice.bin"};
    std::size_t at = 1;
    for (int i = 0; i < 4; ++i) {
        if (!(data[0] & (1 << i))) continue;
        std::size_t length = 0;
        if (at + 2 <= size) length = data[at] | (static_cast<std::size_t>(data[at + 1]) << 8);
        at = std::min(at + 2, size);
        length = std::min(length, size - at);
        std::ofstream(folder / files[i], std::ios::binary)
            .write(reinterpret_cast<const char*>(data + at), static_cast<std::streamsize>(length));
        at += length;
    }
    try {
        const auto bundle = korvane::PocketTtsConstantsLoader::load(packFolder());
        if (bundle.bosEmbedding.size() != 32 || bundle.textEmbedTable.empty() || bundle.textEmbedTable.size() % 1024 != 0) __builtin_trap();
    } catch (const korvane::PocketTtsConstantsLoader::LoadError&) {
        // Refusals are typed errors; anything else escapes and is a finding.
    }
    return 0;
}
