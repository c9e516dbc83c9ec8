#include "support/NpyWriter.h"

#include <cstring>

namespace testsupport::npy {

namespace {

template <typename T>
std::string bytesOf(const std::vector<T>& values) {
    std::string bytes(values.size() * sizeof(T), '\0');
    if (!values.empty()) std::memcpy(bytes.data(), values.data(), bytes.size());
    return bytes;
}

}  // namespace

std::string file(std::string_view header, std::string_view payload, unsigned major, unsigned minor) {
    const std::size_t prefix = major == 1 ? 10 : 12;
    std::string text(header);
    const std::size_t total = prefix + text.size() + 1;
    text.append((64 - total % 64) % 64, ' ');
    text += '\n';
    std::string bytes = "\x93NUMPY";
    bytes += static_cast<char>(major);
    bytes += static_cast<char>(minor);
    for (std::size_t i = 0; i < prefix - 8; ++i) bytes += static_cast<char>((text.size() >> (8 * i)) & 0xFF);
    return bytes + text + std::string(payload);
}

std::string header(std::string_view descr, const std::vector<std::int64_t>& shape, bool fortranOrder) {
    std::string dims;
    for (std::size_t i = 0; i < shape.size(); ++i) dims += (i ? ", " : "") + std::to_string(shape[i]);
    if (shape.size() == 1) dims += ",";
    return "{'descr': '" + std::string(descr) + "', 'fortran_order': " + (fortranOrder ? "True" : "False") + ", 'shape': (" + dims + "), }";
}

std::string float32(const std::vector<std::int64_t>& shape, const std::vector<float>& values, unsigned major) {
    return file(header("<f4", shape), bytesOf(values), major);
}

std::string float16(const std::vector<std::int64_t>& shape, const std::vector<std::uint16_t>& bits) {
    return file(header("<f2", shape), bytesOf(bits));
}

std::string int32(const std::vector<std::int64_t>& shape, const std::vector<std::int32_t>& values) {
    return file(header("<i4", shape), bytesOf(values));
}

}  // namespace testsupport::npy
