#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <random>

#include "OpHarness.h"
#include "platform/dsp/HalfFloat.h"
#include "platform/ml/Model.h"
#include "support/ml/TinyModels.h"

namespace fs = std::filesystem;
using platform::ml::Model;
using platform::ml::ModelError;
using Type = platform::ml::MultiArrayDataType;

namespace {

std::string loadError(const fs::path& bundle) {
    try {
        Model::load(bundle);
    } catch (const ModelError& e) {
        return e.description();
    }
    return "";
}

void patch(const fs::path& file, std::size_t at, const void* bytes, std::size_t size) {
    std::string data = testsupport::readText(file);
    if (at + size > data.size()) data.resize(at + size);
    std::memcpy(data.data() + at, bytes, size);
    std::ofstream(file, std::ios::binary | std::ios::trunc) << data;
}

}  // namespace

TEST(Bundle, LoadsWeightsOfEveryStoredTypeAndDescribesTheModel) {
    testsupport::TemporaryDirectory dir;
    testsupport::TinyBundle b("Weights");
    b.halfWeights("h", {0.1f, -2});
    b.intWeights("i", {7, -8});
    b.int8Weights("q", {-128, 127});
    b.main("tensor<fp32, [2]> x",
           "tensor<fp16, [2]> h = const()[val = tensor<fp16, [2]>(${h})];\n"
           "tensor<int32, [2]> i = const()[val = tensor<int32, [2]>(${i})];\n"
           "tensor<int8, [2]> q = const()[val = tensor<int8, [2]>(${q})];\n"
           "tensor<fp32, [2]> hf = cast(x = h, dtype = string(\"fp32\"));\n"
           "tensor<fp32, [2]> qf = cast(x = q, dtype = string(\"fp32\"));\n"
           "tensor<fp32, [2]> iv = cast(x = i, dtype = string(\"fp32\"));\n"
           "tensor<fp32, [2]> s = add(x = hf, y = qf);\n"
           "tensor<fp32, [2]> t = add(x = s, y = iv);\n"
           "tensor<fp32, [2]> y = add(x = t, y = x);",
           "y");
    auto model = b.load(dir.path());
    auto out = model->predict(testsupport::features({{"x", testsupport::makeArray({2}, {0, 0})}}));
    expectTensor(out.multiArray("y"), f32({2}, {0.0999755859375 - 128 + 7, -2 + 127 - 8}));

    auto affine = testsupport::tinymodels::affine().load(dir.path());
    const auto& d = affine->description();
    ASSERT_EQ(d.inputs.size(), 1u);
    EXPECT_EQ(d.inputs[0].name, "x");
    EXPECT_EQ(d.inputs[0].multiArrayConstraint->dataType, Type::float32);
    EXPECT_EQ(d.outputs[0].multiArrayConstraint->shape, (std::vector<std::optional<std::size_t>>{1, 2}));
    auto y = affine->predict(testsupport::features({{"x", testsupport::makeArray({1, 4}, {1, 1, 1, 1})}})).multiArray("y");
    expectTensor(y, f32({1, 2}, {10.5, 25.5}));

    auto classifier = testsupport::tinymodels::classifier().load(dir.path());
    EXPECT_EQ(classifier->description().userDefinedMetadata.at("labels"), "a,b,c,sum");
    EXPECT_EQ(classifier->description().inputs[0].multiArrayConstraint->enumeratedShapes.size(), 2u);
}

