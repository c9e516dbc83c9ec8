#include "support/ml/BlobFileWriter.h"

#include <cstring>

#include "platform/dsp/HalfFloat.h"

namespace testsupport {

namespace {
template <typename T>
void put(std::string& bytes, std::size_t at, T value) {
    std::memcpy(bytes.data() + at, &value, sizeof value);
}
void padTo64(std::string& bytes) { bytes.resize((bytes.size() + 63) / 64 * 64, '\0'); }
}  // namespace

BlobFileWriter::BlobFileWriter() : bytes_(64, '\0') { put<std::uint32_t>(bytes_, 4, 2); }

std::uint64_t BlobFileWriter::add(std::uint32_t typeCode, std::string_view data) {
    padTo64(bytes_);
    const std::uint64_t descriptor = bytes_.size();
    bytes_.resize(bytes_.size() + 64, '\0');
    const std::uint64_t dataOffset = bytes_.size();
    put<std::uint32_t>(bytes_, descriptor, 0xDEADBEEF);
    put<std::uint32_t>(bytes_, descriptor + 4, typeCode);
    put<std::uint64_t>(bytes_, descriptor + 8, data.size());
    put<std::uint64_t>(bytes_, descriptor + 16, dataOffset);
    bytes_.append(data);
    padTo64(bytes_);
    put<std::uint32_t>(bytes_, 0, static_cast<std::uint32_t>(++count_));
    return descriptor;
}

std::uint64_t BlobFileWriter::addFloat32(std::span<const float> values) {
    return add(fp32, std::string_view(reinterpret_cast<const char*>(values.data()), values.size_bytes()));
}

std::uint64_t BlobFileWriter::addFloat16(std::span<const float> values) {
    std::string data(values.size() * 2, '\0');
    for (std::size_t i = 0; i < values.size(); ++i) put(data, 2 * i, platform::dsp::halfFromFloat(values[i]));
    return add(fp16, data);
}

std::uint64_t BlobFileWriter::addInt32(std::span<const std::int32_t> values) {
    return add(int32, std::string_view(reinterpret_cast<const char*>(values.data()), values.size_bytes()));
}

std::uint64_t BlobFileWriter::addInt8(std::span<const std::int8_t> values) {
    return add(int8, std::string_view(reinterpret_cast<const char*>(values.data()), values.size_bytes()));
}

std::string BlobFileWriter::reference(std::uint64_t offset) {
    return "BLOBFILE(path = string(\"@model_path/weights/weight.bin\"), offset = uint64(" + std::to_string(offset) + "))";
}

}  // namespace testsupport
