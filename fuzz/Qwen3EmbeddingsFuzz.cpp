// Links: korvane
// "qwen3_asr_embeddings.bin": the input as the file, and with its last byte odd also extended
// (unwritten) to the real table's size so a well-formed header is read through; then rows looked
// up in and beyond the table.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>

#include "korvane/asr/qwen3/EmbeddingWeights.h"
#include "platform/sys/Error.h"
#include "support/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto file = fuzzsupport::freshFolder("qwen3-embeddings") / "qwen3_asr_embeddings.bin";
    fuzzsupport::writeFile(file, fuzzsupport::text(data, size));
    if (size > 0 && (data[size - 1] & 1) != 0 && size <= korvane::EmbeddingWeights::expectedFileSize(151936, 1024)) {
        if (::truncate(file.c_str(), static_cast<off_t>(korvane::EmbeddingWeights::expectedFileSize(151936, 1024))) != 0) return 0;
    }
    try {
        const korvane::EmbeddingWeights weights(file);
        std::int64_t fromData = 0;
        if (size >= 8 + sizeof fromData) std::memcpy(&fromData, data + 8, sizeof fromData);
        for (std::int64_t id : {std::numeric_limits<std::int64_t>::min(), std::int64_t{-1}, std::int64_t{0}, std::int64_t{151935},
                                std::int64_t{151936}, std::numeric_limits<std::int64_t>::max(), fromData}) {
            FUZZ_CHECK(weights.embedding(id).size() == 1024);
        }
    } catch (const platform::Error& error) {
        fuzzsupport::expected(error);
    }
    return 0;
}