// fp16 weights are packed straight from their halves (linear, matmul, conv) or widened where they
// are read (add): an fp16 program gives its fp32 twin's results bit for bit when its inputs and
// weights are halves and only its output is cast.
TEST(Bundle, Fp16ProgramsGiveTheirFp32TwinsResults) {
    testsupport::TemporaryDirectory dir;
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> d(-1, 1);
    auto halves = [&](std::size_t n) {
        std::vector<float> v(n);
        for (float& x : v) x = platform::dsp::roundedToHalf(d(rng));
        return v;
    };
    const auto w = halves(24 * 40), bias = halves(24), m = halves(24 * 16), k = halves(16 * 16 * 3), shift = halves(16), q = halves(20 * 16);
    std::vector<double> x;
    for (float v : halves(3 * 40)) x.push_back(v);
    std::vector<double> outputs[2];
    for (const bool half : {false, true}) {
        const std::string t = half ? "fp16" : "fp32";
        auto type = [&](const std::string& dims) { return "tensor<" + t + ", [" + dims + "]>"; };
        auto constant = [&](const std::string& name, const std::string& dims) {
            return type(dims) + " " + name + " = const()[val = " + type(dims) + "(${" + name + "})];\n";
        };
        testsupport::TinyBundle b(half ? "Half" : "Single");
        for (const auto& [name, values] : {std::pair{"w", &w}, {"b", &bias}, {"m", &m}, {"k", &k}, {"s", &shift}, {"q", &q}}) {
            if (half) {
                b.halfWeights(name, *values);
            } else {
                b.weights(name, *values);
            }
        }
        b.main(type("3, 40") + " x",
               constant("w", "24, 40") + constant("b", "24") + constant("m", "24, 16") + constant("k", "16, 16, 3") +
                   constant("s", "16, 1") + constant("q", "20, 16, 1") + type("3, 24") + " l = linear(x = x, weight = w, bias = b);\n" + type("3, 16") +
                   " p = matmul(x = l, y = m);\n" + type("1, 16, 3") + " c = reshape(x = p, shape = tensor<int32, [3]>([1, 16, 3]));\n" +
                   type("1, 16, 3") + " v = conv(x = c, weight = k, pad_type = string(\"same\"));\n" + type("1, 16, 3") +
                   " r = add(x = v, y = s);\n" + type("1, 20, 3") + " u = conv(x = r, weight = q);\n" +
                   "tensor<fp32, [1, 20, 3]> y = cast(x = u, dtype = string(\"fp32\"));",
               "y");
        auto model = b.load(dir.path());
        const auto input = testsupport::makeArray({3, 40}, x, half ? Type::float16 : Type::float32);
        outputs[half] = testsupport::elements(model->predict(testsupport::features({{"x", input}})).multiArray("y"));
    }
    EXPECT_EQ(outputs[0], outputs[1]);
}

TEST(Bundle, HostileWeightsFailCleanly) {
    testsupport::TemporaryDirectory dir;
    testsupport::TinyBundle b("Hostile");
    b.weights("w", {1, 2, 3, 4});
    b.main("tensor<fp32, [4]> x", "tensor<fp32, [4]> w = const()[val = tensor<fp32, [4]>(${w})];\ntensor<fp32, [4]> y = add(x = x, y = w);", "y");
    const fs::path bundle = b.writeTo(dir.path());
    const fs::path weights = bundle / "weights" / "weight.bin";
    const std::string original = testsupport::readText(weights);
    ASSERT_EQ(loadError(bundle), "");

    struct Case {
        const char* name;
        std::size_t at;
        std::uint64_t value;
        std::size_t width;
        const char* expected;
    } cases[] = {
        {"version", 4, 3, 4, "unsupported weights file version 3"},
        {"sentinel", 64, 0x12345678, 4, "no blob descriptor there"},
        {"type code", 68, 1, 4, "holds type code 1"},
        {"size", 72, 12, 8, "holds 12 bytes"},
        {"data offset past the end", 80, 1 << 20, 8, "the data lies outside the file"},
        {"data offset overflowing", 80, ~std::uint64_t{0} - 4, 8, "the data lies outside the file"},
    };
    for (const auto& c : cases) {
        std::ofstream(weights, std::ios::binary | std::ios::trunc) << original;
        patch(weights, c.at, &c.value, c.width);
        EXPECT_NE(loadError(bundle).find(c.expected), std::string::npos) << c.name << ": " << loadError(bundle);
    }
    std::ofstream(weights, std::ios::binary | std::ios::trunc) << original.substr(0, 100);
    EXPECT_NE(loadError(bundle).find("outside the file"), std::string::npos) << loadError(bundle);
    std::ofstream(weights, std::ios::binary | std::ios::trunc) << original.substr(0, 10);
    EXPECT_NE(loadError(bundle).find("shorter than its header"), std::string::npos);
    fs::remove(weights);
    EXPECT_NE(loadError(bundle).find("Cannot read model file"), std::string::npos);

    // Offsets and paths in the program itself.
    for (const auto& [reference, expected] : std::vector<std::pair<std::string, std::string>>{
             {"BLOBFILE(path = string(\"@model_path/weights/weight.bin\"), offset = uint64(18446744073709551600))", "descriptor lies outside"},
             {"BLOBFILE(path = string(\"@model_path/../secret.bin\"), offset = uint64(64))", "leaves the bundle"},
             {"BLOBFILE(path = string(\"/etc/passwd\"), offset = uint64(64))", "must start with @model_path/"},
         }) {
        testsupport::TinyBundle evil("Evil");
        evil.weights("w", {1, 2, 3, 4});
        evil.main("tensor<fp32, [4]> x", "tensor<fp32, [4]> y = const()[val = tensor<fp32, [4]>(" + reference + ")];", "y");
        EXPECT_NE(loadError(evil.writeTo(dir.path())).find(expected), std::string::npos) << reference;
    }
}

