#include <cmath>
#include <limits>

#include "OpHarness.h"

namespace {
const double NaN = std::numeric_limits<double>::quiet_NaN();
const double Inf = std::numeric_limits<double>::infinity();

// "tensor<bool, S> c = OP(...); tensor<int32, S> y = cast(x = c, ...)": bool results as int32.
std::string asInt(const std::string& shape, const std::string& statement) {
    return "tensor<bool, " + shape + "> c = " + statement + ";\ntensor<int32, " + shape + "> y = cast(x = c, dtype = string(\"int32\"));";
}
}  // namespace

TEST(ElementwiseOps, BinaryArithmeticBroadcastsAndKeepsTypes) {
    OpHarness h;
    runCases(
        h,
        {
            {"add row broadcast",
             "tensor<fp32, [2, 3]> a, tensor<fp32, [3]> b",
             "tensor<fp32, [2, 3]> y = add(x = a, y = b);",
             {{"a", f32({2, 3}, {1, 2, 3, 4, 5, 6})}, {"b", f32({3}, {10, 20, 30})}},
             f32({2, 3}, {11, 22, 33, 14, 25, 36})},
            {"add outer broadcast",
             "tensor<fp32, [2, 1]> a, tensor<fp32, [1, 3]> b",
             "tensor<fp32, [2, 3]> y = add(x = a, y = b);",
             {{"a", f32({2, 1}, {1, 2})}, {"b", f32({1, 3}, {10, 20, 30})}},
             f32({2, 3}, {11, 21, 31, 12, 22, 32})},
            {"broadcast on both sides of a middle axis",
             "tensor<fp32, [2, 1, 2]> a, tensor<fp32, [3, 1]> b",
             "tensor<fp32, [2, 3, 2]> y = mul(x = a, y = b);",
             {{"a", f32({2, 1, 2}, {1, 2, 3, 4})}, {"b", f32({3, 1}, {1, 10, 100})}},
             f32({2, 3, 2}, {1, 2, 10, 20, 100, 200, 3, 4, 30, 40, 300, 400})},
            {"sub scalar literal",
             "tensor<fp32, [3]> a",
             "tensor<fp32, [3]> y = sub(x = a, y = fp32(0x1p+0));",
             {{"a", f32({3}, {1, 0, -1})}},
             f32({3}, {0, -1, -2})},
            {"scalar minus tensor",
             "tensor<fp32, [2]> a",
             "tensor<fp32, [2]> y = sub(x = fp32(10), y = a);",
             {{"a", f32({2}, {1, 2})}},
             f32({2}, {9, 8})},
            {"int32 wraps",
             "tensor<int32, [2]> a",
             "tensor<int32, [2]> y = mul(x = a, y = int32(2));",
             {{"a", i32({2}, {2147483647, -3})}},
             i32({2}, {-2, -6})},
            {"int8 wraps",
             "tensor<int32, [1]> a",
             "tensor<int8, [2]> p = const()[val = tensor<int8, [2]>([100, -100])];\n"
             "tensor<int8, [2]> s = add(x = p, y = p);\n"
             "tensor<int32, [2]> y = cast(x = s, dtype = string(\"int32\"));",
             {{"a", i32({1}, {0})}},
             i32({2}, {-56, 56})},
            {"real_div by zero",
             "tensor<fp32, [3]> a",
             "tensor<fp32, [3]> y = real_div(x = a, y = fp32(0));",
             {{"a", f32({3}, {1, -1, 0})}},
             f32({3}, {Inf, -Inf, NaN})},
            {"floor_div int32 rounds toward minus infinity",
             "tensor<int32, [6]> a, tensor<int32, [6]> b",
             "tensor<int32, [6]> y = floor_div(x = a, y = b);",
             {{"a", i32({6}, {7, -7, 7, -7, 5, -2147483648})}, {"b", i32({6}, {2, 2, -2, -2, 0, -1})}},
             i32({6}, {3, -4, -4, 3, 0, -2147483648})},
            {"floor_div fp32",
             "tensor<fp32, [2]> a",
             "tensor<fp32, [2]> y = floor_div(x = a, y = fp32(2));",
             {{"a", f32({2}, {7.5, -7.5})}},
             f32({2}, {3, -4})},
            {"pow",
             "tensor<fp32, [3]> a, tensor<fp32, [3]> b",
             "tensor<fp32, [3]> y = pow(x = a, y = b);",
             {{"a", f32({3}, {2, 4, -8})}, {"b", f32({3}, {3, 0.5, 0.5})}},
             f32({3}, {8, 2, NaN})},
            {"maximum propagates NaN",
             "tensor<fp32, [3]> a, tensor<fp32, [3]> b",
             "tensor<fp32, [3]> y = maximum(x = a, y = b);",
             {{"a", f32({3}, {1, NaN, 3})}, {"b", f32({3}, {NaN, 2, -3})}},
             f32({3}, {NaN, NaN, 3})},
            {"minimum int32",
             "tensor<int32, [3]> a, tensor<int32, [3]> b",
             "tensor<int32, [3]> y = minimum(x = a, y = b);",
             {{"a", i32({3}, {1, 5, -7})}, {"b", i32({3}, {3, 2, -6})}},
             i32({3}, {1, 2, -7})},
            {"fp16 sums round to half precision ties to even",
             "tensor<fp16, [3]> a, tensor<fp16, [3]> b",
             "tensor<fp16, [3]> y = add(x = a, y = b);",
             {{"a", f16({3}, {2048, 2048, 0.1})}, {"b", f16({3}, {1, 3, 0.2})}},
             f16({3}, {2048, 2052, 0.2998046875})},
            {"fp16 values between operations keep single precision",
             "tensor<fp16, [1]> a",
             "tensor<fp16, [1]> s = add(x = a, y = fp16(1));\ntensor<fp16, [1]> y = add(x = s, y = fp16(1));",
             {{"a", f16({1}, {2048})}},
             f16({1}, {2050})},
            {"a cast to fp16 rounds",
             "tensor<fp32, [1]> a",
             "tensor<fp16, [1]> h = cast(x = a, dtype = string(\"fp16\"));\ntensor<fp32, [1]> w = cast(x = h, dtype = string(\"fp32\"));\n"
             "tensor<fp32, [1]> y = add(x = w, y = fp32(1));",
             {{"a", f32({1}, {2049})}},
             f32({1}, {2049})},
        });
}

