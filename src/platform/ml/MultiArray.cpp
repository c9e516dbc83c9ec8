#include "platform/ml/MultiArray.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

#include "platform/dsp/HalfFloat.h"
#include "platform/ml/ModelError.h"

namespace platform::ml {

std::string_view name(MultiArrayDataType type) {
    switch (type) {
        case MultiArrayDataType::float16: return "float16";
        case MultiArrayDataType::float32: return "float32";
        case MultiArrayDataType::float64: return "float64";
        case MultiArrayDataType::int32: return "int32";
    }
    return "unknown";
}

struct MultiArray::Storage {
    void* data = nullptr;
    std::size_t bytes = 0;
    Deallocator deallocator;
    ~Storage() {
        if (deallocator) deallocator(data);
    }
};

namespace {

bool validType(MultiArrayDataType type) {
    switch (type) {
        case MultiArrayDataType::float16:
        case MultiArrayDataType::float32:
        case MultiArrayDataType::float64:
        case MultiArrayDataType::int32: return true;
    }
    return false;
}

std::string describeShape(const std::vector<std::size_t>& shape) {
    std::string s = "[";
    for (std::size_t i = 0; i < shape.size(); ++i) s += (i ? ", " : "") + std::to_string(shape[i]);
    return s + "]";
}

// Elements a walk over `shape` with `strides` reaches (highest offset + 1, 0 when empty), or
// nothing on overflow.
bool reachedElements(const MultiArray::Shape& shape, const MultiArray::Strides& strides, std::size_t& out) {
    std::size_t highest = 0;
    for (std::size_t i = 0; i < shape.size(); ++i) {
        if (shape[i] == 0) {
            out = 0;
            return true;
        }
    }
    for (std::size_t i = 0; i < shape.size(); ++i) {
        std::size_t reach;
        if (__builtin_mul_overflow(strides[i], shape[i] - 1, &reach)) return false;
        if (__builtin_add_overflow(highest, reach, &highest)) return false;
    }
    return !__builtin_add_overflow(highest, std::size_t{1}, &out);
}

// Row-major without padding; the stride of a dimension of size 1 never matters.
bool isRowMajor(const MultiArray::Shape& shape, const MultiArray::Strides& strides) {
    std::size_t expected = 1;
    for (std::size_t i = shape.size(); i-- > 0;) {
        if (shape[i] == 0) return true;
        if (shape[i] != 1 && strides[i] != expected) return false;
        expected *= shape[i];
    }
    return true;
}

}  // namespace

MultiArray::Strides MultiArray::rowMajorStrides(const Shape& shape) {
    Strides strides(shape.size());
    std::size_t stride = 1;
    for (std::size_t i = shape.size(); i-- > 0;) {
        strides[i] = stride;
        if (__builtin_mul_overflow(stride, shape[i] == 0 ? 1 : shape[i], &stride)) {
            throw ModelError::invalidArray("shape " + describeShape(shape) + " is too large");
        }
    }
    return strides;
}

std::size_t MultiArray::elementCount(const Shape& shape) {
    std::size_t count = 1;
    for (std::size_t d : shape) {
        if (__builtin_mul_overflow(count, d, &count)) throw ModelError::invalidArray("shape " + describeShape(shape) + " is too large");
    }
    return count;
}

std::shared_ptr<const MultiArray::Impl> MultiArray::makeImpl(std::shared_ptr<Storage> storage, std::size_t byteOffset, Shape shape,
                                                               MultiArrayDataType dataType, Strides strides) {
    if (!validType(dataType)) throw ModelError::invalidArray("unknown data type " + std::to_string(static_cast<int>(dataType)));
    if (strides.size() != shape.size()) {
        throw ModelError::invalidArray("shape " + describeShape(shape) + " and strides " + describeShape(strides) + " differ in rank");
    }
    auto impl = std::make_shared<Impl>();
    impl->count = elementCount(shape);
    std::size_t reached = 0, bytes = 0, end = 0;
    if (!reachedElements(shape, strides, reached) || __builtin_mul_overflow(reached, elementSize(dataType), &bytes) ||
        __builtin_add_overflow(byteOffset, bytes, &end) || end > storage->bytes) {
        throw ModelError::invalidArray("shape " + describeShape(shape) + " with strides " + describeShape(strides) +
                                       " reaches past the array's storage");
    }
    impl->contiguous = isRowMajor(shape, strides);
    impl->storage = std::move(storage);
    impl->byteOffset = byteOffset;
    impl->shape = std::move(shape);
    impl->strides = std::move(strides);
    impl->dataType = dataType;
    return impl;
}

MultiArray::MultiArray(Shape shape, MultiArrayDataType dataType) : MultiArray(shape, dataType, rowMajorStrides(shape)) {}

MultiArray::MultiArray(Shape shape, MultiArrayDataType dataType, Strides strides)
    : MultiArray(std::move(shape), dataType, std::move(strides), true) {}

MultiArray MultiArray::uninitialized(Shape shape, MultiArrayDataType dataType) {
    Strides strides = rowMajorStrides(shape);
    return MultiArray(std::move(shape), dataType, std::move(strides), false);
}

MultiArray::MultiArray(Shape shape, MultiArrayDataType dataType, Strides strides, bool zeroed) {
    if (!validType(dataType)) throw ModelError::invalidArray("unknown data type " + std::to_string(static_cast<int>(dataType)));
    std::size_t reached = 0, bytes = 0;
    if (strides.size() != shape.size() || !reachedElements(shape, strides, reached) ||
        __builtin_mul_overflow(reached, elementSize(dataType), &bytes) || bytes > (std::size_t{1} << 48)) {
        throw ModelError::invalidArray("cannot allocate shape " + describeShape(shape) + " with strides " + describeShape(strides));
    }
    const std::size_t allocation = bytes == 0 ? storageAlignment : (bytes + storageAlignment - 1) / storageAlignment * storageAlignment;
    void* data = nullptr;
    if (posix_memalign(&data, storageAlignment, allocation) != 0) {
        throw ModelError::invalidArray("cannot allocate " + std::to_string(allocation) + " bytes");
    }
    // Only the elements go uninitialised, never the padding past them.
    const std::size_t cleared = zeroed ? 0 : bytes;
    std::memset(static_cast<std::byte*>(data) + cleared, 0, allocation - cleared);
    auto storage = std::make_shared<Storage>();
    storage->data = data;
    storage->bytes = allocation;
    storage->deallocator = [](void* p) { std::free(p); };
    impl_ = makeImpl(std::move(storage), 0, std::move(shape), dataType, std::move(strides));
}

MultiArray MultiArray::wrapping(void* data, std::size_t byteCount, Shape shape, MultiArrayDataType dataType, Strides strides,
                                Deallocator deallocator) {
    auto storage = std::make_shared<Storage>();
    storage->data = data;
    storage->bytes = data ? byteCount : 0;
    // Own the memory from here on, even if the shape turns out not to fit.
    storage->deallocator = std::move(deallocator);
    return MultiArray(makeImpl(std::move(storage), 0, std::move(shape), dataType, std::move(strides)));
}

MultiArray MultiArray::view(std::size_t elementOffset, Shape shape, Strides strides) const {
    std::size_t offsetBytes = 0, byteOffset = 0;
    if (__builtin_mul_overflow(elementOffset, elementSize(dataType()), &offsetBytes) ||
        __builtin_add_overflow(impl_->byteOffset, offsetBytes, &byteOffset) || byteOffset > impl_->storage->bytes) {
        throw ModelError::invalidArray("view offset " + std::to_string(elementOffset) + " lies past the array's storage");
    }
    return MultiArray(makeImpl(impl_->storage, byteOffset, std::move(shape), dataType(), std::move(strides)));
}

void* MultiArray::dataPointer() const { return static_cast<std::byte*>(impl_->storage->data) + impl_->byteOffset; }

std::size_t MultiArray::availableBytes() const { return impl_->storage->bytes - impl_->byteOffset; }

bool MultiArray::overlaps(const MultiArray& other) const {
    if (impl_->storage == other.impl_->storage) return true;
    auto* a = static_cast<const std::byte*>(impl_->storage->data);
    auto* b = static_cast<const std::byte*>(other.impl_->storage->data);
    if (!a || !b) return false;
    return a < b + other.impl_->storage->bytes && b < a + impl_->storage->bytes;
}

std::size_t MultiArray::elementOffset(std::size_t index) const {
    if (index >= impl_->count) {
        throw ModelError::invalidArray("index " + std::to_string(index) + " is outside an array of " + std::to_string(impl_->count) +
                                       " elements");
    }
    if (impl_->contiguous) return index;
    std::size_t offset = 0;
    for (std::size_t i = impl_->shape.size(); i-- > 0;) {
        const std::size_t d = impl_->shape[i];
        offset += (index % d) * impl_->strides[i];
        index /= d;
    }
    return offset;
}

double MultiArray::value(std::size_t index) const {
    const std::size_t offset = elementOffset(index);
    switch (dataType()) {
        case MultiArrayDataType::float16: return dsp::floatFromHalf(data<dsp::Half>()[offset]);
        case MultiArrayDataType::float32: return data<float>()[offset];
        case MultiArrayDataType::float64: return data<double>()[offset];
        case MultiArrayDataType::int32: return data<std::int32_t>()[offset];
    }
    return 0;
}

void MultiArray::setValue(std::size_t index, double value) {
    const std::size_t offset = elementOffset(index);
    switch (dataType()) {
        case MultiArrayDataType::float16: data<dsp::Half>()[offset] = dsp::halfFromFloat(static_cast<float>(value)); break;
        case MultiArrayDataType::float32: data<float>()[offset] = static_cast<float>(value); break;
        case MultiArrayDataType::float64: data<double>()[offset] = value; break;
        case MultiArrayDataType::int32: {
            data<std::int32_t>()[offset] = saturatedInt32(value);
            break;
        }
    }
}

}  // namespace platform::ml
