#include "korvane/tts/supertonic3/Supertonic3VoiceStyle.h"

#include "korvane/shared/DecodingError.h"
#include "korvane/shared/KeyedCoding.h"
#include "korvane/tts/supertonic3/Supertonic3Constants.h"
#include "korvane/tts/supertonic3/Supertonic3Error.h"
#include "korvane/tts/supertonic3/Supertonic3Files.h"

namespace korvane {

namespace {

namespace C = Supertonic3Constants;

const nlohmann::json& array(const nlohmann::json& value, const std::string& key) {
    if (!value.is_array()) throw DecodingError::typeMismatch(key);
    return value;
}

Supertonic3VoiceStyleData::Component component(const nlohmann::json& record, const std::string& key) {
    const auto& value = KeyedCoding::required(record, key);
    if (!value.is_object()) throw DecodingError::typeMismatch(key);
    Supertonic3VoiceStyleData::Component result;
    for (const auto& matrix : array(KeyedCoding::required(value, "data"), "data")) {
        auto& rows = result.data.emplace_back();
        for (const auto& row : array(matrix, "data")) rows.push_back(KeyedCoding::toFloats(row, "data"));
    }
    for (const auto& dim : array(KeyedCoding::required(value, "dims"), "dims")) result.dims.push_back(KeyedCoding::toInt64(dim, "dims"));
    result.type = KeyedCoding::requiredString(value, "type");
    return result;
}

std::vector<float> flattened(const Supertonic3VoiceStyleData::Component& component) {
    std::size_t count = 0;
    for (const auto& rows : component.data)
        for (const auto& row : rows) count += row.size();
    std::vector<float> values;
    values.reserve(count);
    for (const auto& rows : component.data)
        for (const auto& row : rows) values.insert(values.end(), row.begin(), row.end());
    return values;
}

}  // namespace

Supertonic3VoiceStyleData Supertonic3VoiceStyleData::decode(std::string_view json) {
    const auto record = KeyedCoding::parseRecord(json);
    Supertonic3VoiceStyleData data;
    data.styleTtl = component(record, "style_ttl");
    data.styleDp = component(record, "style_dp");
    return data;
}

Supertonic3VoiceStyle Supertonic3VoiceStyle::load(const std::filesystem::path& file) {
    std::string bytes;
    try {
        bytes = Supertonic3Files::read(file);
    } catch (const std::exception& error) {
        throw Supertonic3Error::voiceStyleLoadFailed(file.string(), platform::describe(error));
    }
    Supertonic3VoiceStyleData data;
    try {
        data = Supertonic3VoiceStyleData::decode(bytes);
    } catch (const std::exception& error) {
        throw Supertonic3Error::voiceStyleLoadFailed(file.string(), "decode: " + platform::describe(error));
    }
    const std::vector<std::int64_t> ttlShape = {1, C::ttlStyleTokens, C::ttlStyleDim};
    const std::vector<std::int64_t> dpShape = {1, C::dpStyleTokens, C::dpStyleDim};
    if (data.styleTtl.dims != ttlShape) throw Supertonic3Error::voiceStyleShapeMismatch("style_ttl", ttlShape, data.styleTtl.dims);
    if (data.styleDp.dims != dpShape) throw Supertonic3Error::voiceStyleShapeMismatch("style_dp", dpShape, data.styleDp.dims);
    return Supertonic3VoiceStyle{file.stem().string(), flattened(data.styleTtl), data.styleTtl.dims, flattened(data.styleDp),
                                 data.styleDp.dims};
}

}  // namespace korvane
