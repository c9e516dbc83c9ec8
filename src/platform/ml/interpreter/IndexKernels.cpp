// Index-driven operations: gather, gather_along_axis, one_hot and topk. Indices may be
// negative (counting from the end); an index outside its dimension fails the prediction.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/ml/interpreter/Kernel.h"

namespace platform::ml::interpreter {

namespace {

std::int64_t indexAt(const void* data, Storage storage, std::size_t i) {
    return storage == Storage::i32 ? static_cast<const std::int32_t*>(data)[i] : static_cast<const std::int64_t*>(data)[i];
}

std::size_t product(const Shape& s, std::size_t from, std::size_t to) {
    std::size_t p = 1;
    for (std::size_t i = from; i < to; ++i) p *= s[i];
    return p;
}

struct GatherPlan : StepData {
    std::size_t batches = 1, outer = 1, dim = 0, indices = 1, inner = 1;
};

// gather(x, indices, axis, batch_dims): out = x[:axis] + indices[batch_dims:] + x[axis+1:].
class GatherKernel : public Kernel {
public:
    GatherKernel(std::size_t size, Storage indexStorage, std::int64_t axis, std::int64_t batchDims)
        : size_(size), indexStorage_(indexStorage), axis_(axis), batchDims_(batchDims) {}
    std::unique_ptr<StepData> infer(const ShapeContext& c, std::vector<Shape>& out) const override {
        const Shape& xs = c.shape(reads[0]);
        const Shape& is = c.shape(reads[1]);
        const std::size_t axis = normalizedAxis(*this, axis_, xs.size());
        if (batchDims_ < 0 || static_cast<std::size_t>(batchDims_) > axis || static_cast<std::size_t>(batchDims_) > is.size()) {
            fail("batch_dims must lie between 0 and the axis");
        }
        const auto b = static_cast<std::size_t>(batchDims_);
        for (std::size_t i = 0; i < b; ++i) {
            if (xs[i] != is[i]) fail("x and indices differ in their batch dimensions");
        }
        auto plan = std::make_unique<GatherPlan>();
        plan->batches = product(xs, 0, b);
        plan->outer = product(xs, b, axis);
        plan->dim = xs[axis];
        plan->indices = product(is, b, is.size());
        plan->inner = product(xs, axis + 1, xs.size());
        Shape shape(xs.begin(), xs.begin() + static_cast<std::ptrdiff_t>(axis));
        shape.insert(shape.end(), is.begin() + static_cast<std::ptrdiff_t>(b), is.end());
        shape.insert(shape.end(), xs.begin() + static_cast<std::ptrdiff_t>(axis) + 1, xs.end());
        checkedCount(shape);
        out[0] = shape;
        return plan;
    }
    void run(const Frame& f, const StepData* data) const override {
        const auto& p = static_cast<const GatherPlan&>(*data);
        const auto* x = static_cast<const std::byte*>(f.pointers[reads[0]]);
        const void* idx = f.pointers[reads[1]];
        auto* out = static_cast<std::byte*>(f.pointers[writes[0]]);
        const std::size_t row = p.inner * size_;
        for (std::size_t b = 0; b < p.batches; ++b) {
            for (std::size_t o = 0; o < p.outer; ++o) {
                for (std::size_t i = 0; i < p.indices; ++i) {
                    std::int64_t k = indexAt(idx, indexStorage_, b * p.indices + i);
                    if (k < 0) k += static_cast<std::int64_t>(p.dim);
                    if (k < 0 || k >= static_cast<std::int64_t>(p.dim)) {
                        failRun("index " + std::to_string(indexAt(idx, indexStorage_, b * p.indices + i)) + " is out of range for size " +
                                std::to_string(p.dim));
                    }
                    const std::size_t source = ((b * p.outer + o) * p.dim + static_cast<std::size_t>(k)) * row;
                    std::memcpy(out + ((b * p.outer + o) * p.indices + i) * row, x + source, row);
                }
            }
        }
    }

private:
    std::size_t size_;
    Storage indexStorage_;
    std::int64_t axis_, batchDims_;
};

std::unique_ptr<Kernel> makeGather(KernelArgs& a) {
    const ValueId x = a.value("x");
    const ValueId indices = a.value("indices");
    a.requireInteger(indices, "indices");
    if (a.dtype(x) == DType::string) a.failArgument("x", "cannot be a string");
    const std::int64_t axis = a.constInt("axis", 0);
    const std::int64_t batchDims = a.constInt("batch_dims", 0);
    a.constBool("validate_indices", true);  // indices are always checked
    a.expectOutputs(1);
    a.expectOutputType(0, a.dtype(x));
    return a.finish(std::make_unique<GatherKernel>(storageSize(a.dtype(x)), storageOf(a.dtype(indices)), axis, batchDims));
}

// gather_along_axis(x, indices, axis): out[..., j, ...] = x[..., indices[..., j, ...], ...].
class GatherAlongAxisKernel : public Kernel {
public:
    GatherAlongAxisKernel(std::size_t size, Storage indexStorage, std::int64_t axis) : size_(size), indexStorage_(indexStorage), axis_(axis) {}
    std::unique_ptr<StepData> infer(const ShapeContext& c, std::vector<Shape>& out) const override {
        const Shape& xs = c.shape(reads[0]);
        const Shape& is = c.shape(reads[1]);
        const std::size_t axis = normalizedAxis(*this, axis_, xs.size());
        bool fits = is.size() == xs.size();
        for (std::size_t i = 0; fits && i < xs.size(); ++i) fits = i == axis || xs[i] == is[i];
        if (!fits) fail("indices of shape " + shapeText(is) + " do not fit x of shape " + shapeText(xs));
        auto plan = std::make_unique<GatherPlan>();
        plan->outer = product(xs, 0, axis);
        plan->dim = xs[axis];
        plan->indices = is[axis];
        plan->inner = product(xs, axis + 1, xs.size());
        out[0] = is;
        return plan;
    }
    void run(const Frame& f, const StepData* data) const override {
        const auto& p = static_cast<const GatherPlan&>(*data);
        const auto* x = static_cast<const std::byte*>(f.pointers[reads[0]]);
        const void* idx = f.pointers[reads[1]];
        auto* out = static_cast<std::byte*>(f.pointers[writes[0]]);
        std::size_t position = 0;
        for (std::size_t o = 0; o < p.outer; ++o) {
            for (std::size_t j = 0; j < p.indices; ++j) {
                for (std::size_t i = 0; i < p.inner; ++i, ++position) {
                    std::int64_t k = indexAt(idx, indexStorage_, position);
                    if (k < 0) k += static_cast<std::int64_t>(p.dim);
                    if (k < 0 || k >= static_cast<std::int64_t>(p.dim)) {
                        failRun("index " + std::to_string(indexAt(idx, indexStorage_, position)) + " is out of range for size " +
                                std::to_string(p.dim));
                    }
                    std::memcpy(out + position * size_, x + ((o * p.dim + static_cast<std::size_t>(k)) * p.inner + i) * size_, size_);
                }
            }
        }
    }

private:
    std::size_t size_;
    Storage indexStorage_;
    std::int64_t axis_;
};

std::unique_ptr<Kernel> makeGatherAlongAxis(KernelArgs& a) {
    const ValueId x = a.value("x");
    const ValueId indices = a.value("indices");
    a.requireInteger(indices, "indices");
    if (a.dtype(x) == DType::string) a.failArgument("x", "cannot be a string");
    const std::int64_t axis = a.constInt("axis", 0);
    a.constBool("validate_indices", true);
    a.expectOutputs(1);
    a.expectOutputType(0, a.dtype(x));
    return a.finish(std::make_unique<GatherAlongAxisKernel>(storageSize(a.dtype(x)), storageOf(a.dtype(indices)), axis));
}

// one_hot(indices, one_hot_vector_size, axis, on_value, off_value): indices outside the
// vector give all off values.
class OneHotKernel : public Kernel {
public:
    OneHotKernel(ValueId depth, std::int64_t axis, Storage indexStorage, std::vector<std::byte> on, std::vector<std::byte> off)
        : depth_(depth), axis_(axis), indexStorage_(indexStorage), on_(std::move(on)), off_(std::move(off)) {}
    std::unique_ptr<StepData> infer(const ShapeContext& c, std::vector<Shape>& out) const override {
        const Shape& is = c.shape(reads[0]);
        const auto depth = c.integers(depth_);
        if (depth.size() != 1 || depth[0] < 0) fail("one_hot_vector_size must be one non-negative number");
        const std::size_t axis = normalizedAxis(*this, axis_, is.size() + 1);
        auto plan = std::make_unique<GatherPlan>();
        plan->outer = product(is, 0, axis);
        plan->dim = static_cast<std::size_t>(depth[0]);
        plan->inner = product(is, axis, is.size());
        Shape shape = is;
        shape.insert(shape.begin() + static_cast<std::ptrdiff_t>(axis), plan->dim);
        checkedCount(shape);
        out[0] = shape;
        return plan;
    }
    void run(const Frame& f, const StepData* data) const override {
        const auto& p = static_cast<const GatherPlan&>(*data);
        const void* idx = f.pointers[reads[0]];
        auto* out = static_cast<std::byte*>(f.pointers[writes[0]]);
        const std::size_t size = on_.size();
        std::size_t position = 0;
        for (std::size_t o = 0; o < p.outer; ++o) {
            for (std::size_t d = 0; d < p.dim; ++d) {
                for (std::size_t i = 0; i < p.inner; ++i, ++position) {
                    const bool hot = indexAt(idx, indexStorage_, o * p.inner + i) == static_cast<std::int64_t>(d);
                    std::memcpy(out + position * size, hot ? on_.data() : off_.data(), size);
                }
            }
        }
    }

private:
    ValueId depth_;
    std::int64_t axis_;
    Storage indexStorage_;
    std::vector<std::byte> on_, off_;
};

std::unique_ptr<Kernel> makeOneHot(KernelArgs& a) {
    const ValueId indices = a.value("indices");
    a.requireInteger(indices, "indices");
    const ValueId depth = a.sizeValue("one_hot_vector_size");
    a.requireInteger(depth, "one_hot_vector_size");
    const std::int64_t axis = a.constInt("axis", -1);
    for (const char* name : {"on_value", "off_value"}) {
        const ValueId v = a.optional(name);
        if (v != noValue && a.dtype(v) != a.outputType(0)) a.failArgument(name, "must have the output's type");
    }
    const double on = a.constNumber("on_value").value_or(1.0);
    const double off = a.constNumber("off_value").value_or(0.0);
    a.expectOutputs(1);
    const DType type = a.outputType(0);
    if (!isFloat(type) && !isInteger(type)) a.fail("the output must be numeric");
    if ((!std::isfinite(on) || !std::isfinite(off)) && !isFloat(type)) a.fail("on_value and off_value must be finite for integers");
    return a.finish(std::make_unique<OneHotKernel>(depth, axis, storageOf(a.dtype(indices)), scalarBytes(type, on), scalarBytes(type, off)));
}

// topk(x, k, axis, ascending): the k largest (or smallest) values along an axis, sorted, and
// their indices. Ties keep the lower index first; NaN counts as the largest value.
struct TopkPlan : StepData {
    std::size_t outer = 1, dim = 0, inner = 1, k = 0;
};

class TopkKernel : public Kernel {
public:
    TopkKernel(ValueId k, std::int64_t axis, bool ascending, DType type) : k_(k), axis_(axis), ascending_(ascending), type_(type) {}
    std::unique_ptr<StepData> infer(const ShapeContext& c, std::vector<Shape>& out) const override {
        const Shape& xs = c.shape(reads[0]);
        const std::size_t axis = normalizedAxis(*this, axis_, xs.size());
        const auto k = c.integers(k_);
        if (k.size() != 1 || k[0] < 0 || static_cast<std::size_t>(k[0]) > xs[axis]) {
            fail("k must lie between 0 and the size " + std::to_string(xs[axis]) + " of the axis");
        }
        auto plan = std::make_unique<TopkPlan>();
        plan->outer = product(xs, 0, axis);
        plan->dim = xs[axis];
        plan->inner = product(xs, axis + 1, xs.size());
        plan->k = static_cast<std::size_t>(k[0]);
        plan->scratchBytes = plan->dim * sizeof(std::uint32_t);
        Shape shape = xs;
        shape[axis] = plan->k;
        for (auto& s : out) s = shape;
        return plan;
    }
    void run(const Frame& f, const StepData* data) const override {
        const auto& p = static_cast<const TopkPlan&>(*data);
        if (type_ == DType::fp64) {
            compute<double>(f, p);
        } else if (storageOf(type_) == Storage::f32) {
            compute<float>(f, p);
        } else if (storageOf(type_) == Storage::i32) {
            compute<std::int32_t>(f, p);
        } else {
            compute<std::int64_t>(f, p);
        }
    }

private:
    template <typename T>
    void compute(const Frame& f, const TopkPlan& p) const {
        const T* x = f.at<const T>(reads[0]);
        T* values = f.at<T>(writes[0]);
        std::int32_t* indices = writes.size() > 1 ? f.at<std::int32_t>(writes[1]) : nullptr;
        auto* order = static_cast<std::uint32_t*>(f.scratch);
        auto larger = [](T a, T b) {
            if constexpr (std::is_floating_point_v<T>) {
                if (std::isnan(a)) return !std::isnan(b);
                if (std::isnan(b)) return false;
            }
            return a > b;
        };
        for (std::size_t o = 0; o < p.outer; ++o) {
            for (std::size_t i = 0; i < p.inner; ++i) {
                const T* column = x + o * p.dim * p.inner + i;
                for (std::size_t d = 0; d < p.dim; ++d) order[d] = static_cast<std::uint32_t>(d);
                auto before = [&](std::uint32_t a, std::uint32_t b) {
                    const T va = column[a * p.inner], vb = column[b * p.inner];
                    const bool first = ascending_ ? larger(vb, va) : larger(va, vb);
                    const bool second = ascending_ ? larger(va, vb) : larger(vb, va);
                    return first || (!second && a < b);
                };
                std::partial_sort(order, order + p.k, order + p.dim, before);
                for (std::size_t j = 0; j < p.k; ++j) {
                    const std::size_t at = (o * p.k + j) * p.inner + i;
                    values[at] = column[order[j] * p.inner];
                    if (indices) indices[at] = static_cast<std::int32_t>(order[j]);
                }
            }
        }
    }

