#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>

#include "platform/dsp/HalfFloat.h"
#include "platform/ml/ModelError.h"
#include "platform/ml/MultiArray.h"
#include "support/ml/TinyBundle.h"

using platform::ml::ModelError;
using platform::ml::MultiArray;
using Type = platform::ml::MultiArrayDataType;

TEST(MultiArray, NewArraysAreZeroedAlignedRowMajorAndShared) {
    MultiArray a({2, 3, 4}, Type::float32);
    EXPECT_EQ(a.strides(), (MultiArray::Strides{12, 4, 1}));
    EXPECT_EQ(a.count(), 24u);
    EXPECT_TRUE(a.isContiguous());
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(a.dataPointer()) % 64, 0u);
    for (std::size_t i = 0; i < a.count(); ++i) EXPECT_EQ(a[i], 0.0);
    MultiArray b = a;
    b.setValue(5, 2.5);
    EXPECT_EQ(a[5], 2.5);
    EXPECT_TRUE(a.isSameObject(b));
    EXPECT_EQ(static_cast<int>(Type::float16), 65552);
    EXPECT_EQ(static_cast<int>(Type::int32), 131104);
    EXPECT_EQ(elementSize(Type::float64), 8u);
}

TEST(MultiArray, LogicalIndexWalksPaddedStrides) {
    MultiArray a({2, 3}, Type::float32, {16, 1});
    EXPECT_FALSE(a.isContiguous());
    for (std::size_t i = 0; i < 6; ++i) a.setValue(i, static_cast<double>(i + 1));
    const float* raw = a.data<float>();
    EXPECT_EQ(raw[0], 1);
    EXPECT_EQ(raw[2], 3);
    EXPECT_EQ(raw[16], 4);
    EXPECT_EQ(raw[18], 6);
    EXPECT_EQ(raw[3], 0);  // padding untouched
    EXPECT_EQ(a.elementOffset(5), 18u);
    EXPECT_THROW(a.value(6), ModelError);
    // A size-1 dimension's stride never matters for contiguity.
    EXPECT_TRUE(MultiArray({1, 5}, Type::float32, {16, 1}).isContiguous());
}

TEST(MultiArray, ElementConversionsSaturateAndRound) {
    auto i = testsupport::makeArray({4}, {1.9, -1.9, 3e9, std::nan("")}, Type::int32);
    EXPECT_EQ(testsupport::elements(i), (std::vector<double>{1, -1, 2147483647, 0}));
    MultiArray h({1}, Type::float16);
    h.setValue(0, 1.0 + 0x1p-11);  // halfway between two halves: ties to even
    EXPECT_EQ(h.data<platform::dsp::Half>()[0], 0x3C00);
}

TEST(MultiArray, RejectsShapesAndViewsOutsideTheStorage) {
    EXPECT_THROW(MultiArray({2, 3}, Type::float32, {3}), ModelError);                        // rank mismatch
    EXPECT_THROW(MultiArray({SIZE_MAX / 2, 4}, Type::float32), ModelError);                  // overflow
    EXPECT_THROW(MultiArray({2}, static_cast<Type>(12345)), ModelError);                     // unknown type
    void* memory = std::malloc(24);
    bool freed = false;
    EXPECT_THROW(MultiArray::wrapping(memory, 24, {7}, Type::float32, {1}, [&](void* p) { freed = true; std::free(p); }), ModelError);
    EXPECT_TRUE(freed) << "wrapping owns the memory even when the shape does not fit";

    MultiArray a({2, 3}, Type::float32, {16, 1});  // 19 floats reached; storage rounds up to 128 bytes (32 floats)
    MultiArray row = a.view(16, {3}, {1});
    row.setValue(2, 9);
    EXPECT_EQ(a[5], 9);
    EXPECT_NO_THROW(a.view(15, {3}, {8}).value(2));   // reaches float 31, the last of the storage
    EXPECT_THROW(a.view(16, {3}, {8}), ModelError);    // one past it
    EXPECT_THROW(a.view(SIZE_MAX, {1}, {1}), ModelError);
    EXPECT_NO_THROW(a.view(0, {0}, {1}));
}

TEST(MultiArray, CopyElementsConvertsTypesThroughBothStrides) {
    auto source = testsupport::makeArray({2, 2}, {1.5, -2.25, 65520, 0.1});
    MultiArray padded({2, 2}, Type::float16, {8, 1});
    copyElements(source, padded);
    EXPECT_EQ(testsupport::elements(padded), (std::vector<double>{1.5, -2.25, INFINITY, platform::dsp::roundedToHalf(0.1f)}));
    MultiArray ints({2, 2}, Type::int32);
    copyElements(padded, ints);
    EXPECT_EQ(testsupport::elements(ints), (std::vector<double>{1, -2, 2147483647, 0}));
    EXPECT_THROW(copyElements(source, MultiArray({4}, Type::float32)), ModelError);
}

// Halves and floats convert in runs wherever the innermost dimension is contiguous in both
// arrays: every pairing of contiguous, padded and transposed layouts gives each element's own
// conversion.
TEST(MultiArray, CopyElementsBetweenHalvesAndFloatsInEveryLayout) {
    const MultiArray::Shape shape = {3, 37};
    struct Layout {
        const char* name;
        MultiArray::Strides strides;
    } layouts[] = {{"contiguous", {37, 1}}, {"padded", {40, 1}}, {"transposed", {1, 3}}};
    for (const auto& from : layouts) {
        for (const auto& to : layouts) {
            for (const auto& [sourceType, destinationType] :
                 {std::pair{Type::float32, Type::float16}, std::pair{Type::float16, Type::float32}}) {
                SCOPED_TRACE(std::string(from.name) + " to " + to.name + (sourceType == Type::float16 ? ", widening" : ", narrowing"));
                MultiArray source(shape, sourceType, from.strides), destination(shape, destinationType, to.strides);
                for (std::size_t i = 0; i < source.count(); ++i) source.setValue(i, (static_cast<double>(i) - 50.0) * 1234.567);
                copyElements(source, destination);
                for (std::size_t i = 0; i < source.count(); ++i) {
                    ASSERT_EQ(destination[i], platform::dsp::roundedToHalf(static_cast<float>(source[i]))) << i;
                }
            }
        }
    }
}
