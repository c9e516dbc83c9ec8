#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "platform/ml/MultiArray.h"
#include "platform/sys/Error.h"

namespace korvane {

// Model input arrays on 64-byte-aligned memory with the innermost dimension padded to a
// multiple of 16 elements, and the copies and views that go with them. Every view and copy
// checks its bounds against the arrays' real storage.
class ANEMemoryUtils {
public:
    ANEMemoryUtils() = delete;

    static constexpr std::size_t aneAlignment = 64;
    static constexpr std::size_t aneTileSize = 16;

    class ANEMemoryError : public platform::Error {
    public:
        enum class Kind { allocationFailed, invalidShape, unsupportedDataType };
        explicit ANEMemoryError(Kind kind);
        Kind kind() const { return kind_; }
        bool operator==(const ANEMemoryError& other) const { return kind_ == other.kind_; }

    private:
        Kind kind_;
    };

    using Shape = platform::ml::MultiArray::Shape;
    using Strides = platform::ml::MultiArray::Strides;

    // Row-major strides with the innermost dimension rounded up to a multiple of 16.
    static Strides calculateOptimalStrides(const Shape& shape);
    // A new array over its own 64-byte-aligned buffer (a multiple of 64 bytes, at least 64).
    static platform::ml::MultiArray createAlignedArray(const Shape& shape, platform::ml::MultiArrayDataType dataType, bool zeroClear);
    // Copies every element between two arrays of one shape and type whose innermost stride is 1
    // (anything else is an invalidShape or unsupportedDataType error); padding is left alone.
    static void strideAwareCopy(const platform::ml::MultiArray& source, const platform::ml::MultiArray& destination);
    // A view sharing the source's memory from element `offset`; padded strides of `shape` unless given.
    static platform::ml::MultiArray createZeroCopyView(const platform::ml::MultiArray& source, std::size_t offset, const Shape& shape,
                                                       const std::optional<Strides>& strides = std::nullopt);
    // A new float16 array of a float32 array's shape holding its values rounded to half precision.
    static platform::ml::MultiArray convertToFloat16(const platform::ml::MultiArray& input);
    static std::size_t getElementSize(platform::ml::MultiArrayDataType dataType);
};

}  // namespace korvane