TEST(ElementwiseOps, ComparisonsAndLogicProduceBools) {
    OpHarness h;
    const std::map<std::string, TensorValue> ab = {{"a", f32({4}, {1, 2, NaN, 4})}, {"b", f32({4}, {2, 2, NaN, 3})}};
    const std::string p = "tensor<fp32, [4]> a, tensor<fp32, [4]> b";
    runCases(h, {
        {"equal (NaN never equals)", p, asInt("[4]", "equal(x = a, y = b)"), ab, i32({4}, {0, 1, 0, 0})},
        {"not_equal", p, asInt("[4]", "not_equal(x = a, y = b)"), ab, i32({4}, {1, 0, 1, 1})},
        {"less", p, asInt("[4]", "less(x = a, y = b)"), ab, i32({4}, {1, 0, 0, 0})},
        {"less_equal", p, asInt("[4]", "less_equal(x = a, y = b)"), ab, i32({4}, {1, 1, 0, 0})},
        {"greater", p, asInt("[4]", "greater(x = a, y = b)"), ab, i32({4}, {0, 0, 0, 1})},
        {"greater_equal broadcast scalar", p, asInt("[4]", "greater_equal(x = a, y = fp32(2))"), ab, i32({4}, {0, 1, 0, 1})},
        {"logic", p,
         "tensor<bool, [4]> l = less(x = a, y = fp32(3));\n"
         "tensor<bool, [4]> g = greater(x = b, y = fp32(2));\n"
         "tensor<bool, [4]> both = logical_and(x = l, y = g);\n"
         "tensor<bool, [4]> either = logical_or(x = l, y = g);\n"
         "tensor<bool, [4]> neither = logical_not(x = either);\n"
         "tensor<bool, [8]> joined = concat(values = (both, neither), axis = int32(0));\n"
         "tensor<int32, [8]> y = cast(x = joined, dtype = string(\"int32\"));",
         ab, i32({8}, {0, 0, 0, 0, 0, 0, 1, 0})},
    });
}

