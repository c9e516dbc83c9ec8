#include "korvane/tts/magpie/pipeline/synthesize/MagpieKvCache.h"

#include <cstring>
#include <utility>

#include "korvane/tts/magpie/MagpieError.h"

namespace korvane {

namespace ml = platform::ml;

const std::array<std::string_view, MagpieKvCache::maxLayers> MagpieKvCache::cacheKOutputKeys = {
    "new_k_1", "new_k_3", "new_k_5", "new_k_7", "new_k_9", "new_k_11", "new_k_13", "new_k_15", "new_k_17", "new_k_19", "new_k_21", "new_k"};
const std::array<std::string_view, MagpieKvCache::maxLayers> MagpieKvCache::cacheVOutputKeys = {
    "new_v_1", "new_v_3", "new_v_5", "new_v_7", "new_v_9", "new_v_11", "new_v_13", "new_v_15", "new_v_17", "new_v_19", "new_v_21", "new_v"};
const std::array<std::string_view, MagpieKvCache::maxLayers> MagpieKvCache::positionOutputKeys = {
    "var_169",  "var_339",  "var_509",  "var_679",  "var_849",  "var_1019",
    "var_1189", "var_1359", "var_1529", "var_1699", "var_1869", "var_2039"};
const std::array<std::string_view, MagpieKvCache::maxLayers> MagpieKvCache::prefillCacheOutputKeys = {
    "var_208",  "var_374",  "var_540",  "var_706",  "var_872",  "var_1038",
    "var_1204", "var_1370", "var_1536", "var_1702", "var_1868", "var_1958"};

namespace {

void zeroFill(ml::MultiArray& array, ml::MultiArrayDataType bulkType) {
    if (array.dataType() == bulkType && array.isContiguous()) {
        if (array.count() > 0) std::memset(array.dataPointer(), 0, array.count() * ml::elementSize(bulkType));
        return;
    }
    for (std::size_t i = 0; i < array.count(); ++i) array.setValue(i, 0.0);
}

std::vector<ml::MultiArray> zeroArrays(std::int64_t count, const ml::MultiArray::Shape& shape) {
    std::vector<ml::MultiArray> arrays;
    for (std::int64_t i = 0; i < count; ++i) {
        arrays.emplace_back(shape, ml::MultiArrayDataType::float16);
        zeroFillFloat16(arrays.back());
    }
    return arrays;
}

ml::MultiArray positionArray(std::int64_t value) {
    ml::MultiArray array({1}, ml::MultiArrayDataType::float16);
    zeroFillFloat16(array);
    array.setValue(0, static_cast<double>(value));
    return array;
}

std::optional<ml::MultiArray> outputArray(const ml::FeatureProvider& outputs, std::string_view key) {
    const auto value = outputs.featureValue(std::string(key));
    return value ? value->multiArrayValue() : std::nullopt;
}

std::string shapeText(const ml::MultiArray::Shape& shape) {
    std::string text = "[";
    for (std::size_t i = 0; i < shape.size(); ++i) text += (i ? ", " : "") + std::to_string(shape[i]);
    return text + "]";
}

}  // namespace

void zeroFillFloat16(ml::MultiArray& array) {
    zeroFill(array, ml::MultiArrayDataType::float16);
}

void zeroFillFloat(ml::MultiArray& array) {
    zeroFill(array, ml::MultiArrayDataType::float32);
}

MagpieKvCache::MagpieKvCache(std::int64_t numLayers, std::int64_t maxCacheLength, std::int64_t numHeads, std::int64_t headDim)
    : numLayers_(numLayers), maxCacheLength_(maxCacheLength), numHeads_(numHeads), headDim_(headDim) {
    const std::pair<const char*, std::int64_t> sizes[] = {
        {"num_decoder_layers", numLayers}, {"max_cache_length", maxCacheLength}, {"num_heads", numHeads}, {"head_dim", headDim}};
    for (const auto& [key, value] : sizes) {
        if (value < 0) throw MagpieError::invalidConstants(std::string(key) + " is " + std::to_string(value) + ", below the limit 0");
    }
    if (numLayers > static_cast<std::int64_t>(maxLayers)) {
        throw MagpieError::invalidConstants("num_decoder_layers is " + std::to_string(numLayers) + ", above the limit " +
                                            std::to_string(maxLayers));
    }
    const ml::MultiArray::Shape cacheShape = {1, static_cast<std::size_t>(maxCacheLength), static_cast<std::size_t>(numHeads),
                                              static_cast<std::size_t>(headDim)};
    cachesK_ = zeroArrays(numLayers, cacheShape);
    cachesV_ = zeroArrays(numLayers, cacheShape);
    positions_ = zeroArrays(numLayers, {1});
    cachesKBack_ = zeroArrays(numLayers, cacheShape);
    cachesVBack_ = zeroArrays(numLayers, cacheShape);
    positionsBack_ = zeroArrays(numLayers, {1});
}

void MagpieKvCache::addInputs(std::map<std::string, ml::MultiArray>& inputs) const {
    for (std::size_t i = 0; i < cachesK_.size(); ++i) {
        const std::string index = std::to_string(i);
        inputs.insert_or_assign("cache_k" + index, cachesK_[i]);
        inputs.insert_or_assign("cache_v" + index, cachesV_[i]);
        inputs.insert_or_assign("position" + index, positions_[i]);
    }
}

void MagpieKvCache::addOutputBackings(std::map<std::string, ml::MultiArray>& backings) const {
    for (std::size_t i = 0; i < cachesKBack_.size(); ++i) {
        backings.insert_or_assign(std::string(cacheKOutputKeys[i]), cachesKBack_[i]);
        backings.insert_or_assign(std::string(cacheVOutputKeys[i]), cachesVBack_[i]);
        backings.insert_or_assign(std::string(positionOutputKeys[i]), positionsBack_[i]);
    }
}

void MagpieKvCache::swapBackings() {
    std::swap(cachesK_, cachesKBack_);
    std::swap(cachesV_, cachesVBack_);
    std::swap(positions_, positionsBack_);
}

void MagpieKvCache::absorbOutputs(const ml::FeatureProvider& outputs) {
    const auto required = [&](std::string_view key, const char* what) {
        auto array = outputArray(outputs, key);
        if (!array) throw MagpieError::inferenceFailed("decoder_step", std::string("missing ") + what + " output key " + std::string(key));
        return *array;
    };
    for (std::size_t i = 0; i < cachesK_.size(); ++i) {
        auto k = required(cacheKOutputKeys[i], "K cache");
        auto v = required(cacheVOutputKeys[i], "V cache");
        auto p = required(positionOutputKeys[i], "position");
        cachesK_[i] = std::move(k);
        cachesV_[i] = std::move(v);
        positions_[i] = std::move(p);
    }
}

void MagpieKvCache::seedFromPrefillOutputs(const ml::FeatureProvider& outputs, std::int64_t prefillLength) {
    const auto rows = static_cast<std::size_t>(maxCacheLength_);
    const auto heads = static_cast<std::size_t>(numHeads_);
    const auto width = static_cast<std::size_t>(headDim_);
    const ml::MultiArray::Shape expected = {2, 1, rows, heads, width};
    const auto fail = [](const std::string& text) { throw MagpieError::inferenceFailed("decoder_prefill", text); };
    for (std::size_t i = 0; i < cachesK_.size(); ++i) {
        const std::string key(prefillCacheOutputKeys[i]);
        const auto stacked = outputArray(outputs, key);
        if (!stacked) fail("missing prefill output key " + key);
        if (stacked->dataType() != ml::MultiArrayDataType::float16) {
            fail("prefill output " + key + " dtype is " + std::to_string(static_cast<int>(stacked->dataType())) + ", expected fp16");
        }
        if (stacked->shape() != expected) fail("prefill output " + key + " has unexpected shape " + shapeText(stacked->shape()));
        // The halves are copied through the output's own strides, so a padded output is read right.
        const auto& s = stacked->strides();
        const ml::MultiArray::Strides inner = {s[1], s[2], s[3], s[4]};
        const ml::MultiArray::Shape layer = {1, rows, heads, width};
        if (stacked->count() > 0) {
            ml::copyElements(stacked->view(0, layer, inner), cachesK_[i]);
            ml::copyElements(stacked->view(s[0], layer, inner), cachesV_[i]);
        }
        positions_[i] = positionArray(prefillLength);
    }
}

std::int64_t MagpieKvCache::position() const {
    if (positions_.empty()) return 0;
    return static_cast<std::int64_t>(positions_[0].value(0));
}

}  // namespace korvane
