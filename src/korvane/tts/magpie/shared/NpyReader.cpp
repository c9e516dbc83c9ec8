#include "korvane/tts/magpie/shared/NpyReader.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <optional>

#include "korvane/tts/magpie/MagpieError.h"
#include "platform/dsp/HalfFloat.h"
#include "platform/sys/MappedFile.h"

namespace korvane::NpyReader {

namespace {

constexpr std::array<unsigned char, 6> magic = {0x93, 'N', 'U', 'M', 'P', 'Y'};

std::uint32_t littleEndian(std::string_view bytes, std::size_t at, std::size_t width) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < width; ++i) value |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + i])) << (8 * i);
    return value;
}

std::string_view trimmed(std::string_view text) {
    const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
    while (!text.empty() && space(text.front())) text.remove_prefix(1);
    while (!text.empty() && space(text.back())) text.remove_suffix(1);
    return text;
}

// A decimal integer with an optional sign and nothing else; an out-of-range one reads as such.
enum class Dimension { notInteger, valid, outOfRange };
Dimension readDimension(std::string_view piece, std::int64_t& value) {
    bool negative = false;
    if (!piece.empty() && (piece.front() == '+' || piece.front() == '-')) {
        negative = piece.front() == '-';
        piece.remove_prefix(1);
    }
    if (piece.empty() || !std::all_of(piece.begin(), piece.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return Dimension::notInteger;
    std::uint64_t magnitude = 0;
    const auto [end, error] = std::from_chars(piece.data(), piece.data() + piece.size(), magnitude);
    (void)end;
    if (error != std::errc{}) return Dimension::outOfRange;
    if (negative) {
        // "-0" is zero; any other negative size is no size.
        if (magnitude != 0) return Dimension::outOfRange;
        value = 0;
        return Dimension::valid;
    }
    if (magnitude > static_cast<std::uint64_t>(INT64_MAX)) return Dimension::outOfRange;
    value = static_cast<std::int64_t>(magnitude);
    return Dimension::valid;
}

class HeaderParser {
public:
    HeaderParser(std::string_view header, const std::string& label) : header_(header), label_(label) {}

    [[noreturn]] void fail(const std::string& reason) const { throw MagpieError::invalidNpyFile(label_, reason); }

    // The position just after the quoted key.
    std::size_t key(std::string_view name) const {
        const std::string quoted = "'" + std::string(name) + "'";
        const auto at = header_.find(quoted);
        if (at == std::string_view::npos) fail("missing header key '" + std::string(name) + "'");
        return at + quoted.size();
    }

    std::string stringValue(std::string_view name) const {
        const auto open = header_.find('\'', key(name));
        if (open == std::string_view::npos) fail("missing value for '" + std::string(name) + "'");
        const auto close = header_.find('\'', open + 1);
        if (close == std::string_view::npos) fail("unterminated value for '" + std::string(name) + "'");
        return std::string(header_.substr(open + 1, close - open - 1));
    }

    bool boolValue(std::string_view name) const {
        const std::string_view rest = header_.substr(key(name));
        const auto yes = rest.find("True");
        const auto no = rest.find("False");
        if (yes == std::string_view::npos && no == std::string_view::npos) fail("missing bool value for '" + std::string(name) + "'");
        return yes < no;
    }

    std::vector<std::int64_t> shape() const {
        const auto at = header_.find("'shape'");
        if (at == std::string_view::npos) fail("missing 'shape' key");
        const auto open = header_.find('(', at + 7);
        if (open == std::string_view::npos) fail("missing '(' in shape");
        const auto close = header_.find(')', open + 1);
        if (close == std::string_view::npos) fail("missing ')' in shape");
        const std::string_view inside = header_.substr(open + 1, close - open - 1);
        const auto unparsable = [&] { fail("could not parse shape '" + std::string(inside) + "'"); };
        std::vector<std::int64_t> dimensions;
        std::size_t start = 0;
        while (start <= inside.size()) {
            auto comma = inside.find(',', start);
            if (comma == std::string_view::npos) comma = inside.size();
            const std::string_view piece = inside.substr(start, comma - start);
            start = comma + 1;
            if (piece.empty()) continue;
            std::int64_t value = 0;
            switch (readDimension(trimmed(piece), value)) {
                case Dimension::valid:
                    dimensions.push_back(value);
                    break;
                case Dimension::outOfRange:
                    unparsable();
                    break;
                case Dimension::notInteger:
                    break;
            }
        }
        if (dimensions.empty()) unparsable();
        // Sizes whose byte count would not fit 64 bits are no sizes either.
        std::uint64_t count = 1;
        for (const std::int64_t dimension : dimensions) {
            if (__builtin_mul_overflow(count, static_cast<std::uint64_t>(dimension), &count)) unparsable();
        }
        if (count > static_cast<std::uint64_t>(INT64_MAX) / 4) unparsable();
        return dimensions;
    }

private:
    std::string_view header_;
    const std::string& label_;
};

std::optional<DType> mappedDType(const std::string& descr) {
    if (descr.size() != 3 || (descr[0] != '<' && descr[0] != '|' && descr[0] != '=')) return std::nullopt;
    const std::string_view type = std::string_view(descr).substr(1);
    if (type == "f2") return DType::float16;
    if (type == "f4") return DType::float32;
    if (type == "i4") return DType::int32;
    return std::nullopt;
}

void widenHalves(const char* source, float* destination, std::size_t count) {
    if (reinterpret_cast<std::uintptr_t>(source) % alignof(platform::dsp::Half) == 0) {
        platform::dsp::convertHalfToFloat(reinterpret_cast<const platform::dsp::Half*>(source), destination, count);
        return;
    }
    // The payload starts where the header ends, which a malformed file may leave odd.
    std::array<platform::dsp::Half, 1024> aligned;
    for (std::size_t done = 0; done < count; done += aligned.size()) {
        const std::size_t n = std::min(aligned.size(), count - done);
        std::memcpy(aligned.data(), source + done * 2, n * 2);
        platform::dsp::convertHalfToFloat(aligned.data(), destination + done, n);
    }
}

}  // namespace

void Array::assertShape(const std::vector<std::int64_t>& expected, const std::string& label) const {
    if (shape == expected) return;
    throw MagpieError::invalidNpyFile(label, "expected shape " + describeShape(expected) + ", got " + describeShape(shape));
}

std::string describeShape(const std::vector<std::int64_t>& shape) {
    std::string text = "[";
    for (std::size_t i = 0; i < shape.size(); ++i) text += (i ? ", " : "") + std::to_string(shape[i]);
    return text + "]";
}

Array read(const std::filesystem::path& file) {
    const platform::sys::MappedFile mapped(file);
    return parse(mapped.bytes(), file.filename().string());
}

Array parse(std::string_view data, const std::string& sourceLabel) {
    const auto fail = [&](const std::string& reason) { throw MagpieError::invalidNpyFile(sourceLabel, reason); };
    if (data.size() < 10) fail("file too small");
    for (std::size_t i = 0; i < magic.size(); ++i) {
        if (static_cast<unsigned char>(data[i]) != magic[i]) fail("bad magic byte " + std::to_string(i));
    }
    const unsigned major = static_cast<unsigned char>(data[6]);
    const unsigned minor = static_cast<unsigned char>(data[7]);
    std::size_t headerStart = 0;
    std::size_t headerLength = 0;
    if (major == 1) {
        headerLength = littleEndian(data, 8, 2);
        headerStart = 10;
    } else if (major == 2 || major == 3) {
        if (data.size() < 12) fail("truncated v2 header");
        headerLength = littleEndian(data, 8, 4);
        headerStart = 12;
    } else {
        fail("unsupported NPY version " + std::to_string(major) + "." + std::to_string(minor));
    }
    if (data.size() - headerStart < headerLength) fail("header out of range");
    const std::size_t headerEnd = headerStart + headerLength;
    const std::string_view header = data.substr(headerStart, headerLength);
    if (std::any_of(header.begin(), header.end(), [](char c) { return static_cast<unsigned char>(c) > 127; })) fail("non-ASCII header");

    const HeaderParser parser(header, sourceLabel);
    const std::string descr = parser.stringValue("descr");
    const bool fortranOrder = parser.boolValue("fortran_order");
    Array array;
    array.shape = parser.shape();
    const auto dtype = mappedDType(descr);
    if (!dtype) fail("unsupported dtype '" + descr + "'");
    array.dtype = *dtype;
    if (fortranOrder) fail("Fortran-order arrays are not supported");

    std::uint64_t count = 1;
    for (const std::int64_t dimension : array.shape) count *= static_cast<std::uint64_t>(dimension);  // checked by the parser
    const std::uint64_t payloadSize = count * bytesPerElement(array.dtype);
    const std::size_t available = data.size() - headerEnd;
    if (payloadSize != available) {
        fail("payload size mismatch (expected " + std::to_string(payloadSize) + ", file has " + std::to_string(available) + ")");
    }

    // The count is bounded by the bytes that are there, so it sizes memory safely.
    const char* payload = data.data() + headerEnd;
    array.data.resize(count);
    if (count == 0) return array;
    switch (array.dtype) {
        case DType::float32:
            std::memcpy(array.data.data(), payload, payloadSize);
            break;
        case DType::float16:
            widenHalves(payload, array.data.data(), count);
            break;
        case DType::int32:
            for (std::size_t i = 0; i < count; ++i) {
                std::int32_t value;
                std::memcpy(&value, payload + i * 4, 4);
                array.data[i] = static_cast<float>(value);
            }
            break;
    }
    return array;
}

}  // namespace korvane::NpyReader