    ValueId k_;
    std::int64_t axis_;
    bool ascending_;
    DType type_;
};

std::unique_ptr<Kernel> makeTopk(KernelArgs& a) {
    const ValueId x = a.value("x");
    a.requireNumeric(x, "x");
    ValueId k = a.sizeValue("k", false);
    if (k != noValue) a.requireInteger(k, "k");
    const std::int64_t axis = a.constInt("axis", -1);
    const bool ascending = a.constBool("ascending", false);
    a.constBool("sort", true);  // results are always sorted
    const bool withIndices = a.constBool("return_indices", true);
    a.expectOutputs(withIndices ? 2 : 1);
    a.expectOutputType(0, a.dtype(x));
    if (withIndices) a.expectOutputType(1, DType::int32);
    if (k == noValue) {
        // k defaults to 1.
        Constant one;
        one.dtype = DType::int32;
        one.data = AlignedBuffer(4);
        *static_cast<std::int32_t*>(one.data.data()) = 1;
        Graph& g = a.graph();
        ValueInfo info;
        info.kind = ValueInfo::Kind::constant;
        info.dtype = DType::int32;
        info.index = static_cast<int>(g.constants.size());
        g.constants.push_back(std::move(one));
        k = static_cast<ValueId>(g.values.size());
        g.values.push_back(std::move(info));
    }
    return a.finish(std::make_unique<TopkKernel>(k, axis, ascending, a.dtype(x)));
}

}  // namespace

void addIndexKernels(std::map<std::string, KernelFactory>& f) {
    f["gather"] = &makeGather;
    f["gather_along_axis"] = &makeGatherAlongAxis;
    f["one_hot"] = &makeOneHot;
    f["topk"] = &makeTopk;
}

}  // namespace platform::ml::interpreter