TEST(ElementwiseOps, UnaryMath) {
    OpHarness h;
    const std::vector<double> xs = {-2, -0.5, 0, 0.5, 3};
    const std::string p = "tensor<fp32, [5]> x";
    auto each = [&](double (*f)(double)) {
        std::vector<double> out;
        for (double v : xs) out.push_back(f(v));
        return f32({5}, out);
    };
    const std::map<std::string, TensorValue> in = {{"x", f32({5}, xs)}};
    runCases(h, {
        {"abs", p, "tensor<fp32, [5]> y = abs(x = x);", in, f32({5}, {2, 0.5, 0, 0.5, 3})},
        {"abs int32 wraps at the minimum", "tensor<int32, [3]> x", "tensor<int32, [3]> y = abs(x = x);",
         {{"x", i32({3}, {-5, 5, -2147483648})}}, i32({3}, {5, 5, -2147483648})},
        {"relu", p, "tensor<fp32, [5]> y = relu(x = x);", in, f32({5}, {0, 0, 0, 0.5, 3})},
        {"sqrt", p, "tensor<fp32, [5]> y = sqrt(x = x);", in, f32({5}, {NaN, NaN, 0, std::sqrt(0.5), std::sqrt(3.0)}), 1e-6},
        {"rsqrt adds its epsilon", p, "tensor<fp32, [5]> y = rsqrt(x = x, epsilon = fp32(1));", in,
         f32({5}, {NaN, 1 / std::sqrt(0.5), 1, 1 / std::sqrt(1.5), 0.5}), 1e-6},
        {"exp", p, "tensor<fp32, [5]> y = exp(x = x);", in, each([](double v) { return std::exp(v); }), 1e-6},
        {"log of 0 uses the default epsilon", p, "tensor<fp32, [5]> y = log(x = x);", in,
         f32({5}, {NaN, NaN, std::log(0x1p-149), std::log(0.5), std::log(3.0)}), 1e-6},
        {"tanh", p, "tensor<fp32, [5]> y = tanh(x = x);", in, each([](double v) { return std::tanh(v); }), 1e-6},
        {"sigmoid", p, "tensor<fp32, [5]> y = sigmoid(x = x);", in, each([](double v) { return 1 / (1 + std::exp(-v)); }), 1e-6},
        {"silu", p, "tensor<fp32, [5]> y = silu(x = x);", in, each([](double v) { return v / (1 + std::exp(-v)); }), 1e-6},
        {"gelu exact", p, "tensor<fp32, [5]> y = gelu(x = x);", in,
         each([](double v) { return 0.5 * v * (1 + std::erf(v / std::sqrt(2.0))); }), 1e-6},
        {"gelu tanh", p, "tensor<fp32, [5]> y = gelu(x = x, mode = string(\"TANH_APPROXIMATION\"));", in,
         each([](double v) { return 0.5 * v * (1 + std::tanh(std::sqrt(2 / M_PI) * (v + 0.044715 * v * v * v))); }), 1e-6},
        {"gelu sigmoid", p, "tensor<fp32, [5]> y = gelu(x = x, mode = string(\"SIGMOID_APPROXIMATION\"));", in,
         each([](double v) { return v / (1 + std::exp(-1.702 * v)); }), 1e-6},
        {"erf", p, "tensor<fp32, [5]> y = erf(x = x);", in, each([](double v) { return std::erf(v); }), 1e-6},
        {"sin", p, "tensor<fp32, [5]> y = sin(x = x);", in, each([](double v) { return std::sin(v); }), 1e-6},
        {"cos", p, "tensor<fp32, [5]> y = cos(x = x);", in, each([](double v) { return std::cos(v); }), 1e-6},
        {"clip keeps NaN", "tensor<fp32, [5]> x", "tensor<fp32, [5]> y = clip(x = x, alpha = fp32(-1), beta = fp32(0x1p-1));",
         {{"x", f32({5}, {-2, 0.25, 0.75, NaN, -Inf})}}, f32({5}, {-1, 0.25, 0.5, NaN, -1})},
        {"sigmoid saturates without NaN", "tensor<fp32, [2]> x", "tensor<fp32, [2]> y = sigmoid(x = x);",
         {{"x", f32({2}, {-1000, 1000})}}, f32({2}, {0, 1})},
        {"fp16 exp rounds to half", "tensor<fp16, [1]> x", "tensor<fp16, [1]> y = exp(x = x);", {{"x", f16({1}, {1})}}, f16({1}, {2.71875})},
    });
}

