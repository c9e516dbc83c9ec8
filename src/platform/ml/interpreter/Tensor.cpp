#include "platform/ml/interpreter/Tensor.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "platform/dsp/HalfFloat.h"
#include "platform/dsp/Memory.h"
#include "platform/ml/ModelError.h"
#include "platform/ml/MultiArray.h"

namespace platform::ml::interpreter {

Storage storageOf(DType type) {
    switch (type) {
        case DType::fp16:
        case DType::fp32: return Storage::f32;
        case DType::fp64: return Storage::f64;
        case DType::int8:
        case DType::uint8:
        case DType::int16:
        case DType::uint16:
        case DType::int32:
        case DType::boolean: return Storage::i32;
        case DType::int64:
        case DType::uint32:
        case DType::uint64: return Storage::i64;
        case DType::string: return Storage::text;
    }
    return Storage::text;
}

std::size_t storageSize(Storage storage) {
    switch (storage) {
        case Storage::f32:
        case Storage::i32: return 4;
        case Storage::f64:
        case Storage::i64: return 8;
        case Storage::text: return 0;
    }
    return 0;
}

bool isFloat(DType type) { return type == DType::fp16 || type == DType::fp32 || type == DType::fp64; }

bool isInteger(DType type) {
    switch (type) {
        case DType::int8:
        case DType::uint8:
        case DType::int16:
        case DType::uint16:
        case DType::int32:
        case DType::int64:
        case DType::uint32:
        case DType::uint64: return true;
        default: return false;
    }
}

std::string shapeText(const Shape& shape) {
    std::string s = "[";
    for (std::size_t i = 0; i < shape.size(); ++i) s += (i ? ", " : "") + std::to_string(shape[i]);
    return s + "]";
}

std::size_t checkedCount(const Shape& shape) {
    // Far beyond any real model, well inside what byte sizes and pointer offsets can hold.
    constexpr std::size_t limit = std::size_t{1} << 40;
    std::size_t count = 1;
    for (std::size_t d : shape) {
        if (__builtin_mul_overflow(count, d, &count) || count > limit) {
            throw ModelError::predictionFailed("a tensor of shape " + shapeText(shape) + " is too large");
        }
    }
    return count;
}

AlignedBuffer::AlignedBuffer(std::size_t bytes) {
    void* p = dsp::allocateLarge(bytes, true);
    if (!p) throw ModelError::predictionFailed("cannot allocate " + std::to_string(bytes) + " bytes");
    owner_ = std::shared_ptr<const void>(p, [](const void* q) { dsp::freeLarge(const_cast<void*>(q)); });
    data_ = p;
    size_ = bytes;
}

AlignedBuffer AlignedBuffer::view(const void* data, std::size_t bytes, std::shared_ptr<const void> owner) {
    AlignedBuffer b;
    b.owner_ = std::move(owner);
    b.data_ = const_cast<void*>(data);
    b.size_ = bytes;
    b.view_ = true;
    return b;
}

std::pair<void*, std::size_t> AlignedBuffer::pages() const {
    if (!view_ || size_ == 0) return {nullptr, 0};
    const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    const auto start = reinterpret_cast<std::uintptr_t>(data_);
    const std::uintptr_t first = (start + page - 1) / page * page, last = (start + size_) / page * page;
    if (last <= first) return {nullptr, 0};
    return {reinterpret_cast<void*>(first), last - first};
}

void AlignedBuffer::populate() const {
    // Advice: older kernels refuse it, and the pages then come in one by one.
    if (auto [start, bytes] = pages(); bytes > 0) madvise(start, bytes, MADV_POPULATE_READ);
}

void AlignedBuffer::dropPages() const {
    if (auto [start, bytes] = pages(); bytes > 0) madvise(start, bytes, MADV_DONTNEED);
}

void AlignedBuffer::release() {
    dropPages();
    *this = AlignedBuffer();
}

const float* floatsOf(const Constant& c, AlignedBuffer& scratch) {
    if (c.data.data() != nullptr || c.halves.size() == 0) return static_cast<const float*>(c.data.data());
    const std::size_t count = c.halves.size() / sizeof(dsp::Half);
    scratch = AlignedBuffer(count * sizeof(float));
    c.halves.populate();
    dsp::convertHalfToFloat(static_cast<const dsp::Half*>(c.halves.data()), static_cast<float*>(scratch.data()), count);
    c.halves.dropPages();
    return static_cast<const float*>(scratch.data());
}

void widenHalves(Constant& c) {
    if (c.halves.size() == 0) return;
    if (c.data.data() == nullptr) floatsOf(c, c.data);
    c.halves.release();
}

void narrowToType(DType type, void* data, std::size_t count) {
    auto* i32 = static_cast<std::int32_t*>(data);
    auto* i64 = static_cast<std::int64_t*>(data);
    switch (type) {
        case DType::fp16:
            break;  // computed in single precision; rounded only by cast and on output
        case DType::int8:
            for (std::size_t i = 0; i < count; ++i) i32[i] = static_cast<std::int8_t>(static_cast<std::uint8_t>(i32[i] & 0xFF));
            break;
        case DType::uint8:
            for (std::size_t i = 0; i < count; ++i) i32[i] &= 0xFF;
            break;
        case DType::int16:
            for (std::size_t i = 0; i < count; ++i) i32[i] = static_cast<std::int16_t>(static_cast<std::uint16_t>(i32[i] & 0xFFFF));
            break;
        case DType::uint16:
            for (std::size_t i = 0; i < count; ++i) i32[i] &= 0xFFFF;
            break;
        case DType::boolean:
            for (std::size_t i = 0; i < count; ++i) i32[i] = i32[i] != 0;
            break;
        case DType::uint32:
            for (std::size_t i = 0; i < count; ++i) i64[i] &= 0xFFFFFFFFll;
            break;
        default: break;
    }
}

std::vector<std::byte> scalarBytes(DType type, double value) {
    std::vector<std::byte> bytes(storageSize(type));
    switch (storageOf(type)) {
        case Storage::f32: {
            float v = static_cast<float>(value);
            if (type == DType::fp16) v = dsp::roundedToHalf(v);
            std::memcpy(bytes.data(), &v, 4);
            break;
        }
        case Storage::f64: std::memcpy(bytes.data(), &value, 8); break;
        case Storage::i32: {
            std::int32_t v = saturatedInt32(value);
            narrowToType(type, &v, 1);
            std::memcpy(bytes.data(), &v, 4);
            break;
        }
        case Storage::i64: {
            std::int64_t v = 0;
            if (std::isnan(value)) v = 0;
            else if (value >= 9223372036854775807.0) v = std::numeric_limits<std::int64_t>::max();
            else if (value <= -9223372036854775808.0) v = std::numeric_limits<std::int64_t>::min();
            else v = static_cast<std::int64_t>(value);
            std::memcpy(bytes.data(), &v, 8);
            break;
        }
        case Storage::text: break;
    }
    return bytes;
}

}  // namespace platform::ml::interpreter
