#include "platform/ml/interpreter/ProgramModel.h"

#include <stdlib.h>

#include <cerrno>
#include <cstring>
#include <nlohmann/json.hpp>

#include "platform/ml/ModelError.h"
#include "platform/sys/Error.h"
#include "platform/sys/FileIO.h"
#include "platform/sys/StandardPaths.h"

namespace platform::ml::interpreter {

namespace fs = std::filesystem;

namespace {

constexpr std::uintmax_t maxProgramBytes = std::uintmax_t{256} << 20;

MultiArrayDataType featureType(DType type) {
    switch (type) {
        case DType::fp16: return MultiArrayDataType::float16;
        case DType::fp64: return MultiArrayDataType::float64;
        case DType::int32: return MultiArrayDataType::int32;
        default: return MultiArrayDataType::float32;
    }
}

FeatureDescription describe(const ValueInfo& info, FeatureType type) {
    FeatureDescription d;
    d.name = info.name;
    d.type = type;
    MultiArrayConstraint c;
    c.dataType = featureType(info.dtype);
    for (const auto& dim : info.declared.dims) c.shape.push_back(dim.size);
    d.multiArrayConstraint = std::move(c);
    return d;
}

std::string readProgram(const fs::path& path) {
    std::error_code ec;
    const auto size = fs::file_size(path, ec);
    if (ec) throw ModelError::invalidBundle(path.parent_path(), "model.mil is missing or unreadable");
    if (size > maxProgramBytes) throw ModelError::invalidBundle(path.parent_path(), "model.mil is too large");
    try {
        return sys::readFile(path);
    } catch (const SystemError& e) {
        throw ModelError::io(path, e.description());
    }
}

// Adds what the program's signature cannot say: enumerated shapes and ranges of inputs,
// optional outputs and user-defined metadata.
void applyMetadata(const fs::path& folder, ModelDescription& description) {
    const fs::path path = folder / "metadata.json";
    std::error_code ec;
    if (!fs::exists(path, ec)) return;
    auto bad = [&](const std::string& why) { return ModelError::invalidBundle(folder, "metadata.json: " + why); };
    nlohmann::json json;
    try {
        json = nlohmann::json::parse(sys::readFile(path));
    } catch (const nlohmann::json::exception& e) {
        throw bad(std::string("not valid JSON (") + e.what() + ")");
    } catch (const SystemError& e) {
        throw ModelError::io(path, e.description());
    }
    if (!json.is_object()) throw bad("not an object");
    auto sizeOf = [&](const nlohmann::json& v) -> std::size_t {
        if (!v.is_number_integer() || v.get<std::int64_t>() < 0) throw bad("sizes must be non-negative integers");
        return v.get<std::size_t>();
    };
    if (auto inputs = json.find("inputs"); inputs != json.end()) {
        if (!inputs->is_object()) throw bad("\"inputs\" must be an object");
        for (const auto& item : inputs->items()) {
            const std::string& name = item.key();
            const nlohmann::json& entry = item.value();
            auto it = std::find_if(description.inputs.begin(), description.inputs.end(), [&](const auto& d) { return d.name == name; });
            if (it == description.inputs.end()) throw bad("the program has no input \"" + name + "\"");
            if (!entry.is_object()) throw bad("the entry of \"" + name + "\" must be an object");
            auto& c = *it->multiArrayConstraint;
            if (auto shapes = entry.find("enumeratedShapes"); shapes != entry.end()) {
                if (!shapes->is_array() || shapes->empty()) throw bad("enumeratedShapes of \"" + name + "\" must be a list of shapes");
                for (const auto& shape : *shapes) {
                    if (!shape.is_array() || shape.size() != c.shape.size()) throw bad("an enumerated shape of \"" + name + "\" has the wrong rank");
                    MultiArray::Shape s;
                    for (std::size_t i = 0; i < shape.size(); ++i) {
                        s.push_back(sizeOf(shape[i]));
                        if (c.shape[i] && *c.shape[i] != s.back()) throw bad("an enumerated shape of \"" + name + "\" contradicts the program");
                    }
                    c.enumeratedShapes.push_back(std::move(s));
                }
            }
            if (auto ranges = entry.find("shapeRange"); ranges != entry.end()) {
                if (!ranges->is_array() || ranges->size() != c.shape.size()) throw bad("shapeRange of \"" + name + "\" needs one range per dimension");
                for (const auto& range : *ranges) {
                    if (!range.is_array() || range.size() != 2) throw bad("a shape range of \"" + name + "\" must be [lower, upper]");
                    ShapeRange r;
                    r.lowerBound = sizeOf(range[0]);
                    if (!(range[1].is_number_integer() && range[1].get<std::int64_t>() == -1)) r.upperBound = sizeOf(range[1]);
                    if (r.upperBound && *r.upperBound < r.lowerBound) throw bad("a shape range of \"" + name + "\" is empty");
                    c.shapeRanges.push_back(r);
                }
            }
        }
    }
    if (auto outputs = json.find("outputs"); outputs != json.end()) {
        if (!outputs->is_object()) throw bad("\"outputs\" must be an object");
        for (const auto& item : outputs->items()) {
            const std::string& name = item.key();
            const nlohmann::json& entry = item.value();
            auto it = std::find_if(description.outputs.begin(), description.outputs.end(), [&](const auto& d) { return d.name == name; });
            if (it == description.outputs.end()) throw bad("the program has no output \"" + name + "\"");
            if (!entry.is_object()) throw bad("the entry of \"" + name + "\" must be an object");
            if (auto optional = entry.find("optional"); optional != entry.end()) {
                if (!optional->is_boolean()) throw bad("\"optional\" must be true or false");
                it->isOptional = optional->get<bool>();
            }
        }
    }
    if (auto metadata = json.find("userDefinedMetadata"); metadata != json.end()) {
        if (!metadata->is_object()) throw bad("\"userDefinedMetadata\" must be an object");
        for (const auto& [key, value] : metadata->items()) {
            if (!value.is_string()) throw bad("user-defined metadata values must be strings");
            description.userDefinedMetadata[key] = value.get<std::string>();
        }
    }
}

}  // namespace

std::shared_ptr<ProgramModel> ProgramModel::load(const fs::path& folder, const ModelConfiguration& configuration, BundleForm form) {
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) throw ModelError::io(folder, "no such model folder");
    if (form == BundleForm::compiled && !fs::is_regular_file(folder / "coremldata.bin", ec)) {
        throw ModelError::invalidBundle(folder, "coremldata.bin is missing");
    }
    const std::string text = readProgram(folder / "model.mil");
    Program program = parseProgram(text);
    const Function* main = nullptr;
    for (const auto& f : program.functions) {
        if (f.name == "main") main = &f;
    }
    if (!main) throw ModelError::invalidBundle(folder, "the program has no function named main");
    auto graph = buildGraph(*main, folder);