TEST(ElementwiseOps, SelectCastAndIdentity) {
    OpHarness h;
    runCases(h, {
        {"select broadcasts all three", "tensor<fp32, [2, 1]> c, tensor<fp32, [1, 3]> a",
         "tensor<bool, [2, 1]> cond = greater(x = c, y = fp32(0));\ntensor<fp32, [2, 3]> y = select(cond = cond, a = a, b = fp32(-1));",
         {{"c", f32({2, 1}, {1, 0})}, {"a", f32({1, 3}, {1, 2, 3})}}, f32({2, 3}, {1, 2, 3, -1, -1, -1})},
        {"cast fp32 to int32 truncates and saturates", "tensor<fp32, [5]> x", "tensor<int32, [5]> y = cast(x = x, dtype = string(\"int32\"));",
         {{"x", f32({5}, {1.7, -1.7, 3e10, -3e10, NaN})}}, i32({5}, {1, -1, 2147483647, -2147483648, 0})},
        {"cast fp32 to fp16 rounds", "tensor<fp32, [3]> x", "tensor<fp16, [3]> y = cast(x = x, dtype = string(\"fp16\"));",
         {{"x", f32({3}, {1 + 0x1p-11, 70000, 0x1p-25})}}, f16({3}, {1, Inf, 0})},
        {"cast to int8 saturates, to uint8 wraps",
         "tensor<fp32, [2]> x, tensor<int32, [2]> n",
         "tensor<int8, [2]> s = cast(x = x, dtype = string(\"int8\"));\n"
         "tensor<uint8, [2]> u = cast(x = n, dtype = string(\"uint8\"));\n"
         "tensor<int32, [2]> a = cast(x = s, dtype = string(\"int32\"));\n"
         "tensor<int32, [2]> b = cast(x = u, dtype = string(\"int32\"));\n"
         "tensor<int32, [4]> y = concat(values = (a, b), axis = int32(0));",
         {{"x", f32({2}, {300, -300})}, {"n", i32({2}, {300, -1})}}, i32({4}, {127, -128, 44, 255})},
        {"cast to bool and back", "tensor<fp32, [3]> x",
         "tensor<bool, [3]> b = cast(x = x, dtype = string(\"bool\"));\ntensor<fp32, [3]> y = cast(x = b, dtype = string(\"fp32\"));",
         {{"x", f32({3}, {0, -0.5, NaN})}}, f32({3}, {0, 1, 1})},
        {"cast fp16 to fp32 is exact", "tensor<fp16, [2]> x", "tensor<fp32, [2]> y = cast(x = x, dtype = string(\"fp32\"));",
         {{"x", f16({2}, {0.1, 65504})}}, f32({2}, {0.0999755859375, 65504})},
        {"identity", "tensor<int32, [2]> x", "tensor<int32, [2]> y = identity(x = x);", {{"x", i32({2}, {4, 5})}}, i32({2}, {4, 5})},
    });
}

TEST(ElementwiseOps, TypeAndShapeFaultsAreProgramErrors) {
    OpHarness h;
    struct Case {
        std::string parameters, body, fragment;
    } cases[] = {
        {"tensor<fp32, [2, 3]> a, tensor<fp32, [2]> b", "tensor<fp32, [2, 3]> y = add(x = a, y = b);", "do not broadcast"},
        {"tensor<fp32, [2]> a, tensor<int32, [2]> b", "tensor<fp32, [2]> y = add(x = a, y = b);", "same data type"},
        {"tensor<int32, [2]> a", "tensor<int32, [2]> y = real_div(x = a, y = a);", "must be fp16, fp32 or fp64"},
        {"tensor<fp32, [2]> a", "tensor<fp32, [2]> y = logical_not(x = a);", "must be bool"},
        {"tensor<fp32, [2]> a", "tensor<fp16, [2]> y = relu(x = a);", "declared fp16"},
        {"tensor<fp32, [2]> a", "tensor<fp32, [3]> y = relu(x = a);", "produces shape [2]"},
        {"tensor<fp32, [2]> a", "tensor<fp32, [2]> y = gelu(x = a, mode = string(\"FAST\"));", "mode"},
        {"tensor<fp32, [2]> a", "tensor<fp32, [2]> y = relu(x = a, alpha = fp32(1));", "no argument named 'alpha'"},
        {"tensor<fp32, [2]> a", "tensor<fp32, [2]> y = relu();", "missing argument 'x'"},
        {"tensor<fp32, [2]> a", "tensor<fp32, [2]> y = cast(x = a, dtype = string(\"fp8\"));", "castable"},
    };
    for (const auto& c : cases) {
        const std::string text = h.error(c.parameters, c.body, {{"a", f32({2}, {1, 2})}});
        EXPECT_NE(text.find(c.fragment), std::string::npos) << c.body << " gave: " << text;
        EXPECT_NE(text.find("line 5"), std::string::npos) << text;
    }
}
