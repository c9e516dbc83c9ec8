#include "korvane/tts/magpie/shared/NpyReader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <optional>

#include "korvane/tts/magpie/MagpieError.h"
#include "platform/dsp/HalfFloat.h"
#include "platform/sys/Error.h"
#include "platform/sys/FileDescriptor.h"
#include "platform/sys/FileIO.h"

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

namespace {

// What the header says: steps up to the payload check. `bytes` holds the file's start (at least
// its whole header when the header fits the file); `fileSize` is the size of the whole file.
struct Layout {
    std::vector<std::int64_t> shape;
    DType dtype = DType::float32;
    std::size_t headerEnd = 0;
    std::size_t count = 0;
    std::size_t payloadSize = 0;
};

Layout parseLayout(std::string_view bytes, std::size_t fileSize, const std::string& sourceLabel) {
    const auto fail = [&](const std::string& reason) { throw MagpieError::invalidNpyFile(sourceLabel, reason); };
    if (fileSize < 10) fail("file too small");
    for (std::size_t i = 0; i < magic.size(); ++i) {
        if (static_cast<unsigned char>(bytes[i]) != magic[i]) fail("bad magic byte " + std::to_string(i));
    }
    const unsigned major = static_cast<unsigned char>(bytes[6]);
    const unsigned minor = static_cast<unsigned char>(bytes[7]);
    std::size_t headerStart = 0;
    std::size_t headerLength = 0;
    if (major == 1) {
        headerLength = littleEndian(bytes, 8, 2);
        headerStart = 10;
    } else if (major == 2 || major == 3) {
        if (fileSize < 12) fail("truncated v2 header");
        headerLength = littleEndian(bytes, 8, 4);
        headerStart = 12;
    } else {
        fail("unsupported NPY version " + std::to_string(major) + "." + std::to_string(minor));
    }
    if (fileSize - headerStart < headerLength || bytes.size() - headerStart < headerLength) fail("header out of range");
    Layout layout;
    layout.headerEnd = headerStart + headerLength;
    const std::string_view header = bytes.substr(headerStart, headerLength);
    if (std::any_of(header.begin(), header.end(), [](char c) { return static_cast<unsigned char>(c) > 127; })) fail("non-ASCII header");

    const HeaderParser parser(header, sourceLabel);
    const std::string descr = parser.stringValue("descr");
    const bool fortranOrder = parser.boolValue("fortran_order");
    layout.shape = parser.shape();
    const auto dtype = mappedDType(descr);
    if (!dtype) fail("unsupported dtype '" + descr + "'");
    layout.dtype = *dtype;
    if (fortranOrder) fail("Fortran-order arrays are not supported");

    std::uint64_t count = 1;
    for (const std::int64_t dimension : layout.shape) count *= static_cast<std::uint64_t>(dimension);  // checked by the parser
    const std::uint64_t payloadSize = count * bytesPerElement(layout.dtype);
    const std::size_t available = fileSize - layout.headerEnd;
    if (payloadSize != available) {
        fail("payload size mismatch (expected " + std::to_string(payloadSize) + ", file has " + std::to_string(available) + ")");
    }
    // Bounded by the bytes that are there, so they size memory safely.
    layout.count = static_cast<std::size_t>(count);
    layout.payloadSize = static_cast<std::size_t>(payloadSize);
    return layout;
}

// `count` elements of `payload` into floats.
void convert(DType dtype, const char* payload, std::size_t count, float* destination) {
    switch (dtype) {
        case DType::float32:
            std::memcpy(destination, payload, count * 4);
            break;
        case DType::float16:
            widenHalves(payload, destination, count);
            break;
        case DType::int32:
            for (std::size_t i = 0; i < count; ++i) {
                std::int32_t value;
                std::memcpy(&value, payload + i * 4, 4);
                destination[i] = static_cast<float>(value);
            }
            break;
    }
}

// Reads exactly `size` bytes at `offset`; a file that shrank meanwhile is an I/O error.
void readExactly(int fd, char* destination, std::size_t size, std::size_t offset, const std::filesystem::path& file) {
    while (size > 0) {
        const ssize_t n = ::pread(fd, destination, size, static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) throw platform::SystemError::fromErrno(n < 0 ? errno : EIO, "Could not read", file);
        destination += n;
        offset += static_cast<std::size_t>(n);
        size -= static_cast<std::size_t>(n);
    }
}

}  // namespace

Array read(const std::filesystem::path& file) {
    const std::string label = file.filename().string();
    const platform::sys::FileDescriptor fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) throw platform::SystemError::fromErrno(errno, "Could not open", file);
    struct stat status {};
    if (::fstat(fd.get(), &status) != 0) throw platform::SystemError::fromErrno(errno, "Could not read", file);
    if (!S_ISREG(status.st_mode) || status.st_size == 0) return parse(platform::sys::readFile(file), label);

    // The header first, then the payload straight into the floats: one copy, as a plain read makes.
    const auto fileSize = static_cast<std::size_t>(status.st_size);
    std::string start(std::min<std::size_t>(fileSize, 4096), '\0');
    readExactly(fd.get(), start.data(), start.size(), 0, file);
    if (start.size() >= 12 && std::string_view(start).starts_with("\x93NUMPY")) {
        const auto major = static_cast<unsigned char>(start[6]);
        const std::size_t headerEnd = major == 1 ? 10 + littleEndian(start, 8, 2) : 12 + std::size_t{littleEndian(start, 8, 4)};
        if ((major == 1 || major == 2 || major == 3) && headerEnd > start.size() && headerEnd <= fileSize) {
            start.resize(headerEnd);
            readExactly(fd.get(), start.data(), headerEnd, 0, file);
        }
    }
    const Layout layout = parseLayout(start, fileSize, label);
    Array array{layout.shape, layout.dtype, {}};
    array.data.resize(layout.count);
    if (layout.dtype == DType::float32) {
        readExactly(fd.get(), reinterpret_cast<char*>(array.data.data()), layout.payloadSize, layout.headerEnd, file);
        return array;
    }
    std::string chunk(std::min<std::size_t>(layout.payloadSize, 1 << 16), '\0');
    const std::size_t width = bytesPerElement(layout.dtype);
    for (std::size_t done = 0; done < layout.count;) {
        const std::size_t n = std::min(layout.count - done, chunk.size() / width);
        readExactly(fd.get(), chunk.data(), n * width, layout.headerEnd + done * width, file);
        convert(layout.dtype, chunk.data(), n, array.data.data() + done);
        done += n;
    }
    return array;
}

Array parse(std::string_view data, const std::string& sourceLabel) {
    const Layout layout = parseLayout(data, data.size(), sourceLabel);
    Array array{layout.shape, layout.dtype, std::vector<float>(layout.count)};
    if (layout.count > 0) convert(layout.dtype, data.data() + layout.headerEnd, layout.count, array.data.data());
    return array;
}

}  // namespace korvane::NpyReader
