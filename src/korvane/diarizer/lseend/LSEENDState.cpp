#include "korvane/diarizer/lseend/LSEENDState.h"

#include <algorithm>
#include <limits>

#include "korvane/diarizer/lseend/LSEENDMetadata.h"
#include "korvane/shared/ANEMemoryUtils.h"

namespace korvane {

namespace ml = platform::ml;

namespace {

std::size_t dimension(std::int64_t value) {
    // A negative size cannot be allocated; the allocator refuses it like any other impossible shape.
    return value < 0 ? std::numeric_limits<std::size_t>::max() : static_cast<std::size_t>(value);
}

ml::MultiArray aligned(std::initializer_list<std::int64_t> dims) {
    ml::MultiArray::Shape shape;
    for (auto d : dims) shape.push_back(dimension(d));
    return ANEMemoryUtils::createAlignedArray(shape, ml::MultiArrayDataType::float32, true);
}

ml::MultiArray alignedLike(const ml::MultiArray& array) {
    return ANEMemoryUtils::createAlignedArray(array.shape(), array.dataType(), true);
}

void zero(ml::MultiArray array) {
    if (array.count() == 0) return;
    if (array.shape().empty()) {
        array.setValue(0, 0.0);
        return;
    }
    if (array.dataType() == ml::MultiArrayDataType::float32 && array.isContiguous()) {
        std::fill_n(array.data<float>(), array.count(), 0.0f);
        return;
    }
    // Padded layouts: only the elements, never the padding of an adopted array's neighbours.
    const std::size_t innermost = array.shape().back();
    for (std::size_t row = 0; row < array.count(); row += innermost) {
        if (array.dataType() == ml::MultiArrayDataType::float32) {
            std::fill_n(array.data<float>() + array.elementOffset(row), innermost, 0.0f);
        } else {
            for (std::size_t i = row; i < row + innermost; ++i) array.setValue(i, 0.0);
        }
    }
}

}  // namespace

LSEENDState::LSEENDState(const LSEENDMetadata& m)
    : encRetKv(aligned({m.encNLayers, 1, m.nHeads, m.headDim(), m.headDim()})),
      encRetScale(aligned({m.encNLayers, 1})),
      encConvCache(aligned({m.encNLayers, 1, m.convKernelSize, m.nUnits})),
      cnnWindow(aligned({1, m.nUnits, 2 * m.convDelay})),
      decRetKv(aligned({m.decNLayers, m.maxNspks, m.nHeads, m.headDim(), m.headDim()})),
      decRetScale(aligned({m.decNLayers, 1})) {
    reset();
}

LSEENDState::LSEENDState(ml::MultiArray encRetKv, ml::MultiArray encRetScale, ml::MultiArray encConvCache, ml::MultiArray cnnWindow,
                         ml::MultiArray decRetKv, ml::MultiArray decRetScale)
    : encRetKv(std::move(encRetKv)),
      encRetScale(std::move(encRetScale)),
      encConvCache(std::move(encConvCache)),
      cnnWindow(std::move(cnnWindow)),
      decRetKv(std::move(decRetKv)),
      decRetScale(std::move(decRetScale)) {}

LSEENDState LSEENDState::copy() const {
    LSEENDState duplicate(alignedLike(encRetKv), alignedLike(encRetScale), alignedLike(encConvCache), alignedLike(cnnWindow),
                          alignedLike(decRetKv), alignedLike(decRetScale));
    copy(duplicate);
    return duplicate;
}

void LSEENDState::copy(LSEENDState& target) const {
    ANEMemoryUtils::strideAwareCopy(encRetKv, target.encRetKv);
    ANEMemoryUtils::strideAwareCopy(encRetScale, target.encRetScale);
    ANEMemoryUtils::strideAwareCopy(encConvCache, target.encConvCache);
    ANEMemoryUtils::strideAwareCopy(cnnWindow, target.cnnWindow);
    ANEMemoryUtils::strideAwareCopy(decRetKv, target.decRetKv);
    ANEMemoryUtils::strideAwareCopy(decRetScale, target.decRetScale);
}

void LSEENDState::reset() {
    for (const auto* array : {&encRetKv, &encRetScale, &encConvCache, &cnnWindow, &decRetKv, &decRetScale}) zero(*array);
}

}  // namespace korvane
