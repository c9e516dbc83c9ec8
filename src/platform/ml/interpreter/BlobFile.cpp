#include "platform/ml/interpreter/BlobFile.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <bit>
#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/dsp/HalfFloat.h"
#include "platform/ml/ModelError.h"

namespace platform::ml::interpreter {

static_assert(std::endian::native == std::endian::little, "blob files are little-endian");

namespace {
template <typename T>
T load(const unsigned char* p) {
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
}  // namespace

std::uint32_t BlobFile::typeCode(DType type) {
    switch (type) {
        case DType::fp16: return 1;
        case DType::fp32: return 2;
        case DType::uint8: return 3;
        case DType::int8: return 4;
        case DType::int16: return 6;
        case DType::uint16: return 7;
        case DType::int32: return 14;
        default: return 0;
    }
}

BlobFile::BlobFile(const std::filesystem::path& path) : path_(path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw ModelError::io(path, std::strerror(errno));
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        throw ModelError::invalidBundle(path, "the weights are not a regular file");
    }
    size_ = static_cast<std::uint64_t>(st.st_size);
    if (size_ < 64) {
        ::close(fd);
        throw ModelError::invalidBundle(path, "the weights file is shorter than its header");
    }
    void* mapped = ::mmap(nullptr, size_, PROT_READ, MAP_PRIVATE, fd, 0);
    const int error = errno;
    ::close(fd);
    if (mapped == MAP_FAILED) throw ModelError::io(path, std::strerror(error));
    const std::uint64_t length = size_;
    mapping_ = std::shared_ptr<const void>(mapped, [length](const void* p) { ::munmap(const_cast<void*>(p), length); });
    if (load<std::uint32_t>(at(4)) != 2) {
        throw ModelError::invalidBundle(path, "unsupported weights file version " + std::to_string(load<std::uint32_t>(at(4))));
    }
}

BlobFile::~BlobFile() = default;

Constant BlobFile::read(std::uint64_t offset, DType type, const Shape& shape) const {
    const std::string where = "blob at offset " + std::to_string(offset);
    const std::uint32_t expectedCode = typeCode(type);
    if (expectedCode == 0) throw ModelError::invalidBundle(path_, where + ": weights cannot hold " + std::string(dtypeName(type)));
    std::uint64_t end = 0;
    if (__builtin_add_overflow(offset, std::uint64_t{64}, &end) || end > size_) {
        throw ModelError::invalidBundle(path_, where + ": the descriptor lies outside the file");
    }
    const unsigned char* descriptor = at(offset);
    if (load<std::uint32_t>(descriptor) != sentinel) throw ModelError::invalidBundle(path_, where + ": no blob descriptor there");
    const std::uint32_t code = load<std::uint32_t>(descriptor + 4);
    if (code != expectedCode) {
        throw ModelError::invalidBundle(path_, where + ": holds type code " + std::to_string(code) + ", but the constant is " +
                                                   std::string(dtypeName(type)));
    }
    const std::uint64_t dataSize = load<std::uint64_t>(descriptor + 8);
    const std::uint64_t dataOffset = load<std::uint64_t>(descriptor + 16);
    std::size_t count = 0;
    try {
        count = checkedCount(shape);
    } catch (const ModelError&) {
        throw ModelError::invalidBundle(path_, where + ": the constant's shape " + shapeText(shape) + " is too large");
    }
    const std::uint64_t width = code == 1 ? 2 : (code == 3 || code == 4) ? 1 : (code == 6 || code == 7) ? 2 : 4;
    std::uint64_t expectedSize = 0;
    if (__builtin_mul_overflow(static_cast<std::uint64_t>(count), width, &expectedSize) || expectedSize != dataSize) {
        throw ModelError::invalidBundle(path_, where + ": holds " + std::to_string(dataSize) + " bytes, but the constant of shape " +
                                                   shapeText(shape) + " needs " + std::to_string(count * width));
    }
    if (__builtin_add_overflow(dataOffset, dataSize, &end) || end > size_) {
        throw ModelError::invalidBundle(path_, where + ": the data lies outside the file");
    }

    Constant c;
    c.dtype = type;
    c.shape = shape;
    const unsigned char* raw = at(dataOffset);
    if ((type == DType::fp32 || type == DType::int32) && dataOffset % alignof(float) == 0) {
        c.data = AlignedBuffer::view(raw, dataSize, mapping_);
        return c;
    }
    if (type == DType::fp16 && dataOffset % alignof(dsp::Half) == 0) {
        c.halves = AlignedBuffer::view(raw, dataSize, mapping_);
        return c;
    }
    c.data = AlignedBuffer(count * storageSize(type));
    if (type == DType::fp32 || type == DType::int32) {
        std::memcpy(c.data.data(), raw, dataSize);
        return c;
    }
    auto* out32 = static_cast<std::int32_t*>(c.data.data());
    switch (type) {
        case DType::fp16: {
            auto* f = static_cast<float*>(c.data.data());
            for (std::size_t i = 0; i < count; ++i) f[i] = dsp::floatFromHalf(load<std::uint16_t>(raw + 2 * i));
            break;
        }
        case DType::uint8:
            for (std::size_t i = 0; i < count; ++i) out32[i] = raw[i];
            break;
        case DType::int8:
            for (std::size_t i = 0; i < count; ++i) out32[i] = static_cast<std::int8_t>(raw[i]);
            break;
        case DType::int16:
            for (std::size_t i = 0; i < count; ++i) out32[i] = load<std::int16_t>(raw + 2 * i);
            break;
        case DType::uint16:
            for (std::size_t i = 0; i < count; ++i) out32[i] = load<std::uint16_t>(raw + 2 * i);
            break;
        default: break;
    }
    return c;
}

}  // namespace platform::ml::interpreter
