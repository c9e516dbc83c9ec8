#include "support/ml/TinyBundle.h"

#include <nlohmann/json.hpp>
#include <stdexcept>

#include <fstream>

namespace testsupport {

namespace fs = std::filesystem;
using platform::ml::MultiArray;

namespace {
void writeFile(const fs::path& path, const std::string& contents) {
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << contents;
    if (!out) throw std::runtime_error("could not write " + path.string());
}
}  // namespace

TinyBundle::TinyBundle(std::string name) : name_(std::move(name)) {}

TinyBundle& TinyBundle::program(std::string text) {
    program_ = std::move(text);
    return *this;
}

TinyBundle& TinyBundle::main(const std::string& parameters, const std::string& body, const std::string& returns) {
    program_ = "program(1.0)\n[buildInfo = dict<string, string>({{\"source\", \"tests\"}})]\n{\n    func main<ios17>(" + parameters + ") {\n" +
               body + "\n    } -> (" + returns + ");\n}\n";
    return *this;
}

TinyBundle& TinyBundle::weights(const std::string& name, const std::vector<float>& values) {
    references_[name] = blobs_.addFloat32(values);
    return *this;
}
TinyBundle& TinyBundle::halfWeights(const std::string& name, const std::vector<float>& values) {
    references_[name] = blobs_.addFloat16(values);
    return *this;
}
TinyBundle& TinyBundle::intWeights(const std::string& name, const std::vector<std::int32_t>& values) {
    references_[name] = blobs_.addInt32(values);
    return *this;
}
TinyBundle& TinyBundle::int8Weights(const std::string& name, const std::vector<std::int8_t>& values) {
    references_[name] = blobs_.addInt8(values);
    return *this;
}

TinyBundle& TinyBundle::enumeratedShapes(const std::string& input, const std::vector<std::vector<std::size_t>>& shapes) {
    enumerated_[input] = shapes;
    return *this;
}
TinyBundle& TinyBundle::shapeRange(const std::string& input, const std::vector<std::pair<std::int64_t, std::int64_t>>& ranges) {
    ranges_[input] = ranges;
    return *this;
}
TinyBundle& TinyBundle::optionalOutput(const std::string& output) {
    optional_.push_back(output);
    return *this;
}
TinyBundle& TinyBundle::userMetadata(const std::string& key, const std::string& value) {
    userMetadata_[key] = value;
    return *this;
}
TinyBundle& TinyBundle::rawMetadata(std::string text) {
    rawMetadata_ = std::move(text);
    return *this;
}

std::string TinyBundle::programText() const {
    std::string text = program_;
    for (std::size_t at = text.find("${"); at != std::string::npos; at = text.find("${", at)) {
        const std::size_t end = text.find('}', at);
        if (end == std::string::npos) throw std::invalid_argument("unterminated ${ in program");
        const std::string key = text.substr(at + 2, end - at - 2);
        auto it = references_.find(key);
        if (it == references_.end()) throw std::invalid_argument("no weights named " + key);
        const std::string reference = BlobFileWriter::reference(it->second);
        text.replace(at, end - at + 1, reference);
        at += reference.size();
    }
    return text;
}

std::optional<std::string> TinyBundle::metadataText() const {
    if (rawMetadata_) return rawMetadata_;
    if (enumerated_.empty() && ranges_.empty() && optional_.empty() && userMetadata_.empty()) return std::nullopt;
    nlohmann::json json = nlohmann::json::object();
    for (const auto& [input, shapes] : enumerated_) json["inputs"][input]["enumeratedShapes"] = shapes;
    for (const auto& [input, ranges] : ranges_) {
        auto& list = json["inputs"][input]["shapeRange"] = nlohmann::json::array();
        for (const auto& [low, high] : ranges) list.push_back({low, high});
    }
    for (const auto& output : optional_) json["outputs"][output]["optional"] = true;
    for (const auto& [key, value] : userMetadata_) json["userDefinedMetadata"][key] = value;
    return json.dump(2);
}

void TinyBundle::writeContents(const fs::path& bundle) const {
    fs::create_directories(bundle);
    writeFile(bundle / "model.mil", programText());
    if (blobs_.count() > 0) writeFile(bundle / "weights" / "weight.bin", blobs_.bytes());
    if (auto metadata = metadataText()) writeFile(bundle / "metadata.json", *metadata);
}

fs::path TinyBundle::writeTo(const fs::path& folder) const {
    const fs::path bundle = folder / (name_ + ".mlmodelc");
    writeContents(bundle);
    writeFile(bundle / "coremldata.bin", std::string("RVKMODEL\x01\0\0\0\0\0\0\0", 16));
    return bundle;
}

fs::path TinyBundle::writePackageTo(const fs::path& folder) const {
    const fs::path bundle = folder / (name_ + ".mlpackage");
    writeContents(bundle);
    return bundle;
}

std::shared_ptr<platform::ml::Model> TinyBundle::load(const fs::path& folder, const platform::ml::ModelConfiguration& configuration) const {
    return platform::ml::Model::load(writeTo(folder), configuration);
}

MultiArray makeArray(const std::vector<std::size_t>& shape, const std::vector<double>& values, platform::ml::MultiArrayDataType type) {
    MultiArray array(shape, type);
    if (values.size() != array.count()) throw std::invalid_argument("makeArray: wrong number of values");
    for (std::size_t i = 0; i < values.size(); ++i) array.setValue(i, values[i]);
    return array;
}

std::vector<double> elements(const MultiArray& array) {
    std::vector<double> out(array.count());
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = array.value(i);
    return out;
}

platform::ml::DictionaryFeatureProvider features(const std::map<std::string, MultiArray>& arrays) {
    std::map<std::string, platform::ml::FeatureValue> values;
    for (const auto& [name, array] : arrays) values.emplace(name, array);
    return platform::ml::DictionaryFeatureProvider(std::move(values));
}

}  // namespace testsupport
