#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace testsupport {

// Builds a model weights file: a 64-byte header (blob count, version 2), then per blob a
// 64-byte descriptor (0xDEADBEEF, type code, data size, data offset) and the data, each
// 64-byte aligned. Every add returns the offset of the blob's descriptor, which is what a
// program's BLOBFILE(..., offset = ...) names.
class BlobFileWriter {
public:
    enum TypeCode : std::uint32_t { fp16 = 1, fp32 = 2, uint8 = 3, int8 = 4, int16 = 6, uint16 = 7, int32 = 14 };

    BlobFileWriter();

    std::uint64_t add(std::uint32_t typeCode, std::string_view data);
    std::uint64_t addFloat32(std::span<const float> values);
    // Rounds each value to half precision.
    std::uint64_t addFloat16(std::span<const float> values);
    std::uint64_t addInt32(std::span<const std::int32_t> values);
    std::uint64_t addInt8(std::span<const std::int8_t> values);

    std::size_t count() const { return count_; }
    const std::string& bytes() const { return bytes_; }

    // BLOBFILE(path = string("@model_path/weights/weight.bin"), offset = uint64(N))
    static std::string reference(std::uint64_t offset);

private:
    std::string bytes_;
    std::size_t count_ = 0;
};

}  // namespace testsupport
