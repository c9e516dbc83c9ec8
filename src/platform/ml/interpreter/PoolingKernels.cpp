// max_pool over one to three spatial dimensions of [batch, channels, spatial...]. Padding never
// wins: a window's maximum is taken over the input elements it covers.
#include <algorithm>
#include <limits>

#include "platform/ml/interpreter/Kernel.h"

namespace platform::ml::interpreter {

namespace {

struct PoolPlan : StepData {
    std::size_t planes = 0;  // batch × channels
    Shape in, out;           // spatial sizes
    std::vector<std::int64_t> padBefore;
};

class MaxPoolKernel : public Kernel {
public:
    enum class Padding { valid, same, sameLower, custom };
    MaxPoolKernel(std::vector<std::int64_t> kernel, std::vector<std::int64_t> strides, Padding padding, std::vector<std::int64_t> pad,
                  bool ceilMode, DType type)
        : kernel_(std::move(kernel)),
          strides_(std::move(strides)),
          padding_(padding),
          pad_(std::move(pad)),
          ceilMode_(ceilMode),
          type_(type) {}

    std::unique_ptr<StepData> infer(const ShapeContext& c, std::vector<Shape>& out) const override {
        const Shape& xs = c.shape(reads[0]);
        const std::size_t k = kernel_.size();
        if (xs.size() != k + 2)
            fail("x must have " + std::to_string(k + 2) + " dimensions for " + std::to_string(k) + " kernel sizes, not " + shapeText(xs));
        auto plan = std::make_unique<PoolPlan>();
        plan->planes = xs[0] * xs[1];
        Shape shape = {xs[0], xs[1]};
        for (std::size_t i = 0; i < k; ++i) {
            const auto size = static_cast<std::int64_t>(xs[i + 2]);
            const std::int64_t kernel = kernel_[i], stride = strides_[i];
            std::int64_t before = 0, after = 0, count = 0;
            if (padding_ == Padding::same || padding_ == Padding::sameLower) {
                count = (size + stride - 1) / stride;
                const std::int64_t total = std::max<std::int64_t>((count - 1) * stride + kernel - size, 0);
                before = padding_ == Padding::same ? total / 2 : total - total / 2;
            } else {
                if (padding_ == Padding::custom) {
                    before = pad_[2 * i];
                    after = pad_[2 * i + 1];
                }
                const std::int64_t span = size + before + after - kernel;
                if (span < 0) fail("the kernel is larger than the padded input " + shapeText(xs));
                count = (ceilMode_ ? (span + stride - 1) / stride : span / stride) + 1;
                // The last window must start inside the input or its leading padding.
                if (ceilMode_ && (count - 1) * stride >= size + before) --count;
            }
            plan->in.push_back(xs[i + 2]);
            plan->out.push_back(static_cast<std::size_t>(count));
            plan->padBefore.push_back(before);
            shape.push_back(static_cast<std::size_t>(count));
        }
        checkedCount(shape);
        out[0] = shape;
        return plan;
    }

