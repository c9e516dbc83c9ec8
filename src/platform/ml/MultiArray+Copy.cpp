#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <type_traits>
#include <vector>

#include "platform/dsp/HalfFloat.h"
#include "platform/dsp/StridedCopy.h"
#include "platform/ml/ModelError.h"
#include "platform/ml/MultiArray.h"

namespace platform::ml {

std::int32_t saturatedInt32(double v) {
    if (std::isnan(v)) return 0;
    if (v >= 2147483647.0) return std::numeric_limits<std::int32_t>::max();
    if (v <= -2147483648.0) return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(v);
}

namespace {

template <typename S, typename D>
void convertOne(const S* s, D* d) {
    if constexpr (std::is_same_v<S, D>) {
        *d = *s;
    } else if constexpr (std::is_same_v<S, dsp::Half>) {
        const float widened = dsp::floatFromHalf(*s);
        convertOne(&widened, d);
    } else if constexpr (std::is_same_v<D, dsp::Half>) {
        *d = dsp::halfFromFloat(static_cast<float>(*s));
    } else if constexpr (std::is_same_v<D, std::int32_t>) {
        *d = saturatedInt32(static_cast<double>(*s));
    } else {
        *d = static_cast<D>(*s);
    }
}

// `n` elements that lie one after the other in both arrays; halves and floats in bulk.
template <typename S, typename D>
void convertRun(const S* s, D* d, std::size_t n) {
    if constexpr (std::is_same_v<S, dsp::Half> && std::is_same_v<D, float>) {
        dsp::convertHalfToFloat(s, d, n);
    } else if constexpr (std::is_same_v<S, float> && std::is_same_v<D, dsp::Half>) {
        dsp::convertFloatToHalf(s, d, n);
    } else {
        for (std::size_t i = 0; i < n; ++i) convertOne(s + i, d + i);
    }
}

template <typename S, typename D>
void convertAll(const MultiArray& source, const MultiArray& destination) {
    const auto* s = source.data<const S>();
    auto* d = destination.data<D>();
    const std::size_t n = source.count();
    if (source.isContiguous() && destination.isContiguous()) return convertRun(s, d, n);
    // Row by row: the innermost dimension is a run wherever it is contiguous in both arrays.
    const auto& shape = source.shape();
    const std::size_t rank = shape.size();
    const std::size_t row = shape[rank - 1];
    const std::size_t sInner = source.strides()[rank - 1], dInner = destination.strides()[rank - 1];
    std::vector<std::size_t> index(rank, 0);
    std::size_t so = 0, dO = 0;
    for (std::size_t k = 0; k < n; k += row) {
        if (sInner == 1 && dInner == 1) {
            convertRun(s + so, d + dO, row);
        } else {
            for (std::size_t i = 0; i < row; ++i) convertOne(s + so + i * sInner, d + dO + i * dInner);
        }
        for (std::size_t i = rank - 1; i-- > 0;) {
            so += source.strides()[i];
            dO += destination.strides()[i];
            if (++index[i] < shape[i]) break;
            so -= source.strides()[i] * shape[i];
            dO -= destination.strides()[i] * shape[i];
            index[i] = 0;
        }
    }
}

template <typename S>
void convertFrom(const MultiArray& source, const MultiArray& destination) {
    switch (destination.dataType()) {
        case MultiArrayDataType::float16: return convertAll<S, dsp::Half>(source, destination);
        case MultiArrayDataType::float32: return convertAll<S, float>(source, destination);
        case MultiArrayDataType::float64: return convertAll<S, double>(source, destination);
        case MultiArrayDataType::int32: return convertAll<S, std::int32_t>(source, destination);
    }
}

}  // namespace

void copyElements(const MultiArray& source, const MultiArray& destination) {
    if (source.shape() != destination.shape()) {
        auto text = [](const MultiArray::Shape& s) {
            std::string t = "[";
            for (std::size_t i = 0; i < s.size(); ++i) t += (i ? ", " : "") + std::to_string(s[i]);
            return t + "]";
        };
        throw ModelError::invalidArray("cannot copy an array of shape " + text(source.shape()) + " into one of shape " +
                                       text(destination.shape()));
    }
    if (source.count() == 0) return;
    if (source.dataType() == destination.dataType()) {
        std::vector<std::ptrdiff_t> ss(source.strides().begin(), source.strides().end());
        std::vector<std::ptrdiff_t> ds(destination.strides().begin(), destination.strides().end());
        dsp::copyStrided(destination.dataPointer(), ds, source.dataPointer(), ss, source.shape(), elementSize(source.dataType()));
        return;
    }
    switch (source.dataType()) {
        case MultiArrayDataType::float16: return convertFrom<dsp::Half>(source, destination);
        case MultiArrayDataType::float32: return convertFrom<float>(source, destination);
        case MultiArrayDataType::float64: return convertFrom<double>(source, destination);
        case MultiArrayDataType::int32: return convertFrom<std::int32_t>(source, destination);
    }
}

}  // namespace platform::ml
