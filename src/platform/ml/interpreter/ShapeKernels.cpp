// Operations that move data without arithmetic: reshape, transpose, expand_dims, squeeze,
// slices, pad, concat, split, tile, fill and range_1d.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/dsp/StridedCopy.h"
#include "platform/ml/interpreter/Kernel.h"
#include "platform/ml/interpreter/Slice.h"

namespace platform::ml::interpreter {

namespace {

std::vector<std::ptrdiff_t> signedStrides(const Shape& shape) {
    auto s = rowMajorStrides(shape);
    return {s.begin(), s.end()};
}

class AliasKernel : public Kernel {
public:
    bool isAlias() const override { return true; }
    bool keepsOrder() const override { return true; }
    void run(const Frame& f, const StepData*) const override { f.pointers[writes[0]] = f.pointers[reads[0]]; }
};

// reshape(x, shape): -1 takes the remaining size, 0 keeps the input's size at that position.
class ReshapeKernel : public AliasKernel {
public:
    std::unique_ptr<StepData> infer(const ShapeContext& c, std::vector<Shape>& out) const override {
        const Shape& in = c.shape(reads[0]);
        const auto target = c.integers(reads[1]);
        const std::size_t count = checkedCount(in);
        Shape shape(target.size());
        std::size_t known = 1;
        std::ptrdiff_t inferred = -1;
        for (std::size_t i = 0; i < target.size(); ++i) {
            const std::int64_t d = target[i];
            if (d == -1) {
                if (inferred >= 0) fail("the shape has more than one -1");
                inferred = static_cast<std::ptrdiff_t>(i);
                continue;
            }
            if (d < -1) fail("the shape holds " + std::to_string(d));
            if (d == 0) {
                if (i >= in.size()) fail("a 0 in the shape has no input dimension to copy");
                shape[i] = in[i];
            } else {
                shape[i] = static_cast<std::size_t>(d);
            }
            if (__builtin_mul_overflow(known, shape[i], &known)) fail("the shape is too large");
        }
        if (inferred >= 0) {
            if (known == 0 || count % known != 0) fail("cannot reshape " + shapeText(in) + " with a -1 in the new shape");
            shape[static_cast<std::size_t>(inferred)] = count / known;
            known = count;
        }
        if (known != count) fail("cannot reshape " + shapeText(in) + " into " + shapeText(shape));
        out[0] = shape;
        return nullptr;
    }
};

std::unique_ptr<Kernel> makeReshape(KernelArgs& a) {
    const ValueId x = a.value("x");
    const ValueId shape = a.sizeValue("shape");
    a.requireInteger(shape, "shape");
    a.expectOutputs(1);
    a.expectOutputType(0, a.dtype(x));
    return a.finish(std::make_unique<ReshapeKernel>());
}

// expand_dims(x, axes): axes count in the output's rank.
class ExpandDimsKernel : public AliasKernel {
public:
    explicit ExpandDimsKernel(std::vector<std::int64_t> axes) : axes_(std::move(axes)) {}
    std::unique_ptr<StepData> infer(const ShapeContext& c, std::vector<Shape>& out) const override {
        const Shape& in = c.shape(reads[0]);
        const std::size_t rank = in.size() + axes_.size();
        std::vector<bool> inserted(rank, false);
        for (std::int64_t axis : axes_) {
            const std::size_t a = normalizedAxis(*this, axis, rank);
            if (inserted[a]) fail("axis " + std::to_string(axis) + " is given twice");
            inserted[a] = true;
        }
        Shape shape;
        std::size_t k = 0;
        for (std::size_t i = 0; i < rank; ++i) shape.push_back(inserted[i] ? 1 : in[k++]);
        out[0] = shape;
        return nullptr;
    }

private:
    std::vector<std::int64_t> axes_;
};

std::unique_ptr<Kernel> makeExpandDims(KernelArgs& a) {
    const ValueId x = a.value("x");
    auto axes = a.constInts("axes");
    if (!axes || axes->empty()) a.fail("needs constant axes");
    a.expectOutputs(1);
    a.expectOutputType(0, a.dtype(x));
    return a.finish(std::make_unique<ExpandDimsKernel>(*axes));
}

// squeeze(x, axes?): without axes, every size-1 dimension goes.
class SqueezeKernel : public AliasKernel {
public:
    explicit SqueezeKernel(std::optional<std::vector<std::int64_t>> axes) : axes_(std::move(axes)) {}
    std::unique_ptr<StepData> infer(const ShapeContext& c, std::vector<Shape>& out) const override {
        const Shape& in = c.shape(reads[0]);
        std::vector<bool> drop(in.size(), false);
        if (axes_) {
            for (std::int64_t axis : *axes_) {
                const std::size_t a = normalizedAxis(*this, axis, in.size());
                if (in[a] != 1) fail("cannot squeeze axis " + std::to_string(axis) + " of size " + std::to_string(in[a]));
                drop[a] = true;
            }
        } else {
            for (std::size_t i = 0; i < in.size(); ++i) drop[i] = in[i] == 1;
        }
        Shape shape;
        for (std::size_t i = 0; i < in.size(); ++i) {
            if (!drop[i]) shape.push_back(in[i]);
        }
        out[0] = shape;
        return nullptr;
    }

private:
    std::optional<std::vector<std::int64_t>> axes_;
};

std::unique_ptr<Kernel> makeSqueeze(KernelArgs& a) {
    const ValueId x = a.value("x");
    auto axes = a.constInts("axes");
    a.expectOutputs(1);
    a.expectOutputType(0, a.dtype(x));
    return a.finish(std::make_unique<SqueezeKernel>(std::move(axes)));
}

// A strided walk of the input written densely to the output.
struct StridedRead : StepData {
    Shape shape;
    std::vector<std::ptrdiff_t> source;
    std::ptrdiff_t offset = 0;
};

class StridedReadKernel : public Kernel {
public:
    explicit StridedReadKernel(std::size_t size) : size_(size) {}
    void run(const Frame& f, const StepData* data) const override {
        const auto& r = static_cast<const StridedRead&>(*data);
        const auto* in = static_cast<const std::byte*>(f.pointers[reads[0]]) + r.offset * static_cast<std::ptrdiff_t>(size_);
        const auto dst = signedStrides(r.shape);
        dsp::copyStrided(f.pointers[writes[0]], dst, in, r.source, r.shape, size_);
    }

protected:
    std::size_t size_;
};

class TransposeKernel : public StridedReadKernel {
public:
    TransposeKernel(std::size_t size, std::vector<std::int64_t> perm, bool view = false)
        : StridedReadKernel(size), perm_(std::move(perm)), view_(view) {}
    const std::vector<std::int64_t>* transposition() const override { return &perm_; }
    bool isAlias() const override { return view_; }
    void run(const Frame& f, const StepData* data) const override {
        if (view_) {
            f.pointers[writes[0]] = f.pointers[reads[0]];
        } else {
            StridedReadKernel::run(f, data);
        }
    }
    std::unique_ptr<StepData> infer(const ShapeContext& c, std::vector<Shape>& out) const override {
        const Shape& in = c.shape(reads[0]);
        if (perm_.size() != in.size()) fail("perm has " + std::to_string(perm_.size()) + " entries for rank " + std::to_string(in.size()));
        auto data = std::make_unique<StridedRead>();
        const auto strides = signedStrides(in);
        std::vector<bool> used(in.size(), false);
        for (std::int64_t p : perm_) {
            const std::size_t axis = normalizedAxis(*this, p, in.size());
            if (used[axis]) fail("perm is not a permutation");
            used[axis] = true;
            data->shape.push_back(in[axis]);
            data->source.push_back(strides[axis]);
        }
        out[0] = data->shape;
        return data;
    }

private:
    std::vector<std::int64_t> perm_;
    bool view_;
};

std::unique_ptr<Kernel> makeTranspose(KernelArgs& a) {
    const ValueId x = a.value("x");
    auto perm = a.constInts("perm");
    if (!perm) a.fail("needs a constant perm");
    a.expectOutputs(1);
    a.expectOutputType(0, a.dtype(x));
    return a.finish(std::make_unique<TransposeKernel>(storageSize(a.dtype(x)), *perm));
}

}  // namespace

std::unique_ptr<Kernel> makeTransposedView(const Kernel& replaced) {
    auto view = std::make_unique<TransposeKernel>(0, *replaced.transposition(), true);
    takeNamesOf(*view, replaced);
    return view;
}

namespace {

// slice_by_index: Python slicing per dimension (see Slice.h).
class SliceByIndexKernel : public StridedReadKernel {
public:
    SliceByIndexKernel(std::size_t size, ValueId begin, ValueId end, ValueId stride, SliceMasks masks)
        : StridedReadKernel(size), begin_(begin), end_(end), stride_(stride), masks_(std::move(masks)) {}

