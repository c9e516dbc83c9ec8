// The parameters file's reader, apart from the loading code so that it links on its own.
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <nlohmann/json.hpp>
#include <string>

#include "korvane/diarizer/offline/core/OfflineDiarizationError.h"
#include "korvane/diarizer/offline/core/OfflineDiarizerModels.h"
#include "korvane/shared/DecodingError.h"
#include "platform/text/Base64.h"

namespace korvane {

namespace {

OfflineDiarizationError undecodable() {
    return OfflineDiarizationError::processingFailed(OfflineDiarizerModels::undecodablePsiMessage);
}

// The object under `key`, or nothing when it is absent or of another kind.
const nlohmann::json* member(const nlohmann::json& object, const char* key, nlohmann::json::value_t kind) {
    auto found = object.find(key);
    if (found == object.end() || found->type() != kind) return nullptr;
    return &*found;
}

}  // namespace

std::vector<double> OfflineDiarizerModels::decodePLDAPsi(std::string_view contents) {
    const auto document = nlohmann::json::parse(contents, nullptr, false);
    if (document.is_discarded()) throw DecodingError::dataCorrupted();
    if (!document.is_object()) throw undecodable();
    using Kind = nlohmann::json::value_t;
    const auto* tensors = member(document, "tensors", Kind::object);
    const auto* psi = tensors ? member(*tensors, "psi", Kind::object) : nullptr;
    const auto* data = psi ? member(*psi, "data_base64", Kind::string) : nullptr;
    if (!data) throw undecodable();
    const auto bytes = platform::text::decodeBase64IgnoringUnknownCharacters(data->get_ref<const std::string&>());
    if (!bytes) throw undecodable();
    if (bytes->size() < sizeof(float)) throw OfflineDiarizationError::processingFailed("PLDA psi tensor is empty");

    std::vector<double> values(bytes->size() / sizeof(float));
    for (std::size_t i = 0; i < values.size(); ++i) {
        std::uint32_t bits;
        std::memcpy(&bits, bytes->data() + i * sizeof(float), sizeof bits);
        if constexpr (std::endian::native == std::endian::big) bits = __builtin_bswap32(bits);
        values[i] = static_cast<double>(std::bit_cast<float>(bits));
        // A NaN or infinite variance would turn every clustering score into NaN.
        if (!std::isfinite(values[i]))
            throw OfflineDiarizationError::processingFailed("PLDA psi value " + std::to_string(i) + " is not a finite number");
    }
    return values;
}

}  // namespace korvane
