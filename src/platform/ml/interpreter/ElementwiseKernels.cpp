// Elementwise operations: binary arithmetic and comparisons with broadcasting, unary math,
// select, cast and identity. Values are computed in storage form and then narrowed to the
// declared type (fp16 rounding, integer wrap-around).
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <type_traits>

#include "platform/dsp/HalfFloat.h"
#include "platform/dsp/VectorMath.h"
#include "platform/ml/interpreter/Broadcast.h"
#include "platform/ml/interpreter/Kernel.h"

namespace platform::ml::interpreter {

namespace {

template <typename T>
constexpr T wrapAdd(T a, T b) {
    if constexpr (std::is_integral_v<T>) {
        using U = std::make_unsigned_t<T>;
        return static_cast<T>(static_cast<U>(a) + static_cast<U>(b));
    } else {
        return a + b;
    }
}
template <typename T>
constexpr T wrapSub(T a, T b) {
    if constexpr (std::is_integral_v<T>) {
        using U = std::make_unsigned_t<T>;
        return static_cast<T>(static_cast<U>(a) - static_cast<U>(b));
    } else {
        return a - b;
    }
}
template <typename T>
constexpr T wrapMul(T a, T b) {
    if constexpr (std::is_integral_v<T>) {
        using U = std::make_unsigned_t<T>;
        return static_cast<T>(static_cast<U>(a) * static_cast<U>(b));
    } else {
        return a * b;
    }
}
template <typename T>
T floorDiv(T a, T b) {
    if constexpr (std::is_integral_v<T>) {
        if (b == 0) return 0;  // as NumPy gives for integers
        if (b == -1) return wrapSub(T{0}, a);
        T q = a / b;
        if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
        return q;
    } else {
        return std::floor(a / b);
    }
}
template <typename T>
T maximum(T a, T b) {
    if constexpr (std::is_floating_point_v<T>) {
        if (std::isnan(a)) return a;
        if (std::isnan(b)) return b;
    }
    return a < b ? b : a;
}
template <typename T>
T minimum(T a, T b) {
    if constexpr (std::is_floating_point_v<T>) {
        if (std::isnan(a)) return a;
        if (std::isnan(b)) return b;
    }
    return b < a ? b : a;
}

enum class BinaryOp { add, sub, mul, realDiv, floorDiv, pow, maximum, minimum, equal, notEqual, less, lessEqual, greater, greaterEqual, logicalAnd, logicalOr };

template <BinaryOp op, typename T>
auto apply(T a, T b) {
    if constexpr (op == BinaryOp::add) return wrapAdd(a, b);
    if constexpr (op == BinaryOp::sub) return wrapSub(a, b);
    if constexpr (op == BinaryOp::mul) return wrapMul(a, b);
    if constexpr (op == BinaryOp::realDiv) return a / b;
    if constexpr (op == BinaryOp::floorDiv) return floorDiv(a, b);
    if constexpr (op == BinaryOp::pow) return static_cast<T>(std::pow(a, b));
    if constexpr (op == BinaryOp::maximum) return maximum(a, b);
    if constexpr (op == BinaryOp::minimum) return minimum(a, b);
    if constexpr (op == BinaryOp::equal) return std::int32_t{a == b};
    if constexpr (op == BinaryOp::notEqual) return std::int32_t{a != b};
    if constexpr (op == BinaryOp::less) return std::int32_t{a < b};
    if constexpr (op == BinaryOp::lessEqual) return std::int32_t{a <= b};
    if constexpr (op == BinaryOp::greater) return std::int32_t{a > b};
    if constexpr (op == BinaryOp::greaterEqual) return std::int32_t{a >= b};
    if constexpr (op == BinaryOp::logicalAnd) return std::int32_t{(a != 0) && (b != 0)};
    if constexpr (op == BinaryOp::logicalOr) return std::int32_t{(a != 0) || (b != 0)};
}

constexpr bool isComparison(BinaryOp op) { return op >= BinaryOp::equal; }

// The vector math's form of an arithmetic operation, for floats.
constexpr std::optional<dsp::math::Arithmetic> vectorArithmetic(BinaryOp op) {
    switch (op) {
        case BinaryOp::add:
            return dsp::math::Arithmetic::add;
        case BinaryOp::sub:
            return dsp::math::Arithmetic::subtract;
        case BinaryOp::mul:
            return dsp::math::Arithmetic::multiply;
        case BinaryOp::realDiv:
            return dsp::math::Arithmetic::divide;
        case BinaryOp::maximum:
            return dsp::math::Arithmetic::maximum;
        case BinaryOp::minimum:
            return dsp::math::Arithmetic::minimum;
        default:
            return std::nullopt;
    }
}

template <BinaryOp op, typename T, typename R>
void binaryRun(const T* x, std::size_t sx, const T* y, std::size_t sy, R* out, std::size_t n) {
    if constexpr (std::is_same_v<T, float> && std::is_same_v<R, float> && vectorArithmetic(op).has_value()) {
        dsp::math::arithmetic(*vectorArithmetic(op), x, sx, y, sy, out, n);
    } else if (sx == 1 && sy == 1) {
        for (std::size_t i = 0; i < n; ++i) out[i] = apply<op>(x[i], y[i]);
    } else if (sx == 1) {
        const T b = *y;
        for (std::size_t i = 0; i < n; ++i) out[i] = apply<op>(x[i], b);
    } else if (sy == 1) {
        const T a = *x;
        for (std::size_t i = 0; i < n; ++i) out[i] = apply<op>(a, y[i]);
    } else {
        const R v = apply<op>(*x, *y);
        for (std::size_t i = 0; i < n; ++i) out[i] = v;
    }
}

using BinaryFunction = void (*)(const Broadcast&, const void*, const void*, void*, std::size_t, std::size_t);

class BinaryKernel : public Kernel {
public:
    BinaryKernel(BinaryFunction run, DType outType) : run_(run), outType_(outType) {}
    std::unique_ptr<StepData> infer(const ShapeContext& c, std::vector<Shape>& out) const override {
        out[0] = broadcastShapes(*this, {&c.shape(reads[0]), &c.shape(reads[1])});
        return std::make_unique<Broadcast>(out[0], std::vector<const Shape*>{&c.shape(reads[0]), &c.shape(reads[1])});
    }
    void run(const Frame& f, const StepData* data) const override {
        const auto& b = static_cast<const Broadcast&>(*data);
        parallelItems(b.items(), b.itemLength(), [&](std::size_t first, std::size_t last) {
            run_(b, f.pointers[reads[0]], f.pointers[reads[1]], f.pointers[writes[0]], first, last);
        });
        narrowToType(outType_, f.pointers[writes[0]], b.count);
    }

private:
    BinaryFunction run_;
    DType outType_;
};

template <BinaryOp op, typename T>
void runBinary(const Broadcast& b, const void* xv, const void* yv, void* outv, std::size_t first, std::size_t last) {
    using R = std::conditional_t<isComparison(op), std::int32_t, T>;
    const T* x = static_cast<const T*>(xv);
    const T* y = static_cast<const T*>(yv);
    R* out = static_cast<R*>(outv);
    b.forEachRunOfItems(first, last,
                        [&](const std::array<std::size_t, 3>& off, std::size_t n, const std::array<std::size_t, 3>& inner, std::size_t o) {
                            binaryRun<op>(x + off[0], inner[0], y + off[1], inner[1], out + o, n);
                        });
}

enum class Operands { numeric, floating, boolean, comparable };

template <BinaryOp op, Operands kind>
std::unique_ptr<Kernel> makeBinary(KernelArgs& a) {
    const ValueId x = a.value("x");
    const ValueId y = a.value("y");
    a.requireSameType(x, y, "x and y");
    if constexpr (kind == Operands::numeric) a.requireNumeric(x, "x");
    if constexpr (kind == Operands::floating) a.requireFloat(x, "x");
    if constexpr (kind == Operands::boolean) a.requireBool(x, "x");
    if constexpr (kind == Operands::comparable) {
        if (a.dtype(x) == DType::string) a.failArgument("x", "cannot be a string");
    }
    a.expectOutputs(1);
    const DType outType = isComparison(op) ? DType::boolean : a.dtype(x);
    a.expectOutputType(0, outType);
    BinaryFunction fn = nullptr;
    withStorage(storageOf(a.dtype(x)), [&](auto t) {
        using T = decltype(t);
        if constexpr ((op == BinaryOp::realDiv || op == BinaryOp::pow) && std::is_integral_v<T>) {
            a.fail("needs floating-point operands");
        } else {
            fn = &runBinary<op, T>;
        }
    });
    return a.finish(std::make_unique<BinaryKernel>(fn, outType));
}

// Unary operations.
enum class UnaryOp { abs, sqrt, rsqrt, exp, log, tanh, sigmoid, relu, silu, geluExact, geluTanh, geluSigmoid, erf, sin, cos, logicalNot };

template <UnaryOp op, typename T>
T applyUnary(T x, T epsilon) {
    if constexpr (op == UnaryOp::abs) {
        if constexpr (std::is_integral_v<T>) {
            return x < 0 ? wrapSub(T{0}, x) : x;
        } else {
            return std::fabs(x);
        }
    }
    if constexpr (op == UnaryOp::relu) return x > T{0} ? x : T{0};
    if constexpr (op == UnaryOp::logicalNot) return x == 0 ? 1 : 0;
    if constexpr (std::is_floating_point_v<T>) {
        if constexpr (op == UnaryOp::sqrt) return std::sqrt(x);
        if constexpr (op == UnaryOp::rsqrt) return T{1} / std::sqrt(x + epsilon);
        if constexpr (op == UnaryOp::exp) return std::exp(x);
        if constexpr (op == UnaryOp::log) return std::log(x + epsilon);
        if constexpr (op == UnaryOp::tanh) return std::tanh(x);
        if constexpr (op == UnaryOp::sigmoid) return T{1} / (T{1} + std::exp(-x));
        if constexpr (op == UnaryOp::silu) return x / (T{1} + std::exp(-x));
        if constexpr (op == UnaryOp::geluExact) return T{0.5} * x * (T{1} + std::erf(x / std::sqrt(T{2})));
        if constexpr (op == UnaryOp::geluTanh) {
            const T k = std::sqrt(T{2} / T{3.14159265358979323846});
            return T{0.5} * x * (T{1} + std::tanh(k * (x + T{0.044715} * x * x * x)));
        }
        if constexpr (op == UnaryOp::geluSigmoid) return x / (T{1} + std::exp(T{-1.702} * x));
        if constexpr (op == UnaryOp::erf) return std::erf(x);
        if constexpr (op == UnaryOp::sin) return std::sin(x);
        if constexpr (op == UnaryOp::cos) return std::cos(x);
    }
    return x;
}

class UnaryKernel : public Kernel {
public:
    UnaryKernel(void (*run)(const void*, void*, std::size_t, double), DType outType, double epsilon, ElementwiseFunction activation)
        : run_(run), outType_(outType), epsilon_(epsilon), activation_(activation) {}
    ElementwiseFunction activation() const override { return activation_; }
    std::unique_ptr<StepData> infer(const ShapeContext& c, std::vector<Shape>& out) const override {
        out[0] = c.shape(reads[0]);
        return nullptr;
    }
    void run(const Frame& f, const StepData*) const override {
        const std::size_t n = checkedCount(f.shape(reads[0]));
        const auto* x = static_cast<const std::byte*>(f.pointers[reads[0]]);
        auto* out = static_cast<std::byte*>(f.pointers[writes[0]]);
        const std::size_t size = storageSize(outType_);
        parallelItems(n, 8,
                      [&](std::size_t first, std::size_t last) { run_(x + first * size, out + first * size, last - first, epsilon_); });
        narrowToType(outType_, f.pointers[writes[0]], n);
    }

private:
    void (*run_)(const void*, void*, std::size_t, double);
    DType outType_;
    double epsilon_;
    ElementwiseFunction activation_;
};

// The operations the vector math has a form of.
constexpr bool hasVectorForm(UnaryOp op) {
    switch (op) {
        case UnaryOp::exp:
        case UnaryOp::tanh:
        case UnaryOp::sigmoid:
        case UnaryOp::relu:
        case UnaryOp::silu:
        case UnaryOp::geluExact:
        case UnaryOp::geluTanh:
        case UnaryOp::geluSigmoid:
        case UnaryOp::erf:
            return true;
        default:
            return false;
    }
}

// The vector math's form of an operation on floats, or nothing.
template <UnaryOp op>
ElementwiseFunction vectorForm() {
    switch (op) {
        case UnaryOp::exp:
            return &dsp::math::exp;
        case UnaryOp::tanh:
            return &dsp::math::tanh;
        case UnaryOp::sigmoid:
            return &dsp::math::sigmoid;
        case UnaryOp::relu:
            return &dsp::math::relu;
        case UnaryOp::silu:
            return &dsp::math::silu;
        case UnaryOp::geluExact:
            return &dsp::math::geluExact;
        case UnaryOp::geluTanh:
            return &dsp::math::geluTanh;
        case UnaryOp::geluSigmoid:
            return &dsp::math::geluSigmoid;
        case UnaryOp::erf:
            return &dsp::math::erf;
        default:
            return nullptr;
    }
}

template <UnaryOp op, typename T>
void runUnary(const void* xv, void* outv, std::size_t n, double epsilon) {
    const T* x = static_cast<const T*>(xv);
    T* out = static_cast<T*>(outv);
    if constexpr (std::is_same_v<T, float> && hasVectorForm(op)) {
        vectorForm<op>()(x, out, n);
    } else if constexpr (std::is_same_v<T, float> && op == UnaryOp::log) {
        const auto e = static_cast<float>(epsilon);
        if (e != 0) dsp::math::arithmetic(dsp::math::Arithmetic::add, x, 1, &e, 0, out, n);
        dsp::math::log(e != 0 ? out : x, out, n);
    } else {
        const T e = static_cast<T>(epsilon);
        for (std::size_t i = 0; i < n; ++i) out[i] = applyUnary<op, T>(x[i], e);
    }
}

template <UnaryOp op>
std::unique_ptr<Kernel> makeUnary(KernelArgs& a) {
    const ValueId x = a.value("x");
    if constexpr (op == UnaryOp::logicalNot) {
        a.requireBool(x, "x");
    } else if constexpr (op == UnaryOp::abs || op == UnaryOp::relu) {
        a.requireNumeric(x, "x");
    } else {
        a.requireFloat(x, "x");
    }
    double epsilon = 0;
    if constexpr (op == UnaryOp::rsqrt || op == UnaryOp::log) {
        epsilon = a.constNumber("epsilon").value_or(op == UnaryOp::rsqrt ? 1e-12 : 1e-45);
        // The epsilon has the operand's type.
        if (a.dtype(x) == DType::fp16) epsilon = dsp::roundedToHalf(static_cast<float>(epsilon));
        if (a.dtype(x) == DType::fp32) epsilon = static_cast<float>(epsilon);
    }
    a.expectOutputs(1);
    a.expectOutputType(0, a.dtype(x));
    void (*fn)(const void*, void*, std::size_t, double) = nullptr;
    withStorage(storageOf(a.dtype(x)), [&](auto t) { fn = &runUnary<op, decltype(t)>; });
    const ElementwiseFunction activation = storageOf(a.dtype(x)) == Storage::f32 ? vectorForm<op>() : nullptr;
    return a.finish(std::make_unique<UnaryKernel>(fn, a.dtype(x), epsilon, activation));
}

std::unique_ptr<Kernel> makeGelu(KernelArgs& a) {
    a.value("x");  // x is the kernel's first read
    const std::string mode = a.constString("mode", "EXACT");
    if (mode == "EXACT") return makeUnary<UnaryOp::geluExact>(a);
    if (mode == "TANH_APPROXIMATION") return makeUnary<UnaryOp::geluTanh>(a);
    if (mode == "SIGMOID_APPROXIMATION") return makeUnary<UnaryOp::geluSigmoid>(a);
    a.failArgument("mode", "must be EXACT, TANH_APPROXIMATION or SIGMOID_APPROXIMATION, not \"" + mode + "\"");
}

// clip(x, alpha, beta): x limited to [alpha, beta]; NaN stays NaN.
class ClipKernel : public Kernel {
public:
    explicit ClipKernel(DType type) : type_(type) {}
    std::unique_ptr<StepData> infer(const ShapeContext& c, std::vector<Shape>& out) const override {
        for (ValueId bound : {reads[1], reads[2]}) {
            if (checkedCount(c.shape(bound)) != 1) fail("alpha and beta must be single numbers");
        }
        out[0] = c.shape(reads[0]);
        return nullptr;
    }
    void run(const Frame& f, const StepData*) const override {
        const std::size_t n = checkedCount(f.shape(reads[0]));
        withStorage(storageOf(type_), [&](auto t) {
            using T = decltype(t);
            if constexpr (std::is_floating_point_v<T>) {
                const T* x = f.at<const T>(reads[0]);
                const T low = *f.at<const T>(reads[1]), high = *f.at<const T>(reads[2]);
                T* out = f.at<T>(writes[0]);
                for (std::size_t i = 0; i < n; ++i) {
                    const T v = x[i] < low ? low : x[i];
                    out[i] = v > high ? high : v;
                }
            }
        });
        narrowToType(type_, f.pointers[writes[0]], n);
    }

private:
    DType type_;
};

std::unique_ptr<Kernel> makeClip(KernelArgs& a) {
    const ValueId x = a.value("x");
    const ValueId alpha = a.value("alpha");
    const ValueId beta = a.value("beta");
    a.requireFloat(x, "x");
    a.requireSameType(x, alpha, "x and alpha");
    a.requireSameType(x, beta, "x and beta");
    a.expectOutputs(1);
    a.expectOutputType(0, a.dtype(x));
    return a.finish(std::make_unique<ClipKernel>(a.dtype(x)));
}

// select(cond, a, b): cond ? a : b, all three broadcast together.
class SelectKernel : public Kernel {
public:
    explicit SelectKernel(std::size_t size) : size_(size) {}
    std::unique_ptr<StepData> infer(const ShapeContext& c, std::vector<Shape>& out) const override {
        std::vector<const Shape*> shapes{&c.shape(reads[0]), &c.shape(reads[1]), &c.shape(reads[2])};
        out[0] = broadcastShapes(*this, shapes);
        return std::make_unique<Broadcast>(out[0], shapes);
    }
    void run(const Frame& f, const StepData* data) const override {
        const auto& b = static_cast<const Broadcast&>(*data);
        const auto* cond = f.at<const std::int32_t>(reads[0]);
        const auto* x = static_cast<const std::byte*>(f.pointers[reads[1]]);
        const auto* y = static_cast<const std::byte*>(f.pointers[reads[2]]);
        auto* out = static_cast<std::byte*>(f.pointers[writes[0]]);
        std::size_t o = 0;
        b.forEachRun([&](const std::array<std::size_t, 3>& off, std::size_t n, const std::array<std::size_t, 3>& inner) {
            for (std::size_t i = 0; i < n; ++i) {
                const bool pick = cond[off[0] + i * inner[0]] != 0;
                const std::byte* src = pick ? x + (off[1] + i * inner[1]) * size_ : y + (off[2] + i * inner[2]) * size_;
                std::memcpy(out + (o + i) * size_, src, size_);
            }
            o += n;
        });
    }

private:
    std::size_t size_;
};

std::unique_ptr<Kernel> makeSelect(KernelArgs& a) {
    const ValueId cond = a.value("cond");
    const ValueId x = a.value("a");
    const ValueId y = a.value("b");
    a.requireBool(cond, "cond");
    a.requireSameType(x, y, "a and b");
    if (a.dtype(x) == DType::string) a.failArgument("a", "cannot be a string");
    a.expectOutputs(1);
    a.expectOutputType(0, a.dtype(x));
    return a.finish(std::make_unique<SelectKernel>(storageSize(a.dtype(x))));
}

// Aliases: the output is the input's memory.
class AliasKernel : public Kernel {
public:
    bool isAlias() const override { return true; }
    bool keepsOrder() const override { return true; }
    std::unique_ptr<StepData> infer(const ShapeContext& c, std::vector<Shape>& out) const override {
        out[0] = c.shape(reads[0]);
        return nullptr;
    }
    void run(const Frame& f, const StepData*) const override { f.pointers[writes[0]] = f.pointers[reads[0]]; }
};

}  // namespace

void takeNamesOf(Kernel& kernel, const Kernel& replaced) {
    kernel.reads = replaced.reads;
    kernel.writes = replaced.writes;
    kernel.op = replaced.op;
    kernel.label = replaced.label;
    kernel.location = replaced.location;
}

std::unique_ptr<Kernel> makeAliasOf(const Kernel& replaced) {
    auto alias = std::make_unique<AliasKernel>();
    takeNamesOf(*alias, replaced);
    return alias;
}

namespace {

std::unique_ptr<Kernel> makeIdentity(KernelArgs& a) {
    const ValueId x = a.value("x");
    a.expectOutputs(1);
    a.expectOutputType(0, a.dtype(x));
    return a.finish(std::make_unique<AliasKernel>());
}

template <typename D>
D saturate(double v, DType target) {
    if (std::isnan(v)) return 0;
    double low = static_cast<double>(std::numeric_limits<D>::lowest());
    double high = static_cast<double>(std::numeric_limits<D>::max());
    switch (target) {
        case DType::int8: low = -128, high = 127; break;
        case DType::uint8: low = 0, high = 255; break;
        case DType::int16: low = -32768, high = 32767; break;
        case DType::uint16: low = 0, high = 65535; break;
        case DType::uint32: low = 0, high = 4294967295.0; break;
        default: break;
    }
    if (v <= low) return static_cast<D>(low);
    if (v >= high) return std::is_same_v<D, std::int64_t> && high >= 9.2e18 ? std::numeric_limits<D>::max() : static_cast<D>(high);
    return static_cast<D>(std::trunc(v));
}

template <typename S, typename D>
void convertValues(const void* in, void* outv, std::size_t n, DType target) {
    const S* x = static_cast<const S*>(in);
    D* out = static_cast<D*>(outv);
    for (std::size_t i = 0; i < n; ++i) {
        if (target == DType::boolean) {
            out[i] = x[i] != 0 ? 1 : 0;  // NaN is true
        } else if constexpr (std::is_floating_point_v<S> && std::is_integral_v<D>) {
            out[i] = saturate<D>(static_cast<double>(x[i]), target);
        } else {
            out[i] = static_cast<D>(x[i]);  // integer to integer wraps (narrowed below)
        }
    }
}

class CastKernel : public Kernel {
public:
    CastKernel(DType from, DType to) : from_(from), to_(to) {}
    std::unique_ptr<StepData> infer(const ShapeContext& c, std::vector<Shape>& out) const override {
        out[0] = c.shape(reads[0]);
        return nullptr;
    }
    void run(const Frame& f, const StepData*) const override {
        const std::size_t n = checkedCount(f.shape(reads[0]));
        const void* in = f.pointers[reads[0]];
        void* out = f.pointers[writes[0]];
        withStorage(storageOf(from_), [&](auto s) {
            withStorage(storageOf(to_), [&](auto d) { convertValues<decltype(s), decltype(d)>(in, out, n, to_); });
        });
        narrowToType(to_, out, n);
        if (to_ == DType::fp16) dsp::roundToHalfPrecision(static_cast<float*>(out), n);
    }

private:
    DType from_, to_;
};

std::unique_ptr<Kernel> makeCast(KernelArgs& a) {
    const ValueId x = a.value("x");
    const std::string name = a.constString("dtype", "");
    auto to = dtypeFromName(name);
    if (!to || *to == DType::string || *to == DType::uint64) a.failArgument("dtype", "names no castable type: \"" + name + "\"");
    if (a.dtype(x) == DType::string) a.failArgument("x", "cannot be a string");
    a.expectOutputs(1);
    a.expectOutputType(0, *to);
    const DType from = a.dtype(x);
    // Widening within one storage form changes no stored value.
    if (from == *to || (from == DType::fp16 && *to == DType::fp32)) return a.finish(std::make_unique<AliasKernel>());
    return a.finish(std::make_unique<CastKernel>(from, *to));
}

}  // namespace

void addElementwiseKernels(std::map<std::string, KernelFactory>& f) {
    f["add"] = &makeBinary<BinaryOp::add, Operands::numeric>;
    f["sub"] = &makeBinary<BinaryOp::sub, Operands::numeric>;
    f["mul"] = &makeBinary<BinaryOp::mul, Operands::numeric>;
    f["real_div"] = &makeBinary<BinaryOp::realDiv, Operands::floating>;
    f["floor_div"] = &makeBinary<BinaryOp::floorDiv, Operands::numeric>;
    f["pow"] = &makeBinary<BinaryOp::pow, Operands::floating>;
    f["maximum"] = &makeBinary<BinaryOp::maximum, Operands::numeric>;
    f["minimum"] = &makeBinary<BinaryOp::minimum, Operands::numeric>;
    f["equal"] = &makeBinary<BinaryOp::equal, Operands::comparable>;
    f["not_equal"] = &makeBinary<BinaryOp::notEqual, Operands::comparable>;
    f["less"] = &makeBinary<BinaryOp::less, Operands::numeric>;
    f["less_equal"] = &makeBinary<BinaryOp::lessEqual, Operands::numeric>;
    f["greater"] = &makeBinary<BinaryOp::greater, Operands::numeric>;
    f["greater_equal"] = &makeBinary<BinaryOp::greaterEqual, Operands::numeric>;
    f["logical_and"] = &makeBinary<BinaryOp::logicalAnd, Operands::boolean>;
    f["logical_or"] = &makeBinary<BinaryOp::logicalOr, Operands::boolean>;
    f["abs"] = &makeUnary<UnaryOp::abs>;
    f["sqrt"] = &makeUnary<UnaryOp::sqrt>;
    f["rsqrt"] = &makeUnary<UnaryOp::rsqrt>;
    f["exp"] = &makeUnary<UnaryOp::exp>;
    f["log"] = &makeUnary<UnaryOp::log>;
    f["tanh"] = &makeUnary<UnaryOp::tanh>;
    f["sigmoid"] = &makeUnary<UnaryOp::sigmoid>;
    f["relu"] = &makeUnary<UnaryOp::relu>;
    f["silu"] = &makeUnary<UnaryOp::silu>;
    f["gelu"] = &makeGelu;
    f["erf"] = &makeUnary<UnaryOp::erf>;
    f["sin"] = &makeUnary<UnaryOp::sin>;
    f["cos"] = &makeUnary<UnaryOp::cos>;
    f["clip"] = &makeClip;
    f["logical_not"] = &makeUnary<UnaryOp::logicalNot>;
    f["select"] = &makeSelect;
    f["identity"] = &makeIdentity;
    f["cast"] = &makeCast;
}

}  // namespace platform::ml::interpreter
