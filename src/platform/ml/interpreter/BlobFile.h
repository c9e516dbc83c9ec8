#pragma once

#include <cstdint>
#include <filesystem>

#include "platform/ml/interpreter/Tensor.h"

namespace platform::ml::interpreter {

// Reads constants out of a weights blob file: a 64-byte header (blob count, version 2), then
// per blob a 64-byte descriptor (sentinel, type code, size, data offset) and its data. Every
// offset and size is checked against the file before anything is read.
class BlobFile {
public:
    explicit BlobFile(const std::filesystem::path& path);  // throws ModelError
    ~BlobFile();
    BlobFile(const BlobFile&) = delete;
    BlobFile& operator=(const BlobFile&) = delete;

    // The blob whose descriptor is at `offset`, checked against the constant's type and shape.
    Constant read(std::uint64_t offset, DType type, const Shape& shape) const;

    static constexpr std::uint32_t sentinel = 0xDEADBEEF;
    // The descriptor's type code for a data type, or 0 when blobs cannot hold it.
    static std::uint32_t typeCode(DType type);

private:
    void readAt(std::uint64_t offset, void* destination, std::uint64_t size) const;
    std::filesystem::path path_;
    int fd_ = -1;
    std::uint64_t size_ = 0;
};

}  // namespace platform::ml::interpreter
