#include "korvane/tts/pockettts/assets/PocketTtsConstantsLoader.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>
#include <limits>
#include <system_error>

#include "korvane/ModelNames.h"
#include "korvane/shared/AppLogger.h"
#include "korvane/tts/pockettts/PocketTtsConstants.h"
#include "korvane/tts/pockettts/assets/PocketTtsConstantsLoader+Safetensors.h"
#include "platform/sys/FileIO.h"
#include "platform/text/CharacterProperties.h"
#include "platform/text/Unicode.h"

namespace korvane::PocketTtsConstantsLoader {

namespace fs = std::filesystem;

static_assert(std::endian::native == std::endian::little, "float and integer files are little-endian");

namespace {

const AppLogger& logger() {
    static const AppLogger instance("PocketTtsConstantsLoader");
    return instance;
}

std::string describe(LoadError::Kind kind) {
    // The platform's text for an error without a description of its own.
    return "The operation couldn\u2019t be completed. (Korvane.PocketTtsConstantsLoader.LoadError error " +
           std::to_string(static_cast<int>(kind)) + ".)";
}

// The whole file; one over maximumFileSize is refused by its size before any of it is read.
std::string readWhole(const fs::path& file, const std::string& name) {
    std::error_code error;
    const std::uintmax_t size = fs::file_size(file, error);
    const auto tooLarge = [&](std::uintmax_t found) {
        const auto actual = static_cast<std::int64_t>(
            std::min<std::uintmax_t>(found, static_cast<std::uintmax_t>(std::numeric_limits<std::int64_t>::max())));
        return LoadError::invalidSize(name + ": file too large", maximumFileSize, actual);
    };
    if (!error && size > static_cast<std::uintmax_t>(maximumFileSize)) throw tooLarge(size);
    auto bytes = platform::sys::readFile(file, static_cast<std::size_t>(maximumFileSize));
    if (!bytes) throw tooLarge(static_cast<std::uintmax_t>(maximumFileSize) + 1);  // grew while being read
    return std::move(*bytes);
}

// Little-endian 32-bit floats; up to 3 trailing bytes are ignored.
std::vector<float> floats(std::string_view bytes) {
    std::vector<float> values(bytes.size() / 4);
    if (!values.empty()) std::memcpy(values.data(), bytes.data(), values.size() * 4);
    return values;
}

std::string lastPathComponent(const fs::path& folder) {
    fs::path normal = folder.lexically_normal();
    if (normal.filename().empty()) normal = normal.parent_path();
    return normal.filename().string();
}

std::vector<float> requiredFloats(const fs::path& constantsFolder, const std::string& name) {
    const fs::path file = constantsFolder / (name + ".bin");
    if (!fs::exists(file)) throw LoadError::fileNotFound(name);
    return floats(readWhole(file, name));
}

}  // namespace

LoadError::LoadError(Kind kind, std::string message, std::int64_t expected, std::int64_t actual)
    : Error(describe(kind)), kind_(kind), message_(std::move(message)), expected_(expected), actual_(actual) {}

PocketTtsConstantsBundle load(const fs::path& packFolder) {
    const fs::path constants = packFolder / ModelNames::PocketTTS::constantsBinDir;

    auto bosEmbedding = requiredFloats(constants, "bos_emb");
    if (static_cast<std::int64_t>(bosEmbedding.size()) != PocketTtsConstants::latentDim)
        throw LoadError::invalidSize("bos_emb", PocketTtsConstants::latentDim, static_cast<std::int64_t>(bosEmbedding.size()));

    auto textEmbedTable = requiredFloats(constants, "text_embed_table");
    const auto rowWidth = static_cast<std::size_t>(PocketTtsConstants::embeddingDim);
    if (textEmbedTable.empty() || textEmbedTable.size() % rowWidth != 0)
        throw LoadError::invalidSize("text_embed_table", PocketTtsConstants::embeddingDim,
                                     static_cast<std::int64_t>(textEmbedTable.size()));

    const fs::path tokenizerFile = constants / "tokenizer.model";
    if (!fs::exists(tokenizerFile)) throw LoadError::fileNotFound("tokenizer.model");
    const std::string model = readWhole(tokenizerFile, "tokenizer.model");
    std::optional<SentencePieceTokenizer> tokenizer;
    try {
        tokenizer.emplace(model);
    } catch (const SentencePieceProto::ParseError& error) {
        throw LoadError::tokenizerLoadFailed(error.description());
    }

    auto bosBeforeVoice = loadBosBeforeVoiceIfPresent(constants);
    logger().info("Loaded PocketTTS constants from " + lastPathComponent(packFolder));
    return {std::move(bosEmbedding), std::move(textEmbedTable), std::move(*tokenizer), std::move(bosBeforeVoice)};
}

std::optional<std::vector<float>> loadBosBeforeVoiceIfPresent(const fs::path& constantsFolder) {
    const fs::path file = constantsFolder / "bos_before_voice.bin";
    if (!fs::exists(file)) {
        logger().debug(
            "PocketTTS constants_bin/bos_before_voice.bin not present; cloned-voice v1 prefill will fail until the language pack is "
            "updated");
        return std::nullopt;
    }
    std::vector<float> values;
    try {
        values = floats(readWhole(file, "bos_before_voice"));
    } catch (const platform::SystemError& error) {
        if (error.domain() == platform::SystemError::posixDomain && error.code() == ENOENT)
            throw LoadError::fileNotFound("bos_before_voice");
        throw;
    }
    if (static_cast<std::int64_t>(values.size()) != PocketTtsConstants::embeddingDim)
        throw LoadError::invalidSize("bos_before_voice", PocketTtsConstants::embeddingDim, static_cast<std::int64_t>(values.size()));
    return values;
}

std::string cleanedVoiceName(std::string_view voiceName) {
    std::string cleaned;
    for (const auto& character : platform::text::graphemeClusters(voiceName))
        if (character == "_" || platform::text::isLetter(character) || platform::text::isNumber(character)) cleaned += character;
    return cleaned;
}

PocketTtsVoiceData loadVoice(std::string_view voiceName, const fs::path& packFolder) {
    const std::string cleaned = cleanedVoiceName(voiceName);
    if (cleaned.empty()) throw LoadError::fileNotFound("invalid voice name: " + std::string(voiceName));
    const std::string fileName = cleaned + ".safetensors";
    const fs::path file = packFolder / ModelNames::PocketTTS::constantsBinDir / fileName;
    if (!fs::exists(file)) throw LoadError::fileNotFound(fileName);

    auto snapshot = voiceSnapshot(readWhole(file, fileName), cleaned);
    logger().info("Loaded PocketTTS voice '" + cleaned + "' from safetensors (" + std::to_string(snapshot.layers.size()) +
                  " layers, seq=" + std::to_string(snapshot.cacheSeqLen) + ")");
    return PocketTtsVoiceData({}, 0, std::move(snapshot));
}

}  // namespace korvane::PocketTtsConstantsLoader
