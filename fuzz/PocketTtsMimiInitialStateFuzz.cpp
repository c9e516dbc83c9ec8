// Links: korvane
// A language pack's Mimi initial-state files. The input is a presence byte (bit i: the file of
// state i), a byte giving the first size of the state "varying" ([size mod 8, 3]), then for each
// present file a 16-bit little-endian length and its bytes. The states are attn0_offset [1],
// conv0_prev [1, 4, 2], varying and empty [0, 5].
#include <stdlib.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "korvane/tts/pockettts/pipeline/PocketTtsMimiKeys.h"
#include "korvane/tts/pockettts/pipeline/PocketTtsSynthesizer+Mimi.h"

namespace {

std::filesystem::path makeMimiPackFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "pockettts-mimi-state-fuzz-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) __builtin_trap();
    return pattern;
}

const std::filesystem::path& mimiPackFolder() {
    static const std::filesystem::path folder = makeMimiPackFolder();
    // Registered once the folder exists, so it runs before the path is destroyed.
    static const bool removedAtExit = (std::atexit([] { std::filesystem::remove_all(mimiPackFolder()); }), true);
    (void)removedAtExit;
    return folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return -1;
    korvane::PocketTtsMimiKeys keys;
    keys.stateShapes = {{"attn0_offset", {1}}, {"conv0_prev", {1, 4, 2}}, {"varying", {data[1] % 8u, 3}}, {"empty", {0, 5}}};

    const std::filesystem::path folder = mimiPackFolder() / "constants_bin" / "mimi_init_state";
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    std::string files[4];
    bool present[4] = {};
    std::size_t at = 2;
    for (std::size_t i = 0; i < 4; ++i) {
        if (!(data[0] & (1u << i))) continue;
        std::size_t length = 0;
        if (at + 2 <= size) length = data[at] | (static_cast<std::size_t>(data[at + 1]) << 8);
        at = std::min(at + 2, size);
        length = std::min(length, size - at);
        files[i].assign(reinterpret_cast<const char*>(data + at), length);
        present[i] = true;
        std::ofstream(folder / (keys.stateShapes[i].name + ".bin"), std::ios::binary)
            .write(files[i].data(), static_cast<std::streamsize>(length));
        at += length;
    }

    const auto state = korvane::PocketTtsSynthesizer::loadMimiInitialState(mimiPackFolder(), keys);
    // Every state has its shape and holds its file exactly when the size fits, zeros otherwise.
    for (std::size_t i = 0; i < 4; ++i) {
        const auto& [name, shape] = keys.stateShapes[i];
        const auto found = state.tensors.find(name);
        if (found == state.tensors.end() || found->second.shape() != shape) __builtin_trap();
        const auto& tensor = found->second;
        const std::size_t bytes = tensor.count() * sizeof(float);
        const char* stored = tensor.data<const char>();
        if (present[i] && bytes > 0 && files[i].size() == bytes) {
            if (std::memcmp(stored, files[i].data(), bytes) != 0) __builtin_trap();
        } else if (std::any_of(stored, stored + bytes, [](char byte) { return byte != 0; })) {
            __builtin_trap();
        }
    }
    return 0;
}