    ModelDescription description;
    for (ValueId v : graph->inputs) description.inputs.push_back(describe(graph->values[static_cast<std::size_t>(v)], FeatureType::multiArray));
    for (ValueId v : graph->states) description.states.push_back(describe(graph->values[static_cast<std::size_t>(v)], FeatureType::state));
    for (ValueId v : graph->outputs) {
        description.outputs.push_back(describe(graph->values[static_cast<std::size_t>(v)], FeatureType::multiArray));
    }
    applyMetadata(folder, description);

    auto model = std::make_shared<ProgramModel>(std::move(description), configuration, std::move(graph));
    // With fixed input shapes, shape faults show now rather than at the first prediction.
    std::vector<Shape> shapes;
    for (const auto& input : model->description().inputs) {
        Shape shape;
        for (const auto& d : input.multiArrayConstraint->shape) {
            if (!d) return model;
            shape.push_back(*d);
        }
        shapes.push_back(std::move(shape));
    }
    try {
        model->executor_.prepare(shapes);
    } catch (const ModelError& e) {
        if (e.kind() == ModelError::Kind::invalidProgram) throw;
        throw ModelError::invalidBundle(folder, e.description());
    }
    return model;
}

ProgramModel::ProgramModel(ModelDescription description, ModelConfiguration configuration, std::unique_ptr<Graph> graph)
    : Model(std::move(description), configuration), executor_(std::move(graph)) {}

void ProgramModel::evaluate(const FeatureProvider&, const std::vector<std::optional<MultiArray>>& inputs, ModelState* state,
                            Outputs& outputs) const {
    const Graph& g = executor_.graph();
    std::vector<MultiArray> arrays;
    arrays.reserve(inputs.size());
    for (const auto& input : inputs) arrays.push_back(*input);
    std::vector<MultiArray> states;
    if (state) {
        for (ValueId v : g.states) states.push_back(state->multiArray(g.values[static_cast<std::size_t>(v)].name));
    }
    std::vector<std::optional<MultiArray>> results(outputs.size());
    for (std::size_t i = 0; i < outputs.size(); ++i) {
        if (outputs[i]) results[i] = outputs[i]->multiArrayValue();
    }
    executor_.run(arrays, state ? &states : nullptr, results);
    for (std::size_t i = 0; i < outputs.size(); ++i) outputs[i] = FeatureValue(*results[i]);
}

}  // namespace platform::ml::interpreter

namespace platform::ml {

std::filesystem::path compileModel(const std::filesystem::path& packageFolder) {
    namespace fs = std::filesystem;
    interpreter::ProgramModel::load(packageFolder, {}, interpreter::BundleForm::package);
    std::string stem = packageFolder.filename().string();
    if (stem.empty()) stem = packageFolder.parent_path().filename().string();
    if (auto dot = stem.rfind('.'); dot != std::string::npos && dot > 0) stem.resize(dot);
    std::string pattern = (sys::temporaryDirectory() / "ravik-compiled-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) throw ModelError::io(pattern, std::strerror(errno));
    const fs::path destination = fs::path(pattern) / (stem + ".mlmodelc");
    std::error_code ec;
    const bool withWeights = fs::is_directory(packageFolder / "weights");
    try {
        // Folders copied would take the package's modes.
        sys::createFolders(withWeights ? destination / "weights" : destination);
    } catch (const SystemError& e) {
        fs::remove_all(pattern);
        throw ModelError::io(destination, e.description());
    }
    fs::copy_file(packageFolder / "model.mil", destination / "model.mil", ec);
    if (!ec && fs::exists(packageFolder / "metadata.json")) fs::copy_file(packageFolder / "metadata.json", destination / "metadata.json", ec);
    if (!ec && withWeights) fs::copy(packageFolder / "weights", destination / "weights", fs::copy_options::recursive, ec);
    if (ec) {
        fs::remove_all(pattern);
        throw ModelError::io(packageFolder, ec.message());
    }
    std::string header(interpreter::compiledHeaderMagic, sizeof interpreter::compiledHeaderMagic);
    header += std::string("\x01\x00\x00\x00\x00\x00\x00\x00", 8);  // format version 1
    try {
        sys::writeFileAtomically(destination / "coremldata.bin", header);
    } catch (const SystemError& e) {
        fs::remove_all(pattern);
        throw ModelError::io(destination / "coremldata.bin", e.description());
    }
    return destination;
}

}  // namespace platform::ml
