// Links: korvane
//
// The offline diarizer's window comes from its configuration and its model inputs from what the
// downloaded FBANK and embedding models declare. Whatever both say, the configuration is refused
// with a typed error or gives a window of at least one sample within its limit, and the models are
// refused with a typed error or give inputs the extractor can allocate for every window.
//
// Input: one JSON object, every member optional:
//   {"config": {"window": <seconds>, "sampleRate": <Hz>, "stepRatio": <ratio>, "batchSize": <n>},
//    "audio": <input>, "weights": <input>}
// where an input is {"shape": [<size or null>, ...], "enumerated": [[<size>, ...], ...],
// "ranges": [[<lower>, <upper or null>], ...]}; a missing input leaves the model without it.
#include <limits>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <type_traits>

#include "FuzzSupport.h"
#include "korvane/diarizer/offline/core/OfflineDiarizerConfig.h"
#include "korvane/diarizer/offline/extraction/OfflineEmbeddingExtractor.h"
#include "korvane/diarizer/offline/extraction/PLDATransform.h"
#include "korvane/shared/ANEMemoryOptimizer.h"
#include "platform/ml/FunctionModel.h"
#include "platform/sys/Error.h"

namespace {

namespace ml = platform::ml;
using Json = nlohmann::json;

std::optional<std::size_t> size(const Json& value) {
    if (!value.is_number_unsigned()) return std::nullopt;
    return value.get<std::size_t>();
}

// A multi-array feature as the model file would declare it; nothing when the input holds none.
std::optional<ml::FeatureDescription> feature(const std::string& name, const Json& input) {
    if (!input.is_object()) return std::nullopt;
    ml::MultiArrayConstraint constraint;
    if (const auto shape = input.find("shape"); shape != input.end() && shape->is_array())
        for (const auto& dimension : *shape) constraint.shape.push_back(size(dimension));
    if (const auto enumerated = input.find("enumerated"); enumerated != input.end() && enumerated->is_array()) {
        for (const auto& listed : *enumerated) {
            if (!listed.is_array()) continue;
            ml::MultiArray::Shape shape;
            for (const auto& dimension : listed) shape.push_back(size(dimension).value_or(0));
            constraint.enumeratedShapes.push_back(std::move(shape));
        }
    }
    if (const auto ranges = input.find("ranges"); ranges != input.end() && ranges->is_array()) {
        for (const auto& range : *ranges) {
            if (!range.is_array() || range.empty()) continue;
            constraint.shapeRanges.push_back({size(range[0]).value_or(0), range.size() > 1 ? size(range[1]) : std::nullopt});
        }
    }
    return ml::FeatureDescription{name, ml::FeatureType::multiArray, false, std::move(constraint)};
}

std::shared_ptr<const ml::Model> model(std::optional<ml::FeatureDescription> input, const std::string& extraInput,
                                       const std::string& output) {
    ml::ModelDescription description;
    if (input) description.inputs.push_back(std::move(*input));
    if (!extraInput.empty()) description.inputs.push_back({extraInput, ml::FeatureType::multiArray, false, ml::MultiArrayConstraint{}});
    description.outputs.push_back({output, ml::FeatureType::multiArray, false, ml::MultiArrayConstraint{}});
    return std::make_shared<ml::FunctionModel>(description,
                                               [](const ml::FeatureProvider&, ml::ModelState*) -> ml::DictionaryFeatureProvider {
                                                   fuzzsupport::fail("a model ran while the extractor was being built");
                                               });
}

std::size_t elements(const korvane::OfflineEmbeddingExtractor::Shape& shape) {
    std::size_t count = 1;
    for (std::size_t dimension : shape) {
        FUZZ_CHECK(dimension >= 1);
        FUZZ_CHECK(!__builtin_mul_overflow(count, dimension, &count));
    }
    return count;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const Json document = Json::parse(fuzzsupport::text(data, size), nullptr, false);
    if (!document.is_object()) return 0;
    korvane::OfflineDiarizerConfig config;
    if (const auto section = document.find("config"); section != document.end() && section->is_object()) {
        // A number the field's type holds; anything else leaves the default.
        const auto number = [&](const char* key, auto& field) {
            using Field = std::remove_reference_t<decltype(field)>;
            const auto value = section->find(key);
            if (value == section->end() || !value->is_number()) return;
            const double read = value->get<double>();
            if constexpr (std::is_integral_v<Field>) {
                if (!(read >= static_cast<double>(std::numeric_limits<Field>::min()) &&
                      read <= static_cast<double>(std::numeric_limits<Field>::max())))
                    return;
            }
            field = static_cast<Field>(read);
        };
        number("window", config.segmentation.windowDurationSeconds);
        number("sampleRate", config.segmentation.sampleRate);
        number("stepRatio", config.segmentation.stepRatio);
        number("batchSize", config.embedding.batchSize);
    }
    try {
        config.validate();
    } catch (const platform::Error& error) {
        fuzzsupport::expected(error);
        return 0;
    }
    const std::int64_t window = config.samplesPerWindow();
    FUZZ_CHECK(window >= 1 && window <= korvane::OfflineDiarizerConfig::maximumWindowSamples);
    FUZZ_CHECK(config.samplesPerStep() >= 1 && config.samplesPerStep() <= window);

    const Json none;
    const auto input = [&](const char* key) { return document.contains(key) ? document[key] : none; };
    using Extractor = korvane::OfflineEmbeddingExtractor;
    try {
        const Extractor extractor(
            model(feature(Extractor::fbankInputName, input("audio")), "", Extractor::fbankOutputName),
            model(feature(Extractor::weightInputName, input("weights")), Extractor::fbankFeatureName, Extractor::embeddingOutputName),
            korvane::PLDATransform(nullptr, {}), config);
        FUZZ_CHECK(extractor.audioSampleCount() >= 1 && extractor.audioSampleCount() <= static_cast<std::size_t>(window));
        FUZZ_CHECK(extractor.weightFrameCount() >= 1);
        FUZZ_CHECK(extractor.modelBatchLimit() >= 1 && extractor.modelBatchLimit() <= Extractor::maxBatchSize);
        // Both inputs are allocated for every window at these shapes.
        for (const auto* shape : {&extractor.fbankInputShape(), &extractor.weightInputShape()}) {
            FUZZ_CHECK(elements(*shape) <= Extractor::maximumInputValues);
            const auto array = extractor.memoryOptimizer().createAlignedArray(*shape, ml::MultiArrayDataType::float32);
            FUZZ_CHECK(array.count() == elements(*shape));
        }
    } catch (const platform::Error& error) {
        // A model without a feature the pipeline needs, or an input beyond the limit.
        fuzzsupport::expected(error);
    }
    return 0;
}
