#include "korvane/tts/pockettts/pipeline/PocketTtsMimiKeys.h"

#include <algorithm>
#include <limits>
#include <map>
#include <utility>

#include "korvane/tts/pockettts/PocketTtsConstants.h"
#include "korvane/tts/pockettts/pipeline/PocketTtsLayerKeys.h"
#include "platform/ml/Model.h"

namespace korvane {

namespace ml = platform::ml;

namespace {

using Shape = std::vector<std::size_t>;

const Shape audioShape{1, 1, static_cast<std::size_t>(PocketTtsConstants::samplesPerFrame)};
constexpr auto none = std::numeric_limits<std::int64_t>::max();

std::string shapeText(const Shape& shape) {
    std::string text = "[";
    for (std::size_t i = 0; i < shape.size(); ++i) text += (i ? ", " : "") + std::to_string(shape[i]);
    return text + "]";
}

// By the number the name ends in, names without one last; equal numbers by name.
void sortCandidates(std::vector<std::string>& names) {
    std::stable_sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        const auto ka = PocketTtsLayerKeys::trailingNumber(a).value_or(none);
        const auto kb = PocketTtsLayerKeys::trailingNumber(b).value_or(none);
        return ka != kb ? ka < kb : a < b;
    });
}

}  // namespace

PocketTtsMimiKeys::DiscoveryError PocketTtsMimiKeys::DiscoveryError::unmatchedStateInput(std::string name, std::vector<std::size_t> shape) {
    std::string text = "PocketTTS Mimi decoder: no output of shape " + shapeText(shape) + " for state input '" + name + "'";
    return {Kind::unmatchedStateInput, std::move(name), std::move(shape), std::move(text)};
}

PocketTtsMimiKeys::DiscoveryError PocketTtsMimiKeys::DiscoveryError::missingAudioOutput() {
    return {Kind::missingAudioOutput, {}, {}, "PocketTTS Mimi decoder is missing a [1, 1, 1920] audio output"};
}

const std::array<std::string_view, 24>& PocketTtsMimiKeys::stateOrder() {
    static constexpr std::array<std::string_view, 24> order{
        "upsample_partial", "attn0_cache",      "attn0_offset",     "attn1_cache",      "attn1_offset",     "conv0_prev",
        "conv0_first",      "convtr0_partial",  "res0_conv0_prev",  "res0_conv0_first", "res0_conv1_prev",  "res0_conv1_first",
        "convtr1_partial",  "res1_conv0_prev",  "res1_conv0_first", "res1_conv1_prev",  "res1_conv1_first", "convtr2_partial",
        "res2_conv0_prev",  "res2_conv0_first", "res2_conv1_prev",  "res2_conv1_first", "conv_final_prev",  "conv_final_first",
    };
    return order;
}

const std::vector<std::size_t>* PocketTtsMimiKeys::shapeOf(std::string_view input) const {
    const auto found = std::find_if(stateShapes.begin(), stateShapes.end(), [&](const StateShape& s) { return s.name == input; });
    return found == stateShapes.end() ? nullptr : &found->shape;
}

PocketTtsMimiKeys PocketTtsMimiKeys::discover(const ml::Model& model) {
    const auto& description = model.description();
    PocketTtsMimiKeys keys;

    const auto audio = std::find_if(description.outputs.begin(), description.outputs.end(), [](const ml::FeatureDescription& output) {
        return PocketTtsLayerKeys::declaredShape(output) == audioShape;
    });
    if (audio == description.outputs.end()) throw DiscoveryError::missingAudioOutput();
    keys.audioOutput = audio->name;

    for (const auto& input : description.inputs) {
        if (input.name == "latent") continue;
        if (auto shape = PocketTtsLayerKeys::declaredShape(input)) keys.stateShapes.push_back({input.name, std::move(*shape)});
    }

    std::map<Shape, std::vector<std::string>> candidates;
    for (auto output = description.outputs.begin(); output != description.outputs.end(); ++output) {
        if (output == audio || keys.shapeOf(output->name)) continue;
        if (auto shape = PocketTtsLayerKeys::declaredShape(*output)) candidates[std::move(*shape)].push_back(output->name);
    }
    for (auto& [shape, names] : candidates) sortCandidates(names);

    for (const std::string_view name : stateOrder()) {
        const Shape* shape = keys.shapeOf(name);
        if (!shape) continue;
        if (description.output(std::string(name))) {
            keys.stateMapping.push_back({std::string(name), std::string(name)});
            continue;
        }
        const auto list = candidates.find(*shape);
        if (list == candidates.end() || list->second.empty()) throw DiscoveryError::unmatchedStateInput(std::string(name), *shape);
        keys.stateMapping.push_back({std::string(name), list->second.front()});
        list->second.erase(list->second.begin());
    }
    return keys;
}

}  // namespace korvane
