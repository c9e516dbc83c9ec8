// Reductions over axes (sum, mean, max, min, argmax), softmax and layer_norm. Sums accumulate
// in double for floats and wrap in 64 bits for integers; max and min propagate NaN.
#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/dsp/VectorMath.h"
#include "platform/ml/interpreter/Kernel.h"

namespace platform::ml::interpreter {

namespace {

// The input split into kept and reduced dimensions: one output element per kept index, and
// per output the input offsets of the reduced elements (a table unless they are contiguous).
struct ReducePlan : StepData {
    Shape kept;                            // sizes of the kept dimensions (all of them, in order)
    std::vector<std::size_t> keptStrides;  // their input strides
    std::size_t reduceCount = 1;
    bool contiguous = false;               // the reduced dimensions are the innermost ones
    std::vector<std::size_t> offsets;      // otherwise: the reduced elements' offsets
    std::size_t outCount = 1;

    // f(output, base) for outputs [first, last) (all by default), on the compute threads.
    template <typename F>
    void forEachOutput(F&& f) const {
        parallelItems(outCount, reduceCount, [&](std::size_t first, std::size_t last) { forEachOutputIn(first, last, f); });
    }
    template <typename F>
    void forEachOutputIn(std::size_t first, std::size_t last, F&& f) const {
        const std::size_t rank = kept.size();
        std::size_t indexSmall[8] = {};
        std::vector<std::size_t> indexLarge(rank > 8 ? rank : 0);
        std::size_t* index = rank > 8 ? indexLarge.data() : indexSmall;
        std::size_t base = 0;
        for (std::size_t i = rank, rest = first; i-- > 0;) {
            index[i] = rest % kept[i];
            rest /= kept[i];
            base += index[i] * keptStrides[i];
        }
        for (std::size_t o = first; o < last; ++o) {
            f(o, base);
            for (std::size_t i = rank; i-- > 0;) {
                base += keptStrides[i];
                if (++index[i] < kept[i]) break;
                base -= keptStrides[i] * kept[i];
                index[i] = 0;
            }
        }
    }
    std::size_t offset(std::size_t r) const { return contiguous ? r : offsets[r]; }
};

// `axes` in the order the reduced elements are walked.
std::unique_ptr<ReducePlan> planReduction(const Shape& in, const std::vector<std::size_t>& axes) {
    auto plan = std::make_unique<ReducePlan>();
    const auto strides = rowMajorStrides(in);
    std::vector<bool> reduced(in.size(), false);
    for (std::size_t a : axes) reduced[a] = true;
    for (std::size_t i = 0; i < in.size(); ++i) {
        if (reduced[i]) continue;
        plan->kept.push_back(in[i]);
        plan->keptStrides.push_back(strides[i]);
        plan->outCount *= in[i];
    }
    for (std::size_t a : axes) plan->reduceCount *= in[a];
    bool tail = true;
    for (std::size_t k = 0; k < axes.size(); ++k) tail = tail && axes[k] == in.size() - axes.size() + k;
    plan->contiguous = tail;
    if (!tail) {
        plan->offsets.resize(plan->reduceCount);
        std::vector<std::size_t> index(axes.size(), 0);
        std::size_t offset = 0;
        for (std::size_t r = 0; r < plan->reduceCount; ++r) {
            plan->offsets[r] = offset;
            for (std::size_t k = axes.size(); k-- > 0;) {
                offset += strides[axes[k]];
                if (++index[k] < in[axes[k]]) break;
                offset -= strides[axes[k]] * in[axes[k]];
                index[k] = 0;
            }
        }
    }
    return plan;
}

enum class Reduce { sum, mean, max, min };

template <Reduce op, typename T>
void reduce(const ReducePlan& p, const T* x, T* out) {
    p.forEachOutput([&](std::size_t o, std::size_t base) {
        const T* row = x + base;
        if constexpr (op == Reduce::sum || op == Reduce::mean) {
            using Acc = std::conditional_t<std::is_floating_point_v<T>, double, std::uint64_t>;
            Acc acc = 0;
            for (std::size_t r = 0; r < p.reduceCount; ++r) acc += static_cast<Acc>(row[p.offset(r)]);
            if constexpr (op == Reduce::mean) {
                out[o] = static_cast<T>(acc / static_cast<double>(p.reduceCount));
            } else {
                out[o] = static_cast<T>(acc);
            }
        } else {
            T best = row[p.offset(0)];
            for (std::size_t r = 1; r < p.reduceCount; ++r) {
                const T v = row[p.offset(r)];
                if constexpr (std::is_floating_point_v<T>) {
                    if (std::isnan(best)) break;
                    if (std::isnan(v)) {
                        best = v;
                        break;
                    }
                }
                if (op == Reduce::max ? v > best : v < best) best = v;
            }
            out[o] = best;
        }
    });
}

class ReduceKernel : public Kernel {
public:
    ReduceKernel(std::optional<std::vector<std::int64_t>> axes, bool keepDims, Reduce op, DType type)
        : axes_(std::move(axes)), keepDims_(keepDims), op_(op), type_(type) {}
    std::unique_ptr<StepData> infer(const ShapeContext& c, std::vector<Shape>& out) const override {
        const Shape& in = c.shape(reads[0]);
        std::vector<bool> reduced(in.size(), !axes_);
        if (axes_) {
            for (std::int64_t a : *axes_) {
                const std::size_t axis = normalizedAxis(*this, a, in.size());
                if (reduced[axis]) fail("axis " + std::to_string(a) + " is given twice");
                reduced[axis] = true;
            }
        }
        std::vector<std::size_t> axes;
        Shape shape;
        for (std::size_t i = 0; i < in.size(); ++i) {
            if (reduced[i]) axes.push_back(i);
            if (!reduced[i]) {
                shape.push_back(in[i]);
            } else if (keepDims_) {
                shape.push_back(1);
            }
        }
        auto plan = planReduction(in, axes);
        if (plan->reduceCount == 0 && (op_ == Reduce::max || op_ == Reduce::min)) fail("cannot take the extreme of no elements");
        out[0] = shape;
        return plan;
    }
    void run(const Frame& f, const StepData* data) const override {
        const auto& p = static_cast<const ReducePlan&>(*data);
        withStorage(storageOf(type_), [&](auto t) {
            using T = decltype(t);
            const T* x = f.at<const T>(reads[0]);
            T* out = f.at<T>(writes[0]);
            switch (op_) {
                case Reduce::sum: reduce<Reduce::sum>(p, x, out); break;
                case Reduce::mean: reduce<Reduce::mean>(p, x, out); break;
                case Reduce::max: reduce<Reduce::max>(p, x, out); break;
                case Reduce::min: reduce<Reduce::min>(p, x, out); break;
            }
        });
        narrowToType(type_, f.pointers[writes[0]], p.outCount);
    }

private:
    std::optional<std::vector<std::int64_t>> axes_;
    bool keepDims_;
    Reduce op_;
    DType type_;
};

template <Reduce op>
std::unique_ptr<Kernel> makeReduce(KernelArgs& a) {
    const ValueId x = a.value("x");
    if constexpr (op == Reduce::mean) {
        a.requireFloat(x, "x");
    } else {
        a.requireNumeric(x, "x");
    }
    auto axes = a.constInts("axes");
    const bool keepDims = a.constBool("keep_dims", false);
    a.expectOutputs(1);
    a.expectOutputType(0, a.dtype(x));
    return a.finish(std::make_unique<ReduceKernel>(std::move(axes), keepDims, op, a.dtype(x)));
}

class ArgmaxKernel : public Kernel {
public:
    ArgmaxKernel(std::int64_t axis, bool keepDims, DType type) : axis_(axis), keepDims_(keepDims), type_(type) {}
    std::unique_ptr<StepData> infer(const ShapeContext& c, std::vector<Shape>& out) const override {
        const Shape& in = c.shape(reads[0]);
        const std::size_t axis = normalizedAxis(*this, axis_, in.size());
        if (in[axis] == 0) fail("cannot take the argmax of no elements");
        Shape shape;
        for (std::size_t i = 0; i < in.size(); ++i) {
            if (i != axis) {
                shape.push_back(in[i]);
            } else if (keepDims_) {
                shape.push_back(1);
            }
        }
        out[0] = shape;
        return planReduction(in, {axis});
    }
    void run(const Frame& f, const StepData* data) const override {
        const auto& p = static_cast<const ReducePlan&>(*data);
        auto* out = f.at<std::int32_t>(writes[0]);
        withStorage(storageOf(type_), [&](auto t) {
            using T = decltype(t);
            const T* x = f.at<const T>(reads[0]);
            p.forEachOutput([&](std::size_t o, std::size_t base) {
                std::size_t best = 0;
                T value = x[base + p.offset(0)];
                for (std::size_t r = 1; r < p.reduceCount; ++r) {
                    if constexpr (std::is_floating_point_v<T>) {
                        if (std::isnan(value)) break;  // the first NaN wins
                    }
                    const T v = x[base + p.offset(r)];
                    bool better = v > value;
                    if constexpr (std::is_floating_point_v<T>) better = better || std::isnan(v);
                    if (better) {
                        best = r;
                        value = v;
                    }
                }
                out[o] = static_cast<std::int32_t>(best);
            });
        });
    }

private:
    std::int64_t axis_;
    bool keepDims_;
    DType type_;
};

std::unique_ptr<Kernel> makeArgmax(KernelArgs& a) {
    const ValueId x = a.value("x");
    a.requireNumeric(x, "x");
    const auto axis = a.constInt("axis");
    const bool keepDims = a.constBool("keep_dims", false);
    a.expectOutputs(1);
    a.expectOutputType(0, DType::int32);
    return a.finish(std::make_unique<ArgmaxKernel>(axis.value_or(-1), keepDims, a.dtype(x)));
}

// softmax(x, axis): exp(x - max) / sum, along one axis.
class SoftmaxKernel : public Kernel {
public:
    SoftmaxKernel(std::int64_t axis, DType type) : axis_(axis), type_(type) {}
    std::unique_ptr<StepData> infer(const ShapeContext& c, std::vector<Shape>& out) const override {
        const Shape& in = c.shape(reads[0]);
        const std::size_t axis = normalizedAxis(*this, axis_, in.size());
        out[0] = in;
        return planReduction(in, {axis});
    }
    void run(const Frame& f, const StepData* data) const override {
        const auto& p = static_cast<const ReducePlan&>(*data);
        withStorage(storageOf(type_), [&](auto t) {
            using T = decltype(t);
            if constexpr (std::is_floating_point_v<T>) {
                const T* x = f.at<const T>(reads[0]);
                T* out = f.at<T>(writes[0]);
                p.forEachOutput([&](std::size_t, std::size_t base) {
                    if (p.reduceCount == 0) return;
                    if constexpr (std::is_same_v<T, float>) {
                        if (p.contiguous) return dsp::math::softmax(x + base, out + base, p.reduceCount);
                    }
                    T high = x[base + p.offset(0)];
                    for (std::size_t r = 1; r < p.reduceCount; ++r) high = std::max(high, x[base + p.offset(r)]);
                    double sum = 0;
                    if constexpr (std::is_same_v<T, float>) {
                        // A strided row goes through the vector exp a block at a time.
                        constexpr std::size_t block = 256;
                        float e[block];
                        for (std::size_t from = 0; from < p.reduceCount; from += block) {
                            const std::size_t n = std::min(block, p.reduceCount - from);
                            for (std::size_t r = 0; r < n; ++r) e[r] = x[base + p.offset(from + r)] - high;
                            dsp::math::exp(e, e, n);
                            for (std::size_t r = 0; r < n; ++r) {
                                out[base + p.offset(from + r)] = e[r];
                                sum += e[r];
                            }
                        }
                    } else {
                        for (std::size_t r = 0; r < p.reduceCount; ++r) {
                            const T e = std::exp(x[base + p.offset(r)] - high);
                            out[base + p.offset(r)] = e;
                            sum += e;
                        }
                    }
                    for (std::size_t r = 0; r < p.reduceCount; ++r) {
                        T& v = out[base + p.offset(r)];
                        v = static_cast<T>(v / sum);
                    }
                });
            }
        });
        narrowToType(type_, f.pointers[writes[0]], checkedCount(f.shape(writes[0])));
    }

private:
    std::int64_t axis_;
    DType type_;
};

std::unique_ptr<Kernel> makeSoftmax(KernelArgs& a) {
    const ValueId x = a.value("x");
    a.requireFloat(x, "x");
    const std::int64_t axis = a.constInt("axis", -1);
    a.expectOutputs(1);
    a.expectOutputType(0, a.dtype(x));
    return a.finish(std::make_unique<SoftmaxKernel>(axis, a.dtype(x)));
}

// layer_norm(x, axes, gamma, beta, epsilon): normalises over `axes` (biased variance), then
// scales by gamma and shifts by beta, both shaped like the normalised dimensions.
class LayerNormKernel : public Kernel {
public:
    LayerNormKernel(std::vector<std::int64_t> axes, ValueId gamma, ValueId beta, double epsilon, DType type)
        : axes_(std::move(axes)), gamma_(gamma), beta_(beta), epsilon_(epsilon), type_(type) {}
    std::unique_ptr<StepData> infer(const ShapeContext& c, std::vector<Shape>& out) const override {
        const Shape& in = c.shape(reads[0]);
        std::vector<std::size_t> axes;
        Shape normalized;
        for (std::int64_t a : axes_) {
            const std::size_t axis = normalizedAxis(*this, a, in.size());
            if (std::find(axes.begin(), axes.end(), axis) != axes.end()) fail("axis " + std::to_string(a) + " is given twice");
            axes.push_back(axis);
            normalized.push_back(in[axis]);
        }
        for (ValueId v : {gamma_, beta_}) {
            if (v != noValue && c.shape(v) != normalized) {
                fail("gamma and beta must have shape " + shapeText(normalized) + ", not " + shapeText(c.shape(v)));
            }
        }
        out[0] = in;
        return planReduction(in, axes);
    }
    void run(const Frame& f, const StepData* data) const override {
        const auto& p = static_cast<const ReducePlan&>(*data);
        withStorage(storageOf(type_), [&](auto t) {
            using T = decltype(t);
            if constexpr (std::is_floating_point_v<T>) {
                const T* x = f.at<const T>(reads[0]);
                const T* gamma = gamma_ == noValue ? nullptr : f.at<const T>(gamma_);
                const T* beta = beta_ == noValue ? nullptr : f.at<const T>(beta_);
                T* out = f.at<T>(writes[0]);
                const double n = static_cast<double>(p.reduceCount);
                p.forEachOutput([&](std::size_t, std::size_t base) {
                    if (p.reduceCount == 0) return;
                    if constexpr (std::is_same_v<T, float>) {
                        if (p.contiguous) {
                            double mean = 0, variance = 0;
                            dsp::math::moments(x + base, p.reduceCount, mean, variance);
                            const auto scale = static_cast<float>(1.0 / std::sqrt(variance + epsilon_));
                            const auto near = static_cast<float>(mean);
                            return dsp::math::normalize(x + base, out + base, p.reduceCount, near, static_cast<float>(mean - near), scale,
                                                        gamma, beta);
                        }
                    }
                    double mean = 0;
                    for (std::size_t r = 0; r < p.reduceCount; ++r) mean += x[base + p.offset(r)];
                    mean /= n;
                    double variance = 0;
                    for (std::size_t r = 0; r < p.reduceCount; ++r) {
                        const double d = x[base + p.offset(r)] - mean;
                        variance += d * d;
                    }
                    variance /= n;
                    const double scale = 1.0 / std::sqrt(variance + epsilon_);
                    for (std::size_t r = 0; r < p.reduceCount; ++r) {
                        double v = (x[base + p.offset(r)] - mean) * scale;
                        if (gamma) v *= gamma[r];
                        if (beta) v += beta[r];
                        out[base + p.offset(r)] = static_cast<T>(v);
                    }
                });
            }
        });
        narrowToType(type_, f.pointers[writes[0]], checkedCount(f.shape(writes[0])));
    }

private:
    std::vector<std::int64_t> axes_;
    ValueId gamma_, beta_;
    double epsilon_;
    DType type_;
};

std::unique_ptr<Kernel> makeLayerNorm(KernelArgs& a) {
    const ValueId x = a.value("x");
    a.requireFloat(x, "x");
    auto axes = a.constInts("axes");
    if (!axes || axes->empty()) a.fail("needs constant axes");
    const ValueId gamma = a.optional("gamma");
    const ValueId beta = a.optional("beta");
    if (gamma != noValue) a.requireSameType(x, gamma, "x and gamma");
    if (beta != noValue) a.requireSameType(x, beta, "x and beta");
    double epsilon = a.constNumber("epsilon").value_or(1e-5);
    if (a.dtype(x) == DType::fp32) epsilon = static_cast<float>(epsilon);
    a.expectOutputs(1);
    a.expectOutputType(0, a.dtype(x));
    return a.finish(std::make_unique<LayerNormKernel>(*axes, gamma, beta, epsilon, a.dtype(x)));
}

}  // namespace

void addReductionKernels(std::map<std::string, KernelFactory>& f) {
    f["reduce_sum"] = &makeReduce<Reduce::sum>;
    f["reduce_mean"] = &makeReduce<Reduce::mean>;
    f["reduce_max"] = &makeReduce<Reduce::max>;
    f["reduce_min"] = &makeReduce<Reduce::min>;
    f["reduce_argmax"] = &makeArgmax;
    f["softmax"] = &makeSoftmax;
    f["layer_norm"] = &makeLayerNorm;
}

}  // namespace platform::ml::interpreter