    std::unique_ptr<StepData> infer(const ShapeContext& c, std::vector<Shape>& out) const override {
        const Shape& in = c.shape(reads[0]);
        const auto stride = stride_ == noValue ? std::vector<std::int64_t>(in.size(), 1) : c.integers(stride_);
        SliceWindow window =
            resolveSlice(*this, false, in, {.begin = c.integers(begin_), .end = c.integers(end_), .stride = stride, .masks = masks_});
        auto data = std::make_unique<StridedRead>();
        data->shape = std::move(window.walk);
        data->source = std::move(window.strides);
        data->offset = window.offset;
        out[0] = std::move(window.shape);
        return data;
    }

private:
    ValueId begin_, end_, stride_;
    SliceMasks masks_;
};

std::unique_ptr<Kernel> makeSliceByIndex(KernelArgs& a) {
    const ValueId x = a.value("x");
    const ValueId begin = a.sizeValue("begin");
    const ValueId end = a.sizeValue("end");
    const ValueId stride = a.sizeValue("stride", false);
    a.requireInteger(begin, "begin");
    a.requireInteger(end, "end");
    if (stride != noValue) a.requireInteger(stride, "stride");
    SliceMasks masks = sliceMasks(a);
    a.expectOutputs(1);
    a.expectOutputType(0, a.dtype(x));
    return a.finish(std::make_unique<SliceByIndexKernel>(storageSize(a.dtype(x)), begin, end, stride, std::move(masks)));
}

// slice_by_size(x, begin, size): size -1 runs to the end; the slice must lie inside.
class SliceBySizeKernel : public StridedReadKernel {
public:
    SliceBySizeKernel(std::size_t size, ValueId begin, ValueId sizes) : StridedReadKernel(size), begin_(begin), sizes_(sizes) {}
    std::unique_ptr<StepData> infer(const ShapeContext& c, std::vector<Shape>& out) const override {
        const Shape& in = c.shape(reads[0]);
        const auto begin = c.integers(begin_);
        const auto sizes = c.integers(sizes_);
        if (begin.size() != in.size() || sizes.size() != in.size()) fail("begin and size need one entry per dimension");
        auto data = std::make_unique<StridedRead>();
        const auto strides = signedStrides(in);
        for (std::size_t i = 0; i < in.size(); ++i) {
            const auto d = static_cast<std::int64_t>(in[i]);
            std::int64_t b = begin[i] < 0 ? begin[i] + d : begin[i];
            std::int64_t n = sizes[i] == -1 ? d - b : sizes[i];
            if (b < 0 || b > d || n < 0 || n > d - b) {
                fail("the slice from " + std::to_string(begin[i]) + " of size " + std::to_string(sizes[i]) + " leaves a dimension of size " +
                     std::to_string(d));
            }
            data->shape.push_back(static_cast<std::size_t>(n));
            data->source.push_back(strides[i]);
            data->offset += b * strides[i];
        }
        out[0] = data->shape;
        return data;
    }

private:
    ValueId begin_, sizes_;
};

std::unique_ptr<Kernel> makeSliceBySize(KernelArgs& a) {
    const ValueId x = a.value("x");
    const ValueId begin = a.sizeValue("begin");
    const ValueId size = a.sizeValue("size");
    a.requireInteger(begin, "begin");
    a.requireInteger(size, "size");
    a.expectOutputs(1);
    a.expectOutputType(0, a.dtype(x));
    return a.finish(std::make_unique<SliceBySizeKernel>(storageSize(a.dtype(x)), begin, size));
}

// pad(x, pad, mode, constant_val): pad holds before/after amounts for the last dimensions.
struct PadPlan : StepData {
    Shape out;
    std::vector<std::size_t> inStrides;
    std::vector<std::vector<std::int64_t>> source;  // per dimension and output index: input index or -1
    std::size_t innerBefore = 0, innerCount = 0;    // the last dimension: padding before, input size
};

class PadKernel : public Kernel {
public:
    enum class Mode { constant, reflect, replicate };
    PadKernel(std::size_t size, ValueId pad, Mode mode, std::vector<std::byte> constant)
        : size_(size), pad_(pad), mode_(mode), constant_(std::move(constant)) {}

