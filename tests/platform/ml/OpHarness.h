#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "platform/ml/ModelError.h"
#include "support/TemporaryDirectory.h"
#include "support/ml/TinyBundle.h"

// Values and shapes for one-op programs.
struct TensorValue {
    std::vector<std::size_t> shape;
    std::vector<double> values;
    platform::ml::MultiArrayDataType type = platform::ml::MultiArrayDataType::float32;
};

inline TensorValue f32(std::vector<std::size_t> shape, std::vector<double> values) { return {std::move(shape), std::move(values)}; }
inline TensorValue f16(std::vector<std::size_t> shape, std::vector<double> values) {
    return {std::move(shape), std::move(values), platform::ml::MultiArrayDataType::float16};
}
inline TensorValue i32(std::vector<std::size_t> shape, std::vector<double> values) {
    return {std::move(shape), std::move(values), platform::ml::MultiArrayDataType::int32};
}

// Writes, loads and runs small programs; each call gets its own bundle.
class OpHarness {
public:
    std::shared_ptr<platform::ml::Model> load(const std::string& parameters, const std::string& body, const std::string& returns = "y") {
        testsupport::TinyBundle b("Op" + std::to_string(count_++));
        b.main(parameters, body, returns);
        return b.load(dir_.path());
    }

    platform::ml::DictionaryFeatureProvider run(const std::string& parameters, const std::string& body,
                                                const std::map<std::string, TensorValue>& inputs, const std::string& returns = "y") {
        auto model = load(parameters, body, returns);
        std::map<std::string, platform::ml::MultiArray> arrays;
        for (const auto& [name, t] : inputs) arrays.emplace(name, testsupport::makeArray(t.shape, t.values, t.type));
        return model->predict(testsupport::features(arrays));
    }

    // The text of the ModelError that loading or running throws ("" when nothing is thrown).
    std::string error(const std::string& parameters, const std::string& body, const std::map<std::string, TensorValue>& inputs = {},
                      const std::string& returns = "y") {
        try {
            run(parameters, body, inputs, returns);
        } catch (const platform::ml::ModelError& e) {
            return e.description();
        }
        return "";
    }

    const std::filesystem::path& folder() const { return dir_.path(); }

private:
    testsupport::TemporaryDirectory dir_{"ravik-ml"};
    int count_ = 0;
};

inline void expectTensor(const platform::ml::MultiArray& actual, const TensorValue& expected, double tolerance = 0, const std::string& label = "") {
    ASSERT_EQ(actual.shape(), expected.shape) << label;
    EXPECT_EQ(actual.dataType(), expected.type) << label;
    auto values = testsupport::elements(actual);
    ASSERT_EQ(values.size(), expected.values.size()) << label;
    for (std::size_t i = 0; i < values.size(); ++i) {
        const double e = expected.values[i], a = values[i];
        if (std::isnan(e)) {
            EXPECT_TRUE(std::isnan(a)) << label << " element " << i << " is " << a;
        } else if (tolerance == 0 || std::isinf(e)) {
            EXPECT_EQ(a, e) << label << " element " << i;
        } else {
            EXPECT_NEAR(a, e, tolerance * std::max(1.0, std::fabs(e))) << label << " element " << i;
        }
    }
}

// One table row: a program body producing "y" from the inputs.
struct OpCase {
    std::string name;
    std::string parameters;
    std::string body;
    std::map<std::string, TensorValue> inputs;
    TensorValue expected;
    double tolerance = 0;
};

inline void runCases(OpHarness& harness, const std::vector<OpCase>& cases) {
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            auto out = harness.run(c.parameters, c.body, c.inputs);
            expectTensor(out.multiArray("y"), c.expected, c.tolerance, c.name);
        } catch (const platform::ml::ModelError& e) {
            ADD_FAILURE() << c.name << ": " << e.description();
        }
    }
}
