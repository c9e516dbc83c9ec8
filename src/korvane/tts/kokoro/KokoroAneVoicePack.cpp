#include "korvane/tts/kokoro/KokoroAneVoicePack.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <string>
#include <system_error>

#include "korvane/tts/kokoro/KokoroAneError.h"
#include "platform/sys/FileIO.h"

namespace korvane {

namespace fs = std::filesystem;

namespace {

KokoroAneError sizeNotWholeFloats(std::uintmax_t bytes) {
    return KokoroAneError::invalidVoicePack("file size " + std::to_string(bytes) +
                                            " is not a multiple of sizeof(Float)=" + std::to_string(sizeof(float)));
}

KokoroAneError wrongElementCount(std::uintmax_t count) {
    return KokoroAneError::invalidVoicePack("expected " + std::to_string(KokoroAneVoicePack::elementCount) + " fp32 elements, got " +
                                            std::to_string(count));
}

// The errors a file of this size gets, in the order the reader meets them.
void checkSize(std::uintmax_t bytes) {
    if (bytes % sizeof(float) != 0) throw sizeNotWholeFloats(bytes);
    if (bytes / sizeof(float) != KokoroAneVoicePack::elementCount) throw wrongElementCount(bytes / sizeof(float));
}

}  // namespace

KokoroAneVoicePack::KokoroAneVoicePack(std::vector<float> storage) {
    if (storage.size() != elementCount) throw wrongElementCount(storage.size());
    storage_ = std::make_shared<const std::vector<float>>(std::move(storage));
}

KokoroAneVoicePack KokoroAneVoicePack::load(const fs::path& file) {
    std::error_code ec;
    if (!fs::exists(file, ec)) throw KokoroAneError::voicePackMissing(file);
    // Something that is not a regular file has no size here; reading it gives the system's error.
    if (const auto bytes = fs::file_size(file, ec); !ec) checkSize(bytes);
    const auto contents = platform::sys::readFile(file, fileSize);
    if (!contents) {
        // The file grew after it was measured.
        const auto bytes = fs::file_size(file, ec);
        throw wrongElementCount(ec ? 0 : bytes / sizeof(float));
    }
    return fromBytes(*contents);
}

KokoroAneVoicePack KokoroAneVoicePack::fromBytes(std::string_view bytes) {
    checkSize(bytes.size());
    std::vector<float> values(elementCount);
    std::memcpy(values.data(), bytes.data(), fileSize);
    if constexpr (std::endian::native == std::endian::big) {
        for (auto& value : values) value = std::bit_cast<float>(__builtin_bswap32(std::bit_cast<std::uint32_t>(value)));
    }
    return KokoroAneVoicePack(std::move(values));
}

KokoroAneVoicePack::Style KokoroAneVoicePack::slice(std::int64_t length) const {
    const std::int64_t row = length < 1 ? 0 : std::min<std::int64_t>(length - 1, KokoroAneConstants::voicePackRows - 1);
    const auto begin = storage_->begin() + row * KokoroAneConstants::voicePackCols;
    const auto middle = begin + static_cast<std::ptrdiff_t>(styleLength);
    Style style;
    style.styleTimbre.assign(begin, middle);
    style.styleS.assign(middle, middle + static_cast<std::ptrdiff_t>(styleLength));
    return style;
}

}  // namespace korvane