    std::unique_ptr<StepData> infer(const ShapeContext& c, std::vector<Shape>& out) const override {
        const Shape& in = c.shape(reads[0]);
        const auto pad = c.integers(pad_);
        if (pad.size() % 2 != 0 || pad.size() > 2 * in.size()) fail("pad needs two entries for each of at most rank dimensions");
        auto data = std::make_unique<PadPlan>();
        data->out = in;
        data->inStrides = rowMajorStrides(in);
        data->source.resize(in.size());
        const std::size_t first = in.size() - pad.size() / 2;
        for (std::size_t i = 0; i < in.size(); ++i) {
            const std::int64_t before = i >= first ? pad[2 * (i - first)] : 0;
            const std::int64_t after = i >= first ? pad[2 * (i - first) + 1] : 0;
            const auto d = static_cast<std::int64_t>(in[i]);
            if (before < 0 || after < 0) fail("pad amounts cannot be negative");
            if (mode_ == Mode::reflect && (before > d - 1 || after > d - 1) && (before > 0 || after > 0)) {
                fail("reflect padding must be smaller than the dimension");
            }
            if (mode_ == Mode::replicate && d == 0 && (before > 0 || after > 0)) fail("cannot replicate an empty dimension");
            std::int64_t n = 0;
            if (__builtin_add_overflow(d, before, &n) || __builtin_add_overflow(n, after, &n) || n > (std::int64_t{1} << 40)) {
                fail("the padded size is too large");
            }
            data->innerBefore = static_cast<std::size_t>(before);
            data->innerCount = static_cast<std::size_t>(d);
            data->out[i] = static_cast<std::size_t>(n);
            auto& map = data->source[i];
            map.resize(static_cast<std::size_t>(n));
            for (std::int64_t j = 0; j < n; ++j) {
                std::int64_t k = j - before;
                if (k < 0 || k >= d) {
                    if (mode_ == Mode::constant) {
                        k = -1;
                    } else if (mode_ == Mode::replicate) {
                        k = std::clamp(k, std::int64_t{0}, d - 1);
                    } else {
                        k = k < 0 ? -k : 2 * (d - 1) - k;
                    }
                }
                map[static_cast<std::size_t>(j)] = k;
            }
        }
        checkedCount(data->out);
        out[0] = data->out;
        return data;
    }

