// batch_norm and instance_norm on channels-first tensors [batch, channels, ...]: per channel,
// (x − centre) · gamma / sqrt(spread + epsilon) + beta, where batch_norm takes the centre and
// spread from its mean and variance arguments and instance_norm from each batch item's channel
// (its mean and biased variance).
#include <cmath>

#include "platform/dsp/ComputeThreads.h"
#include "platform/dsp/VectorMath.h"
#include "platform/ml/interpreter/Kernel.h"

namespace platform::ml::interpreter {

namespace {

struct ChannelPlan : StepData {
    std::size_t batch = 0, channels = 0, plane = 0;  // plane: elements per channel
};

class ChannelNormKernel : public Kernel {
public:
    ChannelNormKernel(bool instance, ValueId mean, ValueId variance, ValueId gamma, ValueId beta, double epsilon, DType type)
        : instance_(instance), mean_(mean), variance_(variance), gamma_(gamma), beta_(beta), epsilon_(epsilon), type_(type) {}

    std::unique_ptr<StepData> infer(const ShapeContext& c, std::vector<Shape>& out) const override {
        const Shape& x = c.shape(reads[0]);
        const std::size_t minimumRank = instance_ ? 3 : 2;
        if (x.size() < minimumRank) fail("x must have at least " + std::to_string(minimumRank) + " dimensions, not " + shapeText(x));
        auto plan = std::make_unique<ChannelPlan>();
        plan->batch = x[0];
        plan->channels = x[1];
        plan->plane = checkedCount(Shape(x.begin() + 2, x.end()));
        const Shape channel{plan->channels};
        for (ValueId v : {mean_, variance_, gamma_, beta_}) {
            if (v != noValue && c.shape(v) != channel)
                fail("the per-channel values must have shape " + shapeText(channel) + ", not " + shapeText(c.shape(v)));
        }
        out[0] = x;
        return plan;
    }

    void run(const Frame& f, const StepData* data) const override {
        const auto& p = static_cast<const ChannelPlan&>(*data);
        withStorage(storageOf(type_), [&](auto t) {
            using T = decltype(t);
            if constexpr (std::is_floating_point_v<T>) {
                auto read = [&](ValueId v, std::size_t ch, double fallback) {
                    return v == noValue ? fallback : static_cast<double>(f.at<const T>(v)[ch]);
                };
                const T* x = f.at<const T>(reads[0]);
                T* out = f.at<T>(writes[0]);
                // Each channel of each batch item on its own: its statistics, then one pass that
                // normalizes and applies gamma and beta.
                const std::size_t grain = std::max<std::size_t>(1, (std::size_t{1} << 15) / std::max<std::size_t>(p.plane, 1));
                dsp::parallelFor(p.batch * p.channels, grain, [&](std::size_t first, std::size_t last) {
                    for (std::size_t index = first; index < last; ++index) {
                        const std::size_t ch = index % p.channels, base = index * p.plane;
                        double centre = read(mean_, ch, 0), spread = read(variance_, ch, 1);
                        if (instance_) meanAndVariance(x + base, p.plane, centre, spread);
                        const double scale = read(gamma_, ch, 1) / std::sqrt(spread + epsilon_);
                        scaleAbout(x + base, out + base, p.plane, centre, scale, read(beta_, ch, 0));
                    }
                });
            }
        });
        narrowToType(type_, f.pointers[writes[0]], checkedCount(f.shape(writes[0])));
    }

private:
    // out = (x − centre) · scale + shift
    template <typename T>
    static void scaleAbout(const T* x, T* out, std::size_t n, double centre, double scale, double shift) {
        if constexpr (std::is_same_v<T, float>) {
            // The centre in float leaves a remainder, taken up by the shift, so that rows far
            // from 0 keep their digits.
            const auto near = static_cast<float>(centre);
            dsp::math::scaleAbout(x, out, n, near, static_cast<float>(scale), static_cast<float>(shift - (centre - near) * scale));
        } else {
            for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<T>((x[i] - centre) * scale + shift);
        }
    }

    template <typename T>
    static void meanAndVariance(const T* x, std::size_t n, double& mean, double& variance) {
        if constexpr (std::is_same_v<T, float>) return dsp::math::moments(x, n, mean, variance);
        mean = 0;
        variance = 0;
        if (n == 0) return;
        for (std::size_t i = 0; i < n; ++i) mean += x[i];
        mean /= static_cast<double>(n);
        for (std::size_t i = 0; i < n; ++i) variance += (x[i] - mean) * (x[i] - mean);
        variance /= static_cast<double>(n);
    }

    bool instance_;
    ValueId mean_, variance_, gamma_, beta_;
    double epsilon_;
    DType type_;
};

template <bool instance>
std::unique_ptr<Kernel> makeChannelNorm(KernelArgs& a) {
    const ValueId x = a.value("x");
    a.requireFloat(x, "x");
    const ValueId mean = instance ? noValue : a.value("mean");
    const ValueId variance = instance ? noValue : a.value("variance");
    const ValueId gamma = a.optional("gamma");
    const ValueId beta = a.optional("beta");
    for (ValueId v : {mean, variance, gamma, beta}) {
        if (v != noValue) a.requireSameType(x, v, instance ? "x, gamma and beta" : "x, mean, variance, gamma and beta");
    }
    double epsilon = a.constNumber("epsilon").value_or(1e-5);
    if (a.dtype(x) != DType::fp64) epsilon = static_cast<float>(epsilon);
    a.expectOutputs(1);
    a.expectOutputType(0, a.dtype(x));
    return a.finish(std::make_unique<ChannelNormKernel>(instance, mean, variance, gamma, beta, epsilon, a.dtype(x)));
}

}  // namespace

void addNormalizationKernels(std::map<std::string, KernelFactory>& f) {
    f["batch_norm"] = &makeChannelNorm<false>;
    f["instance_norm"] = &makeChannelNorm<true>;
}

}  // namespace platform::ml::interpreter