TEST(Bundle, MissingFilesAndBadMetadata) {
    testsupport::TemporaryDirectory dir;
    const fs::path bundle = testsupport::tinymodels::affine().writeTo(dir.path());
    fs::remove(bundle / "coremldata.bin");
    EXPECT_NE(loadError(bundle).find("coremldata.bin is missing"), std::string::npos);
    EXPECT_NE(loadError(dir.path() / "Nothing.mlmodelc").find("no such model folder"), std::string::npos);

    for (const auto& [metadata, expected] : std::vector<std::pair<std::string, std::string>>{
             {"{", "not valid JSON"},
             {"[]", "not an object"},
             {R"({"inputs": {"nope": {}}})", "no input \"nope\""},
             {R"({"inputs": {"x": {"enumeratedShapes": [[1, 5]]}}})", "contradicts the program"},
             {R"({"inputs": {"x": {"shapeRange": [[1, 1]]}}})", "one range per dimension"},
             {R"({"inputs": {"x": {"shapeRange": [[1, 1], [5, 2]]}}})", "is empty"},
             {R"({"outputs": {"y": {"optional": "yes"}}})", "true or false"},
             {R"({"userDefinedMetadata": {"k": 1}})", "must be strings"},
         }) {
        auto b = testsupport::tinymodels::affine();
        b.rawMetadata(metadata);
        EXPECT_NE(loadError(b.writeTo(dir.path())).find(expected), std::string::npos) << metadata << ": " << loadError(b.writeTo(dir.path()));
    }
}

TEST(Bundle, CompileWritesACompleteCompiledFolder) {
    testsupport::TemporaryDirectory dir;
    const fs::path package = testsupport::tinymodels::classifier().writePackageTo(dir.path());
    const fs::path compiled = platform::ml::compileModel(package);
    EXPECT_EQ(compiled.filename(), "Classifier.mlmodelc");
    EXPECT_TRUE(fs::exists(compiled / "coremldata.bin"));
    EXPECT_TRUE(fs::exists(compiled / "weights" / "weight.bin"));
    auto model = Model::load(compiled);
    EXPECT_EQ(model->description().userDefinedMetadata.at("labels"), "a,b,c,sum");
    fs::remove_all(compiled.parent_path());

    testsupport::TinyBundle bad("Bad");
    bad.program("program(1.0) {");
    EXPECT_THROW(platform::ml::compileModel(bad.writePackageTo(dir.path())), ModelError);
}

// Random damage to a valid program and its weights must give ModelError, never a crash.
TEST(Bundle, MangledBundlesNeverCrash) {
    testsupport::TemporaryDirectory dir;
    auto b = testsupport::tinymodels::classifier();
    const fs::path bundle = b.writeTo(dir.path());
    const std::string program = b.programText();
    const std::string weights = b.blobs().bytes();
    std::mt19937 rng(7);
    auto input = testsupport::features({{"x", testsupport::makeArray({2, 3}, {1, 2, 3, 4, 5, 6}, Type::float16)}});
    for (int round = 0; round < 300; ++round) {
        std::string p = program, w = weights;
        std::string& target = round % 2 ? p : w;
        for (int k = 0; k < 1 + round % 4; ++k) {
            const std::size_t at = rng() % target.size();
            switch (rng() % 3) {
                case 0: target[at] = static_cast<char>(rng()); break;
                case 1: target.erase(at, 1 + rng() % 8); break;
                default: target.insert(at, std::string(1, "0123456789[](),=;-?x"[rng() % 20])); break;
            }
            if (target.empty()) target = "x";
        }
        std::ofstream(bundle / "model.mil", std::ios::binary | std::ios::trunc) << p;
        std::ofstream(bundle / "weights" / "weight.bin", std::ios::binary | std::ios::trunc) << w;
        try {
            Model::load(bundle)->predict(input);
        } catch (const ModelError&) {
        }
    }
}