    // Row by row of the last dimension: a row whose outer indices fall in the padding is all
    // constant; otherwise its source row is copied whole into the middle (constant mode) or
    // element by element through the last dimension's map.
    void run(const Frame& f, const StepData* data) const override {
        const auto& p = static_cast<const PadPlan&>(*data);
        const auto* in = static_cast<const std::byte*>(f.pointers[reads[0]]);
        auto* out = static_cast<std::byte*>(f.pointers[writes[0]]);
        const std::size_t count = checkedCount(p.out);
        const std::size_t rank = p.out.size();
        if (count == 0) return;
        if (rank == 0) return std::memcpy(out, in, size_), void();
        const std::size_t width = p.out.back();
        const std::vector<std::int64_t>& last = p.source.back();  // innerBefore and innerCount hold for the last dimension
        parallelItems(count / width, width, [&](std::size_t first, std::size_t end) {
            std::vector<std::size_t> index(rank, 0);
            for (std::size_t i = rank - 1, rest = first; i-- > 0;) {
                index[i] = rest % p.out[i];
                rest /= p.out[i];
            }
            for (std::size_t row = first; row < end; ++row) {
                std::byte* o = out + row * width * size_;
                std::ptrdiff_t offset = 0;
                bool inside = true;
                for (std::size_t i = 0; inside && i + 1 < rank; ++i) {
                    const std::int64_t k = p.source[i][index[i]];
                    inside = k >= 0;
                    offset += static_cast<std::ptrdiff_t>(k) * static_cast<std::ptrdiff_t>(p.inStrides[i]);
                }
                const std::byte* source = in + offset * static_cast<std::ptrdiff_t>(size_);
                if (inside && mode_ == Mode::constant) {
                    fillConstant(o, p.innerBefore);
                    std::memcpy(o + p.innerBefore * size_, source, p.innerCount * size_);
                    fillConstant(o + (p.innerBefore + p.innerCount) * size_, width - p.innerBefore - p.innerCount);
                } else if (!inside) {
                    fillConstant(o, width);
                } else {
                    for (std::size_t j = 0; j < width; ++j)
                        std::memcpy(o + j * size_, source + last[j] * static_cast<std::ptrdiff_t>(size_), size_);
                }
                for (std::size_t i = rank - 1; i-- > 0;) {
                    if (++index[i] < p.out[i]) break;
                    index[i] = 0;
                }
            }
        });
    }

private:
    // A copy call per element costs more than the fill itself on long rows.
    void fillConstant(std::byte* out, std::size_t count) const {
        if (zero_) return std::memset(out, 0, count * size_), void();
        switch (size_) {
            case 2:
                return fillWith<std::uint16_t>(out, count);
            case 4:
                return fillWith<std::uint32_t>(out, count);
            case 8:
                return fillWith<std::uint64_t>(out, count);
            default:
                for (std::size_t j = 0; j < count; ++j) std::memcpy(out + j * size_, constant_.data(), size_);
        }
    }
    template <typename T>
    void fillWith(std::byte* out, std::size_t count) const {
        T value;
        std::memcpy(&value, constant_.data(), sizeof value);
        for (std::size_t j = 0; j < count; ++j) std::memcpy(out + j * sizeof value, &value, sizeof value);
    }

