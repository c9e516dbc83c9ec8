#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

#include "platform/ml/MultiArrayDataType.h"

namespace platform::ml {

// A typed n-dimensional array with reference semantics: copies of a MultiArray are handles to
// the same array. Strides are in elements and may be padded; element access by logical index
// walks the shape row-major and honours the strides. Every array knows how many bytes its
// storage holds, and no constructor or view accepts a shape and strides that reach past them.
class MultiArray {
public:
    using Shape = std::vector<std::size_t>;
    using Strides = std::vector<std::size_t>;
    using Deallocator = std::function<void(void*)>;

    static constexpr std::size_t storageAlignment = 64;

    // A new zero-filled array with row-major strides on 64-byte-aligned storage.
    MultiArray(Shape shape, MultiArrayDataType dataType);
    // A new zero-filled array with the given strides; the storage covers every element they reach.
    MultiArray(Shape shape, MultiArrayDataType dataType, Strides strides);

    // A new row-major array whose elements hold whatever the allocator left there: for writers
    // that fill every element at once.
    static MultiArray uninitialized(Shape shape, MultiArrayDataType dataType);

    // An array over memory that someone else allocated: `byteCount` bytes from `data`.
    // `deallocator` (may be empty) runs on `data` when the last handle goes away.
    static MultiArray wrapping(void* data, std::size_t byteCount, Shape shape, MultiArrayDataType dataType, Strides strides,
                               Deallocator deallocator);

    // An array sharing this one's storage, starting `elementOffset` elements after its data
    // pointer; keeps the storage alive. Throws ModelError when it would reach past the storage.
    MultiArray view(std::size_t elementOffset, Shape shape, Strides strides) const;

    const Shape& shape() const { return impl_->shape; }
    const Strides& strides() const { return impl_->strides; }
    MultiArrayDataType dataType() const { return impl_->dataType; }
    std::size_t count() const { return impl_->count; }
    void* dataPointer() const;
    template <typename T>
    T* data() const {
        return static_cast<T*>(dataPointer());
    }
    // Bytes of storage from the data pointer to the end of the buffer.
    std::size_t availableBytes() const;
    // Row-major strides without padding.
    bool isContiguous() const { return impl_->contiguous; }

    // The storage offset (in elements) of the logical element `index`. Throws ModelError past count().
    std::size_t elementOffset(std::size_t index) const;
    // Element access by logical index, converting to and from double (integers truncate toward
    // zero and saturate; NaN stores 0).
    double value(std::size_t index) const;
    void setValue(std::size_t index, double value);
    double operator[](std::size_t index) const { return value(index); }

    // Whether both handles refer to the same array.
    bool isSameObject(const MultiArray& other) const { return impl_ == other.impl_; }
    // Whether the two arrays' storage bytes overlap.
    bool overlaps(const MultiArray& other) const;

    static Strides rowMajorStrides(const Shape& shape);
    // The element count of a shape; throws ModelError when it does not fit in memory sizes.
    static std::size_t elementCount(const Shape& shape);

private:
    struct Storage;
    struct Impl {
        std::shared_ptr<Storage> storage;
        std::size_t byteOffset = 0;
        Shape shape;
        Strides strides;
        MultiArrayDataType dataType = MultiArrayDataType::float32;
        std::size_t count = 0;
        bool contiguous = true;
    };
    explicit MultiArray(std::shared_ptr<const Impl> impl) : impl_(std::move(impl)) {}
    MultiArray(Shape shape, MultiArrayDataType dataType, Strides strides, bool zeroed);
    static std::shared_ptr<const Impl> makeImpl(std::shared_ptr<Storage> storage, std::size_t byteOffset, Shape shape,
                                                 MultiArrayDataType dataType, Strides strides);

    std::shared_ptr<const Impl> impl_;
};

}  // namespace platform::ml

namespace platform::ml {

// Copies every logical element of `source` into `destination` (equal shapes; strides and data
// types may differ: floats narrow with round-to-nearest-even, integers from floats truncate toward
// zero and saturate, NaN gives 0). Throws ModelError when the shapes differ.
void copyElements(const MultiArray& source, const MultiArray& destination);

// Truncates toward zero and saturates to the int32 range; NaN gives 0.
std::int32_t saturatedInt32(double value);

}  // namespace platform::ml
