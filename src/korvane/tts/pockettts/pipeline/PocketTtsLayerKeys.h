#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/sys/Error.h"

namespace platform::ml {
class Model;
struct FeatureDescription;
}  // namespace platform::ml

namespace korvane {

// Which output of a PocketTTS step model carries which piece of state. The converter names the
// updated caches and positions as it likes, so they are told apart by their shapes and ordered
// by the layer numbers their names hold. Where several outputs share the transformer or logit
// shape, the last in declaration order wins.
struct PocketTtsLayerKeys {
    enum class ModelKind { cond, flowlm };

    class DiscoveryError : public platform::Error {
    public:
        enum class Kind { shapeMismatch, positionMismatch, missingFlowLMOutputs };

        static DiscoveryError shapeMismatch(std::string modelName, std::int64_t expectedLayers, std::int64_t actualCaches);
        static DiscoveryError positionMismatch(std::string modelName, std::int64_t cacheCount, std::int64_t positionCount);
        static DiscoveryError missingFlowLMOutputs(std::string modelName, bool hasTransformer, bool hasEos);

        Kind kind() const { return kind_; }
        const std::string& modelName() const { return modelName_; }

    private:
        DiscoveryError(Kind kind, std::string modelName, std::string description)
            : Error(std::move(description)), kind_(kind), modelName_(std::move(modelName)) {}
        Kind kind_;
        std::string modelName_;
    };

    std::vector<std::string> cacheKeys;         // entry i replaces input "cache" + i
    std::vector<std::string> positionKeys;      // entry i replaces input "position" + i
    std::optional<std::string> transformerOut;  // flow-LM step only
    std::optional<std::string> eosLogit;        // flow-LM step only

    bool operator==(const PocketTtsLayerKeys&) const = default;

    // Reads only the model's description. `modelName` appears in error texts only.
    static PocketTtsLayerKeys discover(const platform::ml::Model& model, ModelKind kind, std::int64_t expectedLayers,
                                       const std::string& modelName);

    // The number that the name's trailing run of numeric characters reads as; nothing when the
    // run is empty or is not a decimal int64 (other scripts' digits, "½", overflow).
    static std::optional<std::int64_t> trailingNumber(std::string_view name);

    // A multi-array feature's declared shape; a flexible size reads as the first enumerated
    // shape's, else its range's lower bound, else 1. Nothing for a feature without a multi-array
    // constraint.
    static std::optional<std::vector<std::size_t>> declaredShape(const platform::ml::FeatureDescription& feature);
};

}  // namespace korvane