    std::size_t size_;
    ValueId pad_;
    Mode mode_;
    std::vector<std::byte> constant_;
    bool zero_ = std::all_of(constant_.begin(), constant_.end(), [](std::byte b) { return b == std::byte{0}; });
};

std::unique_ptr<Kernel> makePad(KernelArgs& a) {
    const ValueId x = a.value("x");
    const ValueId pad = a.sizeValue("pad");
    a.requireInteger(pad, "pad");
    a.requireNumeric(x, "x");
    const std::string mode = a.constString("mode", "constant");
    PadKernel::Mode m;
    if (mode == "constant") {
        m = PadKernel::Mode::constant;
    } else if (mode == "reflect") {
        m = PadKernel::Mode::reflect;
    } else if (mode == "replicate") {
        m = PadKernel::Mode::replicate;
    } else {
        a.failArgument("mode", "must be constant, reflect or replicate, not \"" + mode + "\"");
    }
    const double constant = a.constNumber("constant_val").value_or(0.0);
    if (!std::isfinite(constant) && !isFloat(a.dtype(x))) a.failArgument("constant_val", "must be finite for integers");
    a.expectOutputs(1);
    a.expectOutputType(0, a.dtype(x));
    return a.finish(std::make_unique<PadKernel>(storageSize(a.dtype(x)), pad, m, scalarBytes(a.dtype(x), constant)));
}

// concat(values, axis, interleave).
struct ConcatPlan : StepData {
    Shape out;
    std::vector<Shape> parts;
    std::vector<std::ptrdiff_t> offsets;                     // where each part starts in the output, in elements
    std::vector<std::vector<std::ptrdiff_t>> destinations;  // output strides for each part
};

class ConcatKernel : public Kernel {
public:
    ConcatKernel(std::vector<ValueId> values, std::size_t size, std::int64_t axis, bool interleave)
        : values_(std::move(values)), size_(size), axis_(axis), interleave_(interleave) {}
    std::unique_ptr<StepData> infer(const ShapeContext& c, std::vector<Shape>& out) const override {
        const Shape& first = c.shape(values_[0]);
        const std::size_t axis = normalizedAxis(*this, axis_, first.size());
        auto data = std::make_unique<ConcatPlan>();
        data->out = first;
        data->out[axis] = 0;
        for (ValueId v : values_) {
            const Shape& s = c.shape(v);
            bool fits = s.size() == first.size();
            for (std::size_t i = 0; fits && i < s.size(); ++i) fits = i == axis || s[i] == first[i];
            if (fits && interleave_) fits = s == first;
            if (!fits) fail("cannot concatenate " + shapeText(first) + " and " + shapeText(s) + " along axis " + std::to_string(axis_));
            data->out[axis] += s[axis];
            data->parts.push_back(s);
        }
        const auto strides = signedStrides(data->out);
        std::ptrdiff_t position = 0;
        for (std::size_t k = 0; k < values_.size(); ++k) {
            auto dst = strides;
            if (interleave_) {
                dst[axis] *= static_cast<std::ptrdiff_t>(values_.size());
                data->offsets.push_back(static_cast<std::ptrdiff_t>(k) * strides[axis]);
            } else {
                data->offsets.push_back(position * strides[axis]);
                position += static_cast<std::ptrdiff_t>(data->parts[k][axis]);
            }
            data->destinations.push_back(std::move(dst));
        }
        out[0] = data->out;
        return data;
    }
    void run(const Frame& f, const StepData* data) const override {
        const auto& p = static_cast<const ConcatPlan&>(*data);
        auto* out = static_cast<std::byte*>(f.pointers[writes[0]]);
        for (std::size_t k = 0; k < values_.size(); ++k) {
            const auto src = signedStrides(p.parts[k]);
            dsp::copyStrided(out + p.offsets[k] * static_cast<std::ptrdiff_t>(size_), p.destinations[k], f.pointers[values_[k]], src, p.parts[k],
                             size_);
        }
    }

private:
    std::vector<ValueId> values_;
    std::size_t size_;
    std::int64_t axis_;
    bool interleave_;
};

std::unique_ptr<Kernel> makeConcat(KernelArgs& a) {
    const auto values = a.values("values");
    if (values.empty()) a.fail("needs at least one value");
    for (ValueId v : values) a.requireSameType(values[0], v, "all values");
    const auto axis = a.constInt("axis");
    if (!axis) a.fail("needs a constant axis");
    const bool interleave = a.constBool("interleave", false);
    a.expectOutputs(1);
    a.expectOutputType(0, a.dtype(values[0]));
    return a.finish(std::make_unique<ConcatKernel>(values, storageSize(a.dtype(values[0])), *axis, interleave));
}

// split(x, num_splits | split_sizes, axis): one output per piece.
struct SplitPlan : StepData {
    std::vector<Shape> parts;
    std::vector<std::ptrdiff_t> offsets;
    std::vector<std::ptrdiff_t> source;
};

class SplitKernel : public Kernel {
public:
    SplitKernel(std::size_t size, std::int64_t axis, std::optional<std::int64_t> count, std::optional<std::vector<std::int64_t>> sizes)
        : size_(size), axis_(axis), count_(count), sizes_(std::move(sizes)) {}
    std::unique_ptr<StepData> infer(const ShapeContext& c, std::vector<Shape>& out) const override {
        const Shape& in = c.shape(reads[0]);
        const std::size_t axis = normalizedAxis(*this, axis_, in.size());
        const std::size_t d = in[axis];
        std::vector<std::size_t> sizes;
        if (sizes_) {
            std::size_t total = 0;
            for (std::int64_t s : *sizes_) {
                if (s < 0) fail("split sizes cannot be negative");
                sizes.push_back(static_cast<std::size_t>(s));
                total += static_cast<std::size_t>(s);
            }
            if (total != d) fail("split sizes add up to " + std::to_string(total) + ", not " + std::to_string(d));
        } else {
            const auto n = static_cast<std::size_t>(*count_);
            if (d % n != 0) fail("cannot split size " + std::to_string(d) + " into " + std::to_string(n) + " equal parts");
            sizes.assign(n, d / n);
        }
        if (sizes.size() != writes.size()) {
            fail("makes " + std::to_string(sizes.size()) + " parts, but " + std::to_string(writes.size()) + " outputs are declared");
        }
        auto data = std::make_unique<SplitPlan>();
        data->source = signedStrides(in);
        std::size_t position = 0;
        for (std::size_t k = 0; k < sizes.size(); ++k) {
            Shape part = in;
            part[axis] = sizes[k];
            data->parts.push_back(part);
            data->offsets.push_back(static_cast<std::ptrdiff_t>(position) * data->source[axis]);
            position += sizes[k];
            out[k] = part;
        }
        return data;
    }
    void run(const Frame& f, const StepData* data) const override {
        const auto& p = static_cast<const SplitPlan&>(*data);
        const auto* in = static_cast<const std::byte*>(f.pointers[reads[0]]);
        for (std::size_t k = 0; k < writes.size(); ++k) {
            const auto dst = signedStrides(p.parts[k]);
            dsp::copyStrided(f.pointers[writes[k]], dst, in + p.offsets[k] * static_cast<std::ptrdiff_t>(size_), p.source, p.parts[k], size_);
        }
    }

private:
    std::size_t size_;
    std::int64_t axis_;
    std::optional<std::int64_t> count_;
    std::optional<std::vector<std::int64_t>> sizes_;
};

std::unique_ptr<Kernel> makeSplit(KernelArgs& a) {
    const ValueId x = a.value("x");
    const auto axis = a.constInt("axis");
    if (!axis) a.fail("needs a constant axis");
    const auto count = a.constInt("num_splits");
    auto sizes = a.constInts("split_sizes");
    if (count.has_value() == sizes.has_value()) a.fail("needs either num_splits or split_sizes");
    if (count && *count <= 0) a.failArgument("num_splits", "must be positive");
    for (std::size_t i = 0; i < a.outputCount(); ++i) a.expectOutputType(i, a.dtype(x));
    return a.finish(std::make_unique<SplitKernel>(storageSize(a.dtype(x)), *axis, count, std::move(sizes)));
}

// tile(x, reps): the output repeats the input reps[i] times along each dimension.
class TileKernel : public Kernel {
public:
    TileKernel(std::size_t size, ValueId reps) : size_(size), reps_(reps) {}
    struct Plan : StepData {
        Shape walk;
        std::vector<std::ptrdiff_t> destination, source;
    };
    std::unique_ptr<StepData> infer(const ShapeContext& c, std::vector<Shape>& out) const override {
        const Shape& in = c.shape(reads[0]);
        const auto reps = c.integers(reps_);
        if (reps.size() != in.size()) fail("reps needs one entry per dimension");
        Shape shape(in.size());
        for (std::size_t i = 0; i < in.size(); ++i) {
            if (reps[i] < 0) fail("reps cannot be negative");
            if (__builtin_mul_overflow(in[i], static_cast<std::size_t>(reps[i]), &shape[i])) fail("the tiled shape is too large");
        }
        checkedCount(shape);
        auto data = std::make_unique<Plan>();
        const auto outStrides = signedStrides(shape);
        const auto inStrides = signedStrides(in);
        for (std::size_t i = 0; i < in.size(); ++i) {
            data->walk.push_back(static_cast<std::size_t>(reps[i]));
            data->destination.push_back(outStrides[i] * static_cast<std::ptrdiff_t>(in[i]));
            data->source.push_back(0);
            data->walk.push_back(in[i]);
            data->destination.push_back(outStrides[i]);
            data->source.push_back(inStrides[i]);
        }
        out[0] = shape;
        return data;
    }
    void run(const Frame& f, const StepData* data) const override {
        const auto& p = static_cast<const Plan&>(*data);
        dsp::copyStrided(f.pointers[writes[0]], p.destination, f.pointers[reads[0]], p.source, p.walk, size_);
    }

private:
    std::size_t size_;
    ValueId reps_;
};

std::unique_ptr<Kernel> makeTile(KernelArgs& a) {
    const ValueId x = a.value("x");
    const ValueId reps = a.sizeValue("reps");
    a.requireInteger(reps, "reps");
    a.expectOutputs(1);
    a.expectOutputType(0, a.dtype(x));
    return a.finish(std::make_unique<TileKernel>(storageSize(a.dtype(x)), reps));
}

Shape shapeFromValues(const Kernel& k, const std::vector<std::int64_t>& values) {
    Shape shape;
    for (std::int64_t d : values) {
        if (d < 0) k.fail("a shape holds " + std::to_string(d));
        shape.push_back(static_cast<std::size_t>(d));
    }
    checkedCount(shape);
    return shape;
}

// fill(shape, value): the value's type is the output's.
class FillKernel : public Kernel {
public:
    FillKernel(std::size_t size, ValueId shape, ValueId value) : size_(size), shape_(shape), value_(value) {}
    std::unique_ptr<StepData> infer(const ShapeContext& c, std::vector<Shape>& out) const override {
        out[0] = shapeFromValues(*this, c.integers(shape_));
        if (value_ != noValue && checkedCount(c.shape(value_)) != 1) fail("value must be a single number");
        return nullptr;
    }
    void run(const Frame& f, const StepData*) const override {
        const std::size_t n = checkedCount(f.shape(writes[0]));
        auto* out = static_cast<std::byte*>(f.pointers[writes[0]]);
        if (value_ == noValue) {
            std::memset(out, 0, n * size_);
            return;
        }
        for (std::size_t i = 0; i < n; ++i) std::memcpy(out + i * size_, f.pointers[value_], size_);
    }

private:
    std::size_t size_;
    ValueId shape_, value_;
};

std::unique_ptr<Kernel> makeFill(KernelArgs& a) {
    const ValueId shape = a.sizeValue("shape");
    a.requireInteger(shape, "shape");
    const ValueId value = a.optional("value");
    const DType type = value == noValue ? DType::fp32 : a.dtype(value);
    if (type == DType::string) a.failArgument("value", "cannot be a string");
    a.expectOutputs(1);
    a.expectOutputType(0, type);
    return a.finish(std::make_unique<FillKernel>(storageSize(type), shape, value));
}

// range_1d(end, start, step): start, start + step, ... up to but excluding end.
class RangeKernel : public Kernel {
public:
    RangeKernel(ValueId end, ValueId start, ValueId step, bool floating) : end_(end), start_(start), step_(step), floating_(floating) {}
    std::unique_ptr<StepData> infer(const ShapeContext& c, std::vector<Shape>& out) const override {
        const double end = c.number(end_), start = c.number(start_), step = c.number(step_);
        if (step == 0 || std::isnan(step)) fail("step must not be 0");
        const double n = std::ceil((end - start) / step);
        if (!(n < 1099511627776.0)) fail("the range is too long");  // also rejects NaN and infinities
        if (floating_) {
            out[0] = Shape{n > 0 ? static_cast<std::size_t>(n) : 0};
            return nullptr;
        }
        // Integers: exact count without rounding through double.
        const auto e = static_cast<std::int64_t>(end), s = static_cast<std::int64_t>(start), d = static_cast<std::int64_t>(step);
        const std::int64_t span = e - s;
        std::int64_t count = d > 0 ? (span + d - 1) / d : (span + d + 1) / d;
        out[0] = Shape{count > 0 ? static_cast<std::size_t>(count) : 0};
        return nullptr;
    }
    void run(const Frame& f, const StepData*) const override {
        const std::size_t n = f.shape(writes[0])[0];
        if (floating_) {
            const float start = *f.at<const float>(start_), step = *f.at<const float>(step_);
            auto* out = f.at<float>(writes[0]);
            for (std::size_t i = 0; i < n; ++i) out[i] = start + static_cast<float>(i) * step;
        } else {
            const std::int32_t start = *f.at<const std::int32_t>(start_), step = *f.at<const std::int32_t>(step_);
            auto* out = f.at<std::int32_t>(writes[0]);
            for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<std::int32_t>(start + static_cast<std::int64_t>(i) * step);
        }
    }

private:
    ValueId end_, start_, step_;
    bool floating_;
};

std::unique_ptr<Kernel> makeRange(KernelArgs& a) {
    const ValueId end = a.sizeValue("end");
    const ValueId start = a.sizeValue("start");
    const ValueId step = a.sizeValue("step");
    a.requireSameType(end, start, "end, start and step");
    a.requireSameType(end, step, "end, start and step");
    if (a.dtype(end) != DType::fp32 && a.dtype(end) != DType::int32) a.failArgument("end", "must be fp32 or int32");
    a.expectOutputs(1);
    a.expectOutputType(0, a.dtype(end));
    return a.finish(std::make_unique<RangeKernel>(end, start, step, a.dtype(end) == DType::fp32));
}

}  // namespace

void addShapeKernels(std::map<std::string, KernelFactory>& f) {
    f["reshape"] = &makeReshape;
    f["expand_dims"] = &makeExpandDims;
    f["squeeze"] = &makeSqueeze;
    f["transpose"] = &makeTranspose;
    f["slice_by_index"] = &makeSliceByIndex;
    f["slice_by_size"] = &makeSliceBySize;
    f["pad"] = &makePad;
    f["concat"] = &makeConcat;
    f["split"] = &makeSplit;
    f["tile"] = &makeTile;
    f["fill"] = &makeFill;
    f["range_1d"] = &makeRange;
}

}  // namespace platform::ml::interpreter
