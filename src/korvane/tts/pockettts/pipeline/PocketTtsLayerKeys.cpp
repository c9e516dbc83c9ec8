#include "korvane/tts/pockettts/pipeline/PocketTtsLayerKeys.h"

#include <algorithm>
#include <iterator>
#include <limits>
#include <utility>

#include "korvane/tts/pockettts/PocketTtsConstants.h"
#include "platform/ml/Model.h"
#include "platform/text/CharacterProperties.h"
#include "platform/text/NumberParsing.h"
#include "platform/text/Unicode.h"

namespace korvane {

namespace ml = platform::ml;
namespace text = platform::text;

namespace {

using Shape = std::vector<std::size_t>;

const Shape cacheShape{2, 1, static_cast<std::size_t>(PocketTtsConstants::kvCacheMaxLen), 16, 64};
const Shape positionShape{1};
const Shape transformerShape{1, 1, static_cast<std::size_t>(PocketTtsConstants::transformerDim)};
const Shape logitShape{1, 1, 1};

constexpr std::int64_t noIndex = std::numeric_limits<std::int64_t>::max();

// "new_cache_<N>_..." is layer (N - 1) / 2, rounded toward zero.
std::optional<std::int64_t> cacheLayerIndex(std::string_view name) {
    constexpr std::string_view prefix = "new_cache_";
    if (name.substr(0, prefix.size()) != prefix) return std::nullopt;
    const std::string_view rest = name.substr(prefix.size());
    const auto end = rest.find('_');
    if (end == std::string_view::npos) return std::nullopt;
    const auto n = text::parseInteger<std::int64_t>(rest.substr(0, end));
    if (!n) return std::nullopt;
    // Wide arithmetic: N - 1 must not overflow for the smallest N.
    return static_cast<std::int64_t>((static_cast<__int128>(*n) - 1) / 2);
}

// Ascending by key, names without one last; equal keys by name.
template <typename Key>
void sortByKey(std::vector<std::string>& names, Key key) {
    std::vector<std::pair<std::int64_t, std::string>> keyed;
    keyed.reserve(names.size());
    for (auto& name : names) keyed.emplace_back(key(name).value_or(noIndex), std::move(name));
    std::sort(keyed.begin(), keyed.end());
    for (std::size_t i = 0; i < names.size(); ++i) names[i] = std::move(keyed[i].second);
}

std::string flag(bool value) {
    return value ? "true" : "false";
}

}  // namespace

PocketTtsLayerKeys::DiscoveryError PocketTtsLayerKeys::DiscoveryError::shapeMismatch(std::string modelName, std::int64_t expectedLayers,
                                                                                     std::int64_t actualCaches) {
    std::string text = "PocketTTS layer-key discovery on " + modelName + ": expected " + std::to_string(expectedLayers) +
                       " cache outputs, found " + std::to_string(actualCaches);
    return {Kind::shapeMismatch, std::move(modelName), std::move(text)};
}

PocketTtsLayerKeys::DiscoveryError PocketTtsLayerKeys::DiscoveryError::positionMismatch(std::string modelName, std::int64_t cacheCount,
                                                                                        std::int64_t positionCount) {
    std::string text = "PocketTTS layer-key discovery on " + modelName + ": " + std::to_string(cacheCount) + " cache outputs but " +
                       std::to_string(positionCount) + " position outputs";
    return {Kind::positionMismatch, std::move(modelName), std::move(text)};
}

PocketTtsLayerKeys::DiscoveryError PocketTtsLayerKeys::DiscoveryError::missingFlowLMOutputs(std::string modelName, bool hasTransformer,
                                                                                            bool hasEos) {
    std::string text =
        "PocketTTS " + modelName + " missing flowlm outputs (transformer=" + flag(hasTransformer) + ", eos=" + flag(hasEos) + ")";
    return {Kind::missingFlowLMOutputs, std::move(modelName), std::move(text)};
}

std::optional<std::vector<std::size_t>> PocketTtsLayerKeys::declaredShape(const ml::FeatureDescription& feature) {
    if (!feature.multiArrayConstraint) return std::nullopt;
    const auto& constraint = *feature.multiArrayConstraint;
    Shape shape;
    shape.reserve(constraint.shape.size());
    for (std::size_t i = 0; i < constraint.shape.size(); ++i) {
        if (constraint.shape[i]) {
            shape.push_back(*constraint.shape[i]);
        } else if (!constraint.enumeratedShapes.empty() && i < constraint.enumeratedShapes.front().size()) {
            shape.push_back(constraint.enumeratedShapes.front()[i]);
        } else if (i < constraint.shapeRanges.size()) {
            shape.push_back(constraint.shapeRanges[i].lowerBound);
        } else {
            shape.push_back(1);
        }
    }
    return shape;
}

std::optional<std::int64_t> PocketTtsLayerKeys::trailingNumber(std::string_view name) {
    if (std::all_of(name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
        std::size_t start = name.size();
        while (start > 0 && name[start - 1] >= '0' && name[start - 1] <= '9') --start;
        if (start == name.size()) return std::nullopt;
        return text::parseInteger<std::int64_t>(name.substr(start));
    }
    // Numeric characters of any script belong to the run, and then keep it from reading as a
    // decimal number.
    const auto clusters = text::graphemeClusters(text::repairUtf8(name));
    auto first = clusters.end();
    while (first != clusters.begin() && text::isNumber(*std::prev(first))) --first;
    if (first == clusters.end()) return std::nullopt;
    std::string run;
    for (auto it = first; it != clusters.end(); ++it) run += *it;
    return text::parseInteger<std::int64_t>(run);
}

PocketTtsLayerKeys PocketTtsLayerKeys::discover(const ml::Model& model, ModelKind kind, std::int64_t expectedLayers,
                                                const std::string& modelName) {
    PocketTtsLayerKeys keys;
    std::optional<std::string> transformer, eos;
    for (const auto& output : model.description().outputs) {
        const auto shape = declaredShape(output);
        if (!shape) continue;
        if (*shape == cacheShape) {
            keys.cacheKeys.push_back(output.name);
        } else if (*shape == positionShape) {
            keys.positionKeys.push_back(output.name);
        } else if (*shape == transformerShape) {
            transformer = output.name;
        } else if (*shape == logitShape) {
            eos = output.name;
        }
    }
    sortByKey(keys.cacheKeys, cacheLayerIndex);
    sortByKey(keys.positionKeys, trailingNumber);

    const auto caches = static_cast<std::int64_t>(keys.cacheKeys.size());
    const auto positions = static_cast<std::int64_t>(keys.positionKeys.size());
    if (caches != expectedLayers) throw DiscoveryError::shapeMismatch(modelName, expectedLayers, caches);
    if (positions != expectedLayers) throw DiscoveryError::positionMismatch(modelName, expectedLayers, positions);
    if (kind == ModelKind::flowlm) {
        if (!transformer || !eos) throw DiscoveryError::missingFlowLMOutputs(modelName, transformer.has_value(), eos.has_value());
        keys.transformerOut = std::move(transformer);
        keys.eosLogit = std::move(eos);
    }
    return keys;
}

}  // namespace korvane