    void run(const Frame& f, const StepData* data) const override {
        const auto& p = static_cast<const PoolPlan&>(*data);
        withStorage(storageOf(type_), [&](auto zero) {
            using T = decltype(zero);
            compute(f.at<const T>(reads[0]), f.at<T>(writes[0]), p);
        });
    }

private:
    template <typename T>
    void compute(const T* x, T* y, const PoolPlan& p) const {
        const std::size_t k = p.in.size();
        const std::size_t inPlane = checkedCount(p.in), outPlane = checkedCount(p.out);
        std::vector<std::size_t> index(k, 0);
        for (std::size_t o = 0; o < outPlane; ++o) {
            // The window of this output position, clipped to the input.
            std::size_t lo[3] = {0, 0, 0}, hi[3] = {1, 1, 1};
            bool empty = false;
            for (std::size_t i = 0; i < k; ++i) {
                const std::int64_t start = static_cast<std::int64_t>(index[i]) * strides_[i] - p.padBefore[i];
                const std::int64_t end = std::min<std::int64_t>(start + kernel_[i], static_cast<std::int64_t>(p.in[i]));
                lo[i] = static_cast<std::size_t>(std::max<std::int64_t>(start, 0));
                hi[i] = static_cast<std::size_t>(std::max<std::int64_t>(end, 0));
                empty = empty || lo[i] >= hi[i];
            }
            const std::size_t s1 = k > 1 ? p.in[1] : 1, s2 = k > 2 ? p.in[2] : 1;
            for (std::size_t plane = 0; plane < p.planes; ++plane) {
                const T* base = x + plane * inPlane;
                T best = std::numeric_limits<T>::lowest();
                if constexpr (std::numeric_limits<T>::has_infinity) best = -std::numeric_limits<T>::infinity();
                for (std::size_t a = lo[0]; a < hi[0]; ++a) {
                    for (std::size_t b = lo[1]; b < hi[1]; ++b) {
                        for (std::size_t c = lo[2]; c < hi[2]; ++c) {
                            const T v = base[(a * s1 + b) * s2 + c];
                            // NaN propagates.
                            if (v > best || v != v) best = v;
                            if (best != best) break;
                        }
                    }
                }
                y[plane * outPlane + o] = empty ? T{0} : best;
            }
            for (std::size_t i = k; i-- > 0;) {
                if (++index[i] < p.out[i]) break;
                index[i] = 0;
            }
        }
    }

    std::vector<std::int64_t> kernel_, strides_;
    Padding padding_;
    std::vector<std::int64_t> pad_;
    bool ceilMode_;
    DType type_;
};

std::unique_ptr<Kernel> makeMaxPool(KernelArgs& a) {
    const ValueId x = a.value("x");
    a.requireNumeric(x, "x");
    auto kernel = a.constInts("kernel_sizes");
    if (!kernel || kernel->empty() || kernel->size() > 3) a.failArgument("kernel_sizes", "must hold one to three sizes");
    for (auto size : *kernel) {
        if (size < 1) a.failArgument("kernel_sizes", "must be positive");
    }
    auto strides = a.constInts("strides").value_or(std::vector<std::int64_t>(kernel->size(), 1));
    if (strides.size() != kernel->size()) a.failArgument("strides", "must have one entry per kernel size");
    for (auto s : strides) {
        if (s < 1) a.failArgument("strides", "must be positive");
    }
    const std::string type = a.constString("pad_type", "valid");
    MaxPoolKernel::Padding padding = MaxPoolKernel::Padding::valid;
    std::vector<std::int64_t> pad(2 * kernel->size(), 0);
    if (type == "same") {
        padding = MaxPoolKernel::Padding::same;
    } else if (type == "same_lower") {
        padding = MaxPoolKernel::Padding::sameLower;
    } else if (type == "custom") {
        padding = MaxPoolKernel::Padding::custom;
        auto given = a.constInts("pad");
        if (!given || given->size() != pad.size()) a.failArgument("pad", "must hold two entries per kernel size");
        for (auto v : *given) {
            if (v < 0) a.failArgument("pad", "must not be negative");
        }
        pad = *given;
    } else if (type != "valid") {
        a.failArgument("pad_type", "must be valid, same, same_lower or custom, not \"" + type + "\"");
    }
    if (type != "custom" && a.has("pad")) a.constInts("pad");  // accepted and ignored, as the platform does
    const bool ceilMode = a.constBool("ceil_mode", false);
    a.expectOutputs(1);
    a.expectOutputType(0, a.dtype(x));
    return a.finish(std::make_unique<MaxPoolKernel>(*kernel, strides, padding, pad, ceilMode, a.dtype(x)));
}

}  // namespace

void addPoolingKernels(std::map<std::string, KernelFactory>& f) {
    f["max_pool"] = &makeMaxPool;
}

}  // namespace platform::ml::interpreter
