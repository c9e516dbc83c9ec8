// Links: korvane
// The offline diarizer's embeddings export file: a JSON array of records.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "korvane/diarizer/offline/core/EmbeddingExportPayload.h"
#include "korvane/diarizer/offline/core/OfflineDiarizationError.h"
#include "platform/sys/Error.h"
#include "support/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using korvane::EmbeddingExportPayload;
    try {
        const auto records = EmbeddingExportPayload::decode(std::string_view(reinterpret_cast<const char*>(data), size));
        // Whatever reads back writes again and reads back the same, unless it holds a value JSON
        // cannot write (a number too large for 32 bits becomes infinite).
        try {
            FUZZ_CHECK(EmbeddingExportPayload::decode(EmbeddingExportPayload::encode(records)) == records);
        } catch (const korvane::OfflineDiarizationError& error) {
            fuzzsupport::expected(error);
        }
    } catch (const platform::Error& error) {
        fuzzsupport::expected(error);
    }
    return 0;
}
