#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>

#include "platform/ml/interpreter/Tensor.h"

namespace platform::ml::interpreter {

// Reads constants out of a weights blob file: a 64-byte header (blob count, version 2), then
// per blob a 64-byte descriptor (sentinel, type code, size, data offset) and its data. Every
// offset and size is checked against the file before anything is read. The file is mapped:
// constants stored in their compute type (fp32, int32) are views of the mapping, not copies, and
// so are the halves of fp16 ones (Constant::halves).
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
    const unsigned char* at(std::uint64_t offset) const { return static_cast<const unsigned char*>(mapping_.get()) + offset; }
    std::filesystem::path path_;
    std::shared_ptr<const void> mapping_;
    std::uint64_t size_ = 0;
};

}  // namespace platform::ml::interpreter
