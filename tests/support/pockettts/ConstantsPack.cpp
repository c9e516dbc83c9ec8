#include "support/pockettts/ConstantsPack.h"

#include <fstream>
#include <stdexcept>

#include "support/pockettts/VoiceFiles.h"

namespace testsupport::pockettts {

namespace {
// Plain writes: fixtures need no fsync.
void writeFile(const std::filesystem::path& path, const std::string& bytes) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
    if (!out) throw std::runtime_error("could not write " + path.string());
}

std::vector<float> sequence(std::size_t count, float start) {
    std::vector<float> values(count);
    for (std::size_t i = 0; i < count; ++i) values[i] = start + static_cast<float>(i) * 0.25f;
    return values;
}
}  // namespace

ConstantsPack smallConstantsPack(std::size_t rows) {
    ConstantsPack pack;
    pack.bosEmbedding = sequence(32, 1.0f);
    pack.textEmbedTable = sequence(rows * 1024, -3.0f);
    pack.pieces = {{"<unk>", 0, 2}, {"\u2581", -2}};
    for (char c = 'a'; c <= 'z'; ++c) pack.pieces.push_back({std::string(1, c), -3});
    for (const char* word : {"\u2581hello", "\u2581world", "\u2581the"}) pack.pieces.push_back({word, -1});
    pack.bosBeforeVoice = sequence(1024, 7.0f);
    pack.voiceFiles["alba"] = voiceFile({2, 2, 2, 2, 2, 2}, 2);
    return pack;
}

std::filesystem::path writeConstantsPack(const std::filesystem::path& packFolder, const ConstantsPack& pack) {
    const auto folder = packFolder / "constants_bin";
    writeFile(folder / "bos_emb.bin", floatBytes(pack.bosEmbedding));
    writeFile(folder / "text_embed_table.bin", floatBytes(pack.textEmbedTable));
    writeFile(folder / "tokenizer.model", sentencePieceModel(pack.pieces));
    if (pack.bosBeforeVoice) writeFile(folder / "bos_before_voice.bin", floatBytes(*pack.bosBeforeVoice));
    for (const auto& [name, bytes] : pack.voiceFiles) writeFile(folder / (name + ".safetensors"), bytes);
    return packFolder;
}

}  // namespace testsupport::pockettts
