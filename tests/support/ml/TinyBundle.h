#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/ml/DictionaryFeatureProvider.h"
#include "platform/ml/Model.h"
#include "support/ml/BlobFileWriter.h"

namespace testsupport {

// A model bundle written by a test: program text, weights, metadata.
//
//   TinyBundle b("Joint");
//   b.weights("w", {1, 2, 3, 4, 5, 6, 7, 8});
//   b.main("tensor<fp32, [1, 4]> x",
//          "tensor<fp32, [2, 4]> w = const()[name = string(\"w\"), val = tensor<fp32, [2, 4]>(${w})];\n"
//          "tensor<fp32, [1, 2]> y = linear(x = x, weight = w)[name = string(\"y\")];",
//          "y");
//   auto model = b.load(dir);
//
// "${name}" in the program becomes the BLOBFILE reference of the weights added under that name.
class TinyBundle {
public:
    explicit TinyBundle(std::string name);

    // The complete program text.
    TinyBundle& program(std::string text);
    // A program with one function, main<ios17>(parameters) { body } -> (returns).
    TinyBundle& main(const std::string& parameters, const std::string& body, const std::string& returns);

    TinyBundle& weights(const std::string& name, const std::vector<float>& values);
    TinyBundle& halfWeights(const std::string& name, const std::vector<float>& values);
    TinyBundle& intWeights(const std::string& name, const std::vector<std::int32_t>& values);
    TinyBundle& int8Weights(const std::string& name, const std::vector<std::int8_t>& values);

    TinyBundle& enumeratedShapes(const std::string& input, const std::vector<std::vector<std::size_t>>& shapes);
    // One [lower, upper] per dimension; -1 as upper means unbounded.
    TinyBundle& shapeRange(const std::string& input, const std::vector<std::pair<std::int64_t, std::int64_t>>& ranges);
    TinyBundle& optionalOutput(const std::string& output);
    TinyBundle& userMetadata(const std::string& key, const std::string& value);
    // Replaces the generated metadata.json text (for malformed-metadata tests).
    TinyBundle& rawMetadata(std::string text);

    const std::string& name() const { return name_; }
    std::string programText() const;  // with ${...} expanded
    const BlobFileWriter& blobs() const { return blobs_; }
    std::optional<std::string> metadataText() const;

    // Writes "<folder>/<name>.mlmodelc" and returns its path.
    std::filesystem::path writeTo(const std::filesystem::path& folder) const;
    // Writes the uncompiled "<folder>/<name>.mlpackage" and returns its path.
    std::filesystem::path writePackageTo(const std::filesystem::path& folder) const;
    std::shared_ptr<platform::ml::Model> load(const std::filesystem::path& folder, const platform::ml::ModelConfiguration& configuration = {}) const;

private:
    void writeContents(const std::filesystem::path& bundle) const;

    std::string name_;
    std::string program_;
    BlobFileWriter blobs_;
    std::map<std::string, std::uint64_t> references_;
    std::map<std::string, std::vector<std::vector<std::size_t>>> enumerated_;
    std::map<std::string, std::vector<std::pair<std::int64_t, std::int64_t>>> ranges_;
    std::vector<std::string> optional_;
    std::map<std::string, std::string> userMetadata_;
    std::optional<std::string> rawMetadata_;
};

// Arrays and providers in a line.
platform::ml::MultiArray makeArray(const std::vector<std::size_t>& shape, const std::vector<double>& values,
                                   platform::ml::MultiArrayDataType type = platform::ml::MultiArrayDataType::float32);
std::vector<double> elements(const platform::ml::MultiArray& array);  // logical order
platform::ml::DictionaryFeatureProvider features(const std::map<std::string, platform::ml::MultiArray>& arrays);

}  // namespace testsupport
