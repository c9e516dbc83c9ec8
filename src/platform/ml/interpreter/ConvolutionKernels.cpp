// conv and conv_transpose over one or two spatial dimensions (channels first), with groups,
// strides, dilations and valid, same or custom padding. A 1-D convolution runs as a 2-D one of
// height 1. Convolutions with one input channel per group (depthwise) or few weights per output
// channel run directly, and those to one output channel per group as sums of the input's
// windows; the others turn blocks of output positions into columns and multiply them by the
// weights (a constant weight over few positions packed, with the positions as the product's rows).
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <type_traits>
#include <vector>

#include "platform/dsp/ComputeThreads.h"
#include "platform/dsp/Gemm.h"
#include "platform/dsp/HalfFloat.h"
#include "platform/dsp/TapSums.h"
#include "platform/dsp/Transpose.h"
#include "platform/dsp/VectorMath.h"
#include "platform/ml/interpreter/Kernel.h"

namespace platform::ml::interpreter {

namespace {

enum class PadType { valid, same, sameLower, custom };

// Memory for one block of columns; large inputs are done in several blocks.
constexpr std::size_t columnBlockElements = std::size_t{1} << 20;

// Products over at most this many positions take the positions as rows against the packed
// weight: the weight is then read once as one stream, where with the positions as columns the
// kernels would run over panels mostly empty.
constexpr std::size_t fewPositions = 16;

// Convolutions to one output channel per group sum windows of a padded copy of the input when
// the copy takes at most this many elements, over runs of this many positions at a time.
constexpr std::size_t windowCopyElements = std::size_t{1} << 22;
constexpr std::size_t windowChunk = 512;

// Convolutions run directly copy their input this many elements at a time (a strip of rows).
constexpr std::size_t directStripElements = std::size_t{1} << 12;

// Convolutions with at most this many weights per output channel (input channels per group ·
// taps) and several outputs per group sum the taps straight from strip copies of the input: the
// product would be bound by writing and reading its columns.
constexpr std::size_t fewTaps = 32;

// The output positions a dimension's output index o reads at kernel tap k: o·stride + k·dilation
// − padBefore. The output range [first, last) whose positions lie inside [0, size).
struct TapRange {
    std::size_t first = 0, last = 0;
};

// Where one row of the column matrix (an input channel and kernel tap) reads its input.
struct ColumnRow {
    std::size_t channel = 0;
    std::ptrdiff_t rowOffset = 0, columnOffset = 0;  // tap·dilation − padBefore, per dimension
    TapRange inside;                                 // output columns whose input column exists
};

struct ConvPlan : StepData {
    std::size_t batch = 0, inChannels = 0, outChannels = 0, groups = 1;
    std::array<std::size_t, 2> in{1, 1}, kernel{1, 1}, out{1, 1}, stride{1, 1}, dilation{1, 1};
    std::array<std::ptrdiff_t, 2> padBefore{0, 0};
    std::size_t columnBlock = 0;        // output (conv) or input (conv_transpose) positions per block
    std::vector<ColumnRow> columnRows;  // conv through columns: one per row of the column matrix
    // conv to one output channel per group through sums of windows: where each row of the column
    // matrix starts in the padded copy of the group's input (empty when not done so).
    std::vector<std::size_t> windowOffsets;

    std::size_t inPlane() const { return in[0] * in[1]; }
    std::size_t outPlane() const { return out[0] * out[1]; }
    std::size_t kernelPlane() const { return kernel[0] * kernel[1]; }
};

struct ConvParameters {
    std::optional<std::vector<std::int64_t>> strides, dilations, pad, outputShape;
    PadType padType = PadType::valid;
    std::int64_t groups = 1;
};

ConvParameters readParameters(KernelArgs& a, bool transposed) {
    ConvParameters p;
    p.strides = a.constInts("strides");
    p.dilations = a.constInts("dilations");
    p.pad = a.constInts("pad");
    if (transposed) p.outputShape = a.constInts("output_shape");
    p.groups = a.constInt("groups", 1);
    if (p.groups < 1) a.failArgument("groups", "must be at least 1");
    const std::string padType = a.constString("pad_type", "valid");
    if (padType == "valid") {
        p.padType = PadType::valid;
    } else if (padType == "same") {
        p.padType = PadType::same;
    } else if (padType == "same_lower") {
        p.padType = PadType::sameLower;
    } else if (padType == "custom") {
        p.padType = PadType::custom;
    } else {
        a.failArgument("pad_type", "must be valid, same, same_lower or custom, not \"" + padType + "\"");
    }
    if (p.padType == PadType::custom && !p.pad) a.fail("pad_type custom needs pad");
    return p;
}

template <typename Derived>
class ConvKernelBase : public Kernel {
public:
    ConvKernelBase(ConvParameters parameters, bool hasBias, DType type, bool constantWeight)
        : p_(std::move(parameters)), hasBias_(hasBias), type_(type), constantWeight_(constantWeight && storageOf(type) == Storage::f32) {}

    bool fuseActivation(ElementwiseFunction activation) override {
        if (storageOf(type_) != Storage::f32) return false;
        activation_ = activation;
        return true;
    }

    void run(const Frame& f, const StepData* data) const override {
        const auto& p = static_cast<const ConvPlan&>(*data);
        const auto& self = static_cast<const Derived&>(*this);
        if (type_ == DType::fp64) {
            self.template compute<double>(f, p);
        } else {
            self.template compute<float>(f, p);
            // Convolutions apply a fused activation as they finish their rows; the transposed
            // ones only once every contribution is in.
            if (activation_ && Derived::activationAtTheEnd)
                applyActivationOver(activation_, f.at<float>(writes[0]), checkedCount(f.shape(writes[0])));
        }
        narrowToType(type_, f.pointers[writes[0]], checkedCount(f.shape(writes[0])));
    }

protected:
    // Channels, spatial sizes, strides and dilations common to both directions; the weight's
    // channel dimensions are checked by the caller.
    std::unique_ptr<ConvPlan> planCommon(const ShapeContext& c) const {
        const Shape& xs = c.shape(reads[0]);
        const Shape& ws = c.shape(reads[1]);
        if (xs.size() != 3 && xs.size() != 4)
            fail("x must be [batch, channels, width] or [batch, channels, height, width], not " + shapeText(xs));
        if (ws.size() != xs.size()) fail("weight must have the rank of x, not " + shapeText(ws));
        const std::size_t spatial = xs.size() - 2;
        auto plan = std::make_unique<ConvPlan>();
        plan->batch = xs[0];
        plan->inChannels = xs[1];
        plan->groups = static_cast<std::size_t>(p_.groups);
        if (plan->inChannels % plan->groups != 0) fail("the input channels (" + std::to_string(xs[1]) + ") do not divide into the groups");
        auto perDimension = [&](const std::optional<std::vector<std::int64_t>>& values, const char* name,
                                std::array<std::size_t, 2>& into) {
            if (!values) return;
            if (values->size() != spatial) fail(std::string(name) + " needs one entry per spatial dimension");
            for (std::size_t d = 0; d < spatial; ++d) {
                if ((*values)[d] < 1 || (*values)[d] > (std::int64_t{1} << 30)) fail(std::string(name) + " must be positive");
                into[2 - spatial + d] = static_cast<std::size_t>((*values)[d]);
            }
        };
        perDimension(p_.strides, "strides", plan->stride);
        perDimension(p_.dilations, "dilations", plan->dilation);
        for (std::size_t d = 0; d < spatial; ++d) {
            plan->in[2 - spatial + d] = xs[2 + d];
            plan->kernel[2 - spatial + d] = ws[2 + d];
            if (ws[2 + d] == 0) fail("the kernel is empty");
            if (ws[2 + d] > (std::size_t{1} << 30)) fail("the kernel is too large");
        }
        if (p_.pad && p_.padType == PadType::custom && p_.pad->size() != 2 * spatial) fail("pad needs two entries per spatial dimension");
        if (p_.pad) {
            for (std::int64_t v : *p_.pad) {
                if (v < 0 || v > (std::int64_t{1} << 30)) fail("pad amounts must be between 0 and 2^30");
            }
        }
        return plan;
    }

    std::int64_t customPad(std::size_t d, std::size_t end, std::size_t spatial) const { return (*p_.pad)[2 * (d - (2 - spatial)) + end]; }

    void checkBias(const ShapeContext& c, std::size_t channels) const {
        if (hasBias_ && c.shape(reads[2]) != Shape{channels}) fail("bias must have shape [" + std::to_string(channels) + "]");
    }

    Shape outputShape(const ConvPlan& plan, std::size_t rank) const {
        Shape shape{plan.batch, plan.outChannels};
        for (std::size_t d = 4 - rank; d < 2; ++d) shape.push_back(plan.out[d]);
        checkedCount(shape);
        return shape;
    }

    template <typename T>
    void fillBias(const Frame& f, const ConvPlan& p, T* out) const {
        const std::size_t plane = p.outPlane();
        for (std::size_t b = 0; b < p.batch; ++b) {
            for (std::size_t ch = 0; ch < p.outChannels; ++ch) {
                T* row = out + (b * p.outChannels + ch) * plane;
                std::fill(row, row + plane, hasBias_ ? f.at<const T>(reads[2])[ch] : T{0});
            }
        }
    }

    // Whether a product over `positions` takes them as rows against the packed weight.
    bool byPositions(std::size_t positions) const { return constantWeight_ && positions <= fewPositions; }

    // Each group's weight (k × n, or n × k when transposed, groupStride apart) packed once, the
    // first time a product over few positions needs it. The constant itself stays: other input
    // shapes may take the ordinary way.
    const std::vector<dsp::PackedMatrix>& packedGroups(const float* w, std::size_t k, std::size_t n, bool transposed,
                                                       std::size_t groupStride) const {
        std::call_once(packOnce_, [&] {
            std::vector<float> unpacked;
            for (std::size_t g = 0; g < static_cast<std::size_t>(p_.groups); ++g) {
                // A weight packed at load is all there is of it (n × k).
                if (!packedWeight_.empty()) {
                    unpacked.resize(k * n);
                    packedWeight_[g].unpack(unpacked.data());
                }
                const float* weight = packedWeight_.empty() ? w + g * groupStride : unpacked.data();
                packed_.emplace_back(weight, k, n, transposed ? k : n, transposed);
            }
        });
        return packed_;
    }

    // A convolution's constant weight packed at load, per group, as the product's left operand
    // (see packedProductWeight); the original may be gone.
    std::vector<dsp::PackedLeftMatrix> packedWeight_;

    ConvParameters p_;
    bool hasBias_;
    DType type_;
    bool constantWeight_;
    ElementwiseFunction activation_ = nullptr;

private:
    mutable std::once_flag packOnce_;
    mutable std::vector<dsp::PackedMatrix> packed_;
};

TapRange insideRange(std::size_t outSize, std::size_t inSize, std::size_t stride, std::ptrdiff_t offset) {
    // offset = k·dilation − padBefore; need 0 <= o·stride + offset < inSize.
    const auto s = static_cast<std::ptrdiff_t>(stride);
    std::ptrdiff_t first = offset >= 0 ? 0 : (-offset + s - 1) / s;
    std::ptrdiff_t last =
        static_cast<std::ptrdiff_t>(inSize) - offset <= 0 ? 0 : (static_cast<std::ptrdiff_t>(inSize) - offset - 1) / s + 1;
    first = std::min<std::ptrdiff_t>(first, static_cast<std::ptrdiff_t>(outSize));
    last = std::clamp<std::ptrdiff_t>(last, first, static_cast<std::ptrdiff_t>(outSize));
    return {static_cast<std::size_t>(first), static_cast<std::size_t>(last)};
}

class ConvKernel : public ConvKernelBase<ConvKernel> {
public:
    using ConvKernelBase::ConvKernelBase;
    static constexpr bool activationAtTheEnd = false;

    void usePackedWeight(std::vector<dsp::PackedLeftMatrix> packed) { packedWeight_ = std::move(packed); }

    std::unique_ptr<StepData> infer(const ShapeContext& c, std::vector<Shape>& out) const override {
        auto plan = planCommon(c);
        const Shape& ws = c.shape(reads[1]);
        const std::size_t rank = ws.size(), spatial = rank - 2;
        plan->outChannels = ws[0];
        if (ws[1] * plan->groups != plan->inChannels) {
            fail("weight must have " + std::to_string(plan->inChannels / plan->groups) + " input channels per group, not " +
                 std::to_string(ws[1]));
        }
        if (plan->outChannels % plan->groups != 0)
            fail("the output channels (" + std::to_string(ws[0]) + ") do not divide into the groups");
        checkBias(c, plan->outChannels);
        for (std::size_t d = 2 - spatial; d < 2; ++d) {
            const std::size_t span = plan->dilation[d] * (plan->kernel[d] - 1) + 1;
            const std::size_t n = plan->in[d], s = plan->stride[d];
            std::size_t before = 0, after = 0;
            if (p_.padType == PadType::custom) {
                before = static_cast<std::size_t>(customPad(d, 0, spatial));
                after = static_cast<std::size_t>(customPad(d, 1, spatial));
            } else if (p_.padType == PadType::same || p_.padType == PadType::sameLower) {
                const std::size_t size = (n + s - 1) / s;
                const std::size_t needed = size == 0 ? 0 : (size - 1) * s + span;
                const std::size_t total = needed > n ? needed - n : 0;
                before = p_.padType == PadType::same ? total / 2 : total - total / 2;
                after = total - before;
            }
            if (n + before + after < span) fail("the kernel reaches beyond the padded input");
            plan->out[d] = (n + before + after - span) / s + 1;
            plan->padBefore[d] = static_cast<std::ptrdiff_t>(before);
        }
        const std::size_t rows = plan->inChannels / plan->groups * plan->kernelPlane();
        if (rows > dsp::maxGemmDimension || plan->outChannels > dsp::maxGemmDimension) fail("the convolution is too large");
        if (takesPositionRows(*plan)) {
            // The columns, and the product with a row per position before it is turned around.
            const std::size_t columns = isPointwise(*plan) ? 0 : rows * plan->outPlane();
            plan->scratchBytes = (columns + plan->outPlane() * plan->outChannels / plan->groups) * sizeof(float);
        }
        if (type_ != DType::fp64 && !isDirect(*plan) && plan->outChannels == plan->groups && !takesPositionRows(*plan)) {
            const Windows windows(*plan);
            const std::size_t copy = plan->inChannels / plan->groups * windows.channelSize;
            if (copy <= windowCopyElements) {
                plan->scratchBytes = copy * sizeof(float);
                plan->windowOffsets.resize(rows);
                for (std::size_t row = 0; row < rows; ++row)
                    plan->windowOffsets[row] =
                        row / plan->kernelPlane() * windows.channelSize + windows.offset(*plan, row % plan->kernelPlane());
            }
        }
        if (!isDirect(*plan) && !isPointwise(*plan) && plan->windowOffsets.empty()) {
            // Single precision writes the columns straight into the product's panels (or, over
            // few positions, builds them whole); double precision builds them a block at a time.
            if (type_ == DType::fp64) {
                plan->columnBlock = std::clamp<std::size_t>(columnBlockElements / rows, std::min<std::size_t>(64, plan->outPlane()),
                                                            std::max<std::size_t>(plan->outPlane(), 1));
                plan->scratchBytes = rows * plan->columnBlock * storageSize(type_);
            }
            plan->columnRows.resize(rows);
            for (std::size_t row = 0; row < rows; ++row) {
                ColumnRow& r = plan->columnRows[row];
                const std::size_t kw = row % plan->kernel[1], kh = row / plan->kernel[1] % plan->kernel[0];
                r.channel = row / plan->kernelPlane();
                r.rowOffset = static_cast<std::ptrdiff_t>(kh * plan->dilation[0]) - plan->padBefore[0];
                r.columnOffset = static_cast<std::ptrdiff_t>(kw * plan->dilation[1]) - plan->padBefore[1];
                r.inside = insideRange(plan->out[1], plan->in[1], plan->stride[1], r.columnOffset);
            }
        }
        out[0] = outputShape(*plan, rank);
        return plan;
    }

    // One input channel per group and few outputs from each: weighted sums of shifted rows.
    // (With many outputs per channel the product with the columns is faster.)
    static bool isDirect(const ConvPlan& p) { return p.inChannels == p.groups && p.outChannels <= 4 * p.groups; }
    static bool isPointwise(const ConvPlan& p) {
        return p.kernelPlane() == 1 && p.stride == std::array<std::size_t, 2>{1, 1} && p.padBefore == std::array<std::ptrdiff_t, 2>{0, 0} &&
               p.out == p.in;
    }

    bool takesPositionRows(const ConvPlan& p) const { return !isDirect(p) && p.inChannels > 0 && byPositions(p.outPlane()); }
    bool takesFewTaps(const ConvPlan& p) const {
        return !isDirect(p) && !isPointwise(p) && p.inChannels > 0 && p.outChannels > p.groups && !takesPositionRows(p) &&
               p.inChannels / p.groups * p.kernelPlane() <= fewTaps;
    }

    template <typename T>
    void compute(const Frame& f, const ConvPlan& p) const {
        const T* x = f.at<const T>(reads[0]);
        const T* w = f.at<const T>(reads[1]);
        const T* bias = hasBias_ ? f.at<const T>(reads[2]) : nullptr;
        T* out = f.at<T>(writes[0]);
        if (p.outPlane() == 0 || p.outChannels == 0) return;
        if (isDirect(p)) {
            const std::size_t work = std::max<std::size_t>(p.outPlane() * p.kernelPlane(), 1);
            dsp::parallelFor(p.batch * p.outChannels, std::max<std::size_t>(1, (std::size_t{1} << 15) / work),
                             [&](std::size_t first, std::size_t last) { direct(p, x, w, bias, out, first, last, activation_); });
            return;
        }
        if constexpr (std::is_same_v<T, float>) {
            if (takesPositionRows(p)) return computeByPositions(f, p, x, w, bias, out);
            if (!p.windowOffsets.empty()) return computeByWindows(f, p, x, w, bias, out);
            if (takesFewTaps(p)) return computeFewTaps(p, x, w, bias, out);
        }
        const std::size_t inG = p.inChannels / p.groups, outG = p.outChannels / p.groups;
        const std::size_t rows = inG * p.kernelPlane(), plane = p.outPlane();
        for (std::size_t b = 0; b < p.batch; ++b) {
            for (std::size_t g = 0; g < p.groups; ++g) {
                const T* xg = x + (b * p.inChannels + g * inG) * p.inPlane();
                const T* bg = bias ? bias + g * outG : nullptr;
                T* og = out + (b * p.outChannels + g * outG) * plane;
                if constexpr (std::is_same_v<T, float>) {
                    if (!packedWeight_.empty() && isPointwise(p)) {
                        dsp::gemm(packedWeight_[g], plane, xg, plane, og, plane, epilogue(bg));
                        continue;
                    }
                }
                const T* wg = w + g * outG * rows;
                if (isPointwise(p)) {
                    multiply(outG, plane, rows, wg, xg, plane, bg, og, plane);
                    continue;
                }
                if constexpr (std::is_same_v<T, float>) {
                    const ColumnSource source{&p, xg};
                    const dsp::MatrixWriter columns{rows, plane, &writeColumns, &source};
                    if (!packedWeight_.empty()) {
                        dsp::gemm(packedWeight_[g], columns, og, plane, epilogue(bg));
                    } else {
                        dsp::gemm(false, outG, wg, rows, columns, og, plane, epilogue(bg));
                    }
                    continue;
                }
                auto* columns = static_cast<T*>(f.scratch);
                for (std::size_t first = 0; first < plane; first += p.columnBlock) {
                    const std::size_t count = std::min(p.columnBlock, plane - first);
                    dsp::parallelFor(
                        rows, std::max<std::size_t>(1, (std::size_t{1} << 14) / count), [&](std::size_t begin, std::size_t end) {
                            toColumns(p, xg, p.columnRows.data() + begin, end - begin, first, count, columns + begin * count, count);
                        });
                    multiply(outG, count, rows, wg, columns, count, bg, og + first, plane);
                }
            }
        }
    }

    // out^T [positions, outG] = columns^T · W^T per group: W [outG, inG·taps] is packed as a
    // linear layer's weight, and the small result is turned around into the output.
    void computeByPositions(const Frame& f, const ConvPlan& p, const float* x, const float* w, const float* bias, float* out) const {
        const std::size_t inG = p.inChannels / p.groups, outG = p.outChannels / p.groups;
        const std::size_t rows = inG * p.kernelPlane(), plane = p.outPlane();
        const auto& packed = packedGroups(w, rows, outG, true, outG * rows);
        auto* columns = static_cast<float*>(f.scratch);
        float* product = columns + (isPointwise(p) ? 0 : rows * plane);
        for (std::size_t b = 0; b < p.batch; ++b) {
            for (std::size_t g = 0; g < p.groups; ++g) {
                const float* xg = x + (b * p.inChannels + g * inG) * p.inPlane();
                const float* left = xg;
                if (!isPointwise(p)) {
                    dsp::parallelFor(
                        rows, std::max<std::size_t>(1, (std::size_t{1} << 14) / plane), [&](std::size_t begin, std::size_t end) {
                            toColumns(p, xg, p.columnRows.data() + begin, end - begin, 0, plane, columns + begin * plane, plane);
                        });
                    left = columns;
                }
                dsp::GemmEpilogue e;
                e.columnBias = bias ? bias + g * outG : nullptr;
                addActivation(e, activation_);
                dsp::gemm(true, plane, left, plane, packed[g], product, outG, e);
                dsp::transpose(product, plane, outG, outG, out + (b * p.outChannels + g * outG) * plane, plane);
            }
        }
    }

    // The padded copy of an input plane that copyPlane makes, each row split into the stride's
    // phases, so that every tap reads a contiguous window of it.
    struct Windows {
        std::size_t padded, phaseLength, rowLength, paddedRows, channelSize;
        explicit Windows(const ConvPlan& p)
            : padded((p.out[1] - 1) * p.stride[1] + (p.kernel[1] - 1) * p.dilation[1] + 1),
              phaseLength((padded + p.stride[1] - 1) / p.stride[1]),
              rowLength(p.stride[1] * phaseLength),
              paddedRows((p.out[0] - 1) * p.stride[0] + (p.kernel[0] - 1) * p.dilation[0] + 1),
              channelSize(paddedRows * rowLength) {}
        // Where tap t's window for the first output row starts in a channel's copy.
        std::size_t offset(const ConvPlan& p, std::size_t t) const {
            const std::size_t kh = t / p.kernel[1], kw = t % p.kernel[1], along = kw * p.dilation[1];
            return kh * p.dilation[0] * rowLength + along % p.stride[1] * phaseLength + along / p.stride[1];
        }
    };

    // The same copy made a strip of output rows at a time for `channels` input channels, the
    // strip small enough to stay in the first-level cache while the sums read it.
    struct Strip : Windows {
        static constexpr std::size_t lineFloats = 16;
        std::size_t span, rowStep, rows, channelSize;
        // Each phase of a row starts a cache line (in a copy that does) so that most windows
        // are read in whole lines.
        Strip(const ConvPlan& p, std::size_t channels) : Windows(p), span((p.kernel[0] - 1) * p.dilation[0] + 1) {
            phaseLength = (phaseLength + lineFloats - 1) / lineFloats * lineFloats;
            rowLength = p.stride[1] * phaseLength;
            rowStep = p.stride[0] * rowLength;
            const std::size_t fitting = directStripElements / std::max<std::size_t>(channels * rowLength, 1);
            rows = std::clamp<std::size_t>(fitting > span ? (fitting - span) / p.stride[0] + 1 : 1, 1, p.out[0]);
            channelSize = ((rows - 1) * p.stride[0] + span) * rowLength;
        }
        // Copies the strip of `count` output rows from `top` of channel plane `input` to `to`.
        template <typename T>
        void copy(const ConvPlan& p, const T* input, std::size_t top, std::size_t count, T* to) const {
            copyPlane(p, input, top * p.stride[0], top * p.stride[0] + (count - 1) * p.stride[0] + span, padded, phaseLength, to);
        }
    };

    // The sums of `outputs` outputs over `rows` rows of a strip's copy, which `sources` (one per
    // tap) point into: each output's weights and bias (if any) in turn, its rows written from y
    // on, the outputs' planes one after another.
    static dsp::TapSums stripSums(const ConvPlan& p, const Strip& strip, const std::vector<const float*>& sources, std::size_t rows,
                                  std::size_t outputs, const float* weights, const float* bias, float* y) {
        dsp::TapSums sums;
        sums.sources = sources.data();
        sums.taps = sources.size();
        sums.n = p.out[1];
        sums.rows = rows;
        sums.sourceStride = strip.rowStep;
        sums.outputs = outputs;
        sums.weights = weights;
        sums.weightStride = sources.size();
        sums.bias = bias;
        sums.y = y;
        sums.yStride = p.out[1];
        sums.outputStride = p.outPlane();
        return sums;
    }

    // Few weights per output channel and several outputs per group (one input channel to many):
    // each strip of output rows sums its taps from a copy of the group's input rows, in the
    // product's order (from 0, the bias after), so the bits are the product's.
    void computeFewTaps(const ConvPlan& p, const float* x, const float* w, const float* bias, float* out) const {
        const std::size_t inG = p.inChannels / p.groups, outG = p.outChannels / p.groups, taps = inG * p.kernelPlane();
        const std::size_t plane = p.outPlane(), outWidth = p.out[1];
        const Strip strip(p, inG);
        const std::size_t strips = (p.out[0] + strip.rows - 1) / strip.rows;
        const bool rectify = activation_ == &dsp::math::relu;
        parallelItems(p.batch * p.groups * strips, outG * strip.rows * outWidth * taps, [&](std::size_t first, std::size_t last) {
            thread_local std::vector<float> memory;
            thread_local std::vector<const float*> sources;
            float* copy = alignedCopy(memory, inG * strip.channelSize);
            sources.resize(taps);
            for (std::size_t t = 0; t < taps; ++t)
                sources[t] = copy + t / p.kernelPlane() * strip.channelSize + strip.offset(p, t % p.kernelPlane());
            for (std::size_t item = first; item < last; ++item) {
                const std::size_t b = item / strips / p.groups, g = item / strips % p.groups, top = item % strips * strip.rows;
                const std::size_t rows = std::min(strip.rows, p.out[0] - top);
                for (std::size_t c = 0; c < inG; ++c)
                    strip.copy(p, x + (b * p.inChannels + g * inG + c) * p.inPlane(), top, rows, copy + c * strip.channelSize);
                float* o = out + (b * p.outChannels + g * outG) * plane + top * outWidth;
                dsp::TapSums sums = stripSums(p, strip, sources, rows, outG, w + g * outG * taps, bias ? bias + g * outG : nullptr, o);
                sums.rectify = rectify;
                dsp::sumTaps(sums);
                for (std::size_t oc = 0; activation_ && !rectify && oc < outG; ++oc)
                    activation_(o + oc * plane, o + oc * plane, rows * outWidth);
            }
        });
    }

    // One output channel per group: the column matrix would be written out and read back for a
    // single row of products. Instead, each depth block of the product is a weighted sum of the
    // input's windows, its terms added in the product's order, so the bits are the product's.
    void computeByWindows(const Frame& f, const ConvPlan& p, const float* x, const float* w, const float* bias, float* out) const {
        const std::size_t inG = p.inChannels / p.groups, rows = inG * p.kernelPlane(), plane = p.outPlane();
        const std::size_t outWidth = p.out[1], chunks = (outWidth + windowChunk - 1) / windowChunk;
        const Windows windows(p);
        const std::size_t rowStep = p.stride[0] * windows.rowLength;
        auto* copy = static_cast<float*>(f.scratch);
        for (std::size_t b = 0; b < p.batch; ++b) {
            for (std::size_t g = 0; g < p.groups; ++g) {
                const float* xg = x + (b * p.inChannels + g * inG) * p.inPlane();
                parallelItems(inG, windows.channelSize, [&](std::size_t first, std::size_t last) {
                    for (std::size_t c = first; c < last; ++c) {
                        float* channel = copy + c * windows.channelSize;
                        // Later groups' copies have their padding where the first's has.
                        if (b == 0 && g == 0) std::fill(channel, channel + windows.channelSize, 0.0f);
                        copyPlane(p, xg + c * p.inPlane(), 0, windows.paddedRows, windows.padded, windows.phaseLength, channel);
                    }
                });
                const float* wg = w + g * rows;
                float* og = out + (b * p.outChannels + g) * plane;
                parallelItems(p.out[0] * chunks, rows * windowChunk, [&](std::size_t first, std::size_t last) {
                    thread_local std::vector<const float*> sources;
                    thread_local std::vector<float> sum;
                    sources.resize(std::min(rows, dsp::gemmDepthBlock));
                    sum.resize(windowChunk);
                    for (std::size_t item = first; item < last; ++item) {
                        const std::size_t oh = item / chunks, from = item % chunks * windowChunk,
                                          n = std::min(windowChunk, outWidth - from);
                        float* o = og + oh * outWidth + from;
                        for (std::size_t r0 = 0; r0 < rows; r0 += dsp::gemmDepthBlock) {
                            const std::size_t terms = std::min(dsp::gemmDepthBlock, rows - r0);
                            for (std::size_t t = 0; t < terms; ++t) sources[t] = copy + p.windowOffsets[r0 + t] + oh * rowStep + from;
                            dsp::math::weightedSum({sources.data(), wg + r0, terms, 0.0f, n, 1, 0, n}, r0 == 0 ? o : sum.data());
                            if (r0 == 0) {
                                if (bias) {
                                    for (std::size_t i = 0; i < n; ++i) o[i] += bias[g];
                                }
                            } else {
                                for (std::size_t i = 0; i < n; ++i) o[i] += sum[i];
                            }
                        }
                        if (activation_) activation_(o, o, n);
                    }
                });
            }
        }
    }

    dsp::GemmEpilogue epilogue(const float* rowBias) const {
        dsp::GemmEpilogue e;
        e.rowBias = rowBias;
        addActivation(e, activation_);
        return e;
    }

    // out (m × n, ldc) = weights (m × k) · columns (k × n) + bias per row.
    template <typename T>
    void multiply(std::size_t m, std::size_t n, std::size_t k, const T* weights, const T* columns, std::size_t ldb, const T* bias, T* out,
                  std::size_t ldc) const {
        if constexpr (std::is_same_v<T, float>) {
            dsp::gemm(false, false, m, n, k, weights, k, columns, ldb, 0.0f, out, ldc, epilogue(bias));
        } else {
            for (std::size_t i = 0; i < m; ++i) std::fill(out + i * ldc, out + i * ldc + n, bias ? bias[i] : T{0});
            dsp::gemm(false, false, m, n, k, weights, k, columns, ldb, T{1}, out, ldc);
        }
    }

    struct ColumnSource {
        const ConvPlan* plan;
        const float* x;
    };
    static void writeColumns(const void* context, std::size_t row, std::size_t rows, std::size_t first, std::size_t count, float* out,
                             std::size_t stride) {
        const auto& source = *static_cast<const ColumnSource*>(context);
        toColumns(*source.plan, source.x, source.plan->columnRows.data() + row, rows, first, count, out, stride);
    }

    // The given rows of the column matrix over output positions [first, first + count), row r
    // at out + r·stride: the input each position reads at the row's tap, 0 in the padding.
    template <typename T>
    static void toColumns(const ConvPlan& p, const T* x, const ColumnRow* rows, std::size_t rowCount, std::size_t first, std::size_t count,
                          T* out, std::size_t stride) {
        const std::size_t width = p.out[1], s = p.stride[1];
        for (std::size_t i = 0; i < count;) {
            const std::size_t position = first + i, oh = position / width, ow = position % width;
            const std::size_t run = std::min(count - i, width - ow);
            for (std::size_t r = 0; r < rowCount; ++r) {
                const ColumnRow& row = rows[r];
                T* o = out + r * stride + i;
                const std::ptrdiff_t ih = static_cast<std::ptrdiff_t>(oh * p.stride[0]) + row.rowOffset;
                if (ih < 0 || ih >= static_cast<std::ptrdiff_t>(p.in[0])) {
                    std::fill(o, o + run, T{0});
                    continue;
                }
                const std::size_t from = std::clamp(row.inside.first, ow, ow + run), to = std::clamp(row.inside.last, from, ow + run);
                // Most rows of a long signal lie wholly inside it: no calls for empty fills.
                if (from > ow) std::fill(o, o + (from - ow), T{0});
                if (to < ow + run) std::fill(o + (to - ow), o + run, T{0});
                if (from == to) continue;
                // Column c reads input column c·s + columnOffset.
                const T* source = x + row.channel * p.inPlane() + static_cast<std::size_t>(ih) * p.in[1] +
                                  static_cast<std::size_t>(static_cast<std::ptrdiff_t>(from * s) + row.columnOffset);
                T* inside = o + (from - ow);
                if (s == 1) {
                    // Runs of 16 (a product packs a panel of 16 or 32 columns a call) as copies of
                    // known length, which compile to a few vector moves rather than a loop or a call.
                    std::size_t c = 0;
                    for (; c + 16 <= to - from; c += 16) {
                        for (std::size_t k = 0; k < 16; ++k) inside[c + k] = source[c + k];
                    }
                    for (; c < to - from; ++c) inside[c] = source[c];
                } else {
                    for (std::size_t c = 0; c < to - from; ++c) inside[c] = source[c * s];
                }
            }
            i += run;
        }
    }

    // Output planes [first, last) (batch item · channel) of a convolution with one input
    // channel per group. The input plane is copied with its padding, each row split into its
    // phases when there is a stride (every stride-th element), so that every tap reads a
    // contiguous window; each output row is then one weighted sum of windows. The copy is made a
    // strip of output rows at a time, small enough to stay in the first-level cache while the
    // sums read it.
    template <typename T>
    static void direct(const ConvPlan& p, const T* x, const T* w, const T* bias, T* out, std::size_t first, std::size_t last,
                       ElementwiseFunction activation) {
        const std::size_t multiplier = p.outChannels / p.groups, outWidth = p.out[1], taps = p.kernelPlane(), plane = p.outPlane();
        const Strip strip(p, 1);
        thread_local std::vector<T> memory;
        thread_local std::vector<const T*> sources;
        T* copy = alignedCopy(memory, strip.channelSize);
        sources.resize(taps);
        for (std::size_t t = 0; t < taps; ++t) sources[t] = copy + strip.offset(p, t);
        const bool rectify = activation == &dsp::math::relu;
        for (std::size_t index = first; index < last;) {
            // The outputs made from one input channel (the multiplier's worth) share its copy.
            const std::size_t b = index / p.outChannels, oc = index % p.outChannels;
            const std::size_t end = std::min(last, index + multiplier - oc % multiplier);
            const T* input = x + (b * p.inChannels + oc / multiplier) * p.inPlane();
            for (std::size_t top = 0; top < p.out[0]; top += strip.rows) {
                const std::size_t rows = std::min(strip.rows, p.out[0] - top);
                strip.copy(p, input, top, rows, copy);
                if constexpr (std::is_same_v<T, float>) {
                    dsp::TapSums sums = stripSums(p, strip, sources, rows, end - index, w + oc * taps, bias ? bias + oc : nullptr,
                                                  out + index * plane + top * outWidth);
                    sums.biasFirst = true;
                    sums.rectify = rectify;
                    dsp::sumTaps(sums);
                } else {
                    for (std::size_t i = index; i < end; ++i) {
                        const std::size_t channel = i % p.outChannels;
                        const T* weights = w + channel * taps;
                        T* o = out + i * plane + top * outWidth;
                        for (std::size_t oh = 0; oh < rows; ++oh) {
                            for (std::size_t ow = 0; ow < outWidth; ++ow) {
                                T sum = bias ? bias[channel] : T{0};
                                for (std::size_t t = 0; t < taps; ++t) sum += weights[t] * sources[t][oh * strip.rowStep + ow];
                                o[oh * outWidth + ow] = sum;
                            }
                        }
                    }
                }
            }
            if constexpr (std::is_same_v<T, float>) {
                for (std::size_t i = index; activation && !rectify && i < end; ++i) activation(out + i * plane, out + i * plane, plane);
            }
            index = end;
        }
    }

    // `memory` cleared to hold `size` elements from a cache line on, and where they start.
    template <typename T>
    static T* alignedCopy(std::vector<T>& memory, std::size_t size) {
        constexpr std::size_t line = 64 / sizeof(T);
        memory.assign(size + line, T{0});
        return memory.data() + (line - reinterpret_cast<std::uintptr_t>(memory.data()) / sizeof(T) % line);
    }

    // Rows [firstRow, lastRow) of the padded plane, padded row r at copy + (r − firstRow)·rowLength:
    // input row r − padBefore (zeros outside the input), `padded` long with its own padding, split
    // into `stride` phases of phaseLength. Within a row only the input's elements are written: the
    // padding is at the same places in every row, so the copy is cleared once and its zeros kept.
    template <typename T>
    static void copyPlane(const ConvPlan& p, const T* input, std::size_t firstRow, std::size_t lastRow, std::size_t padded,
                          std::size_t phaseLength, T* copy) {
        const std::size_t s = p.stride[1], width = p.in[1], rowLength = s * phaseLength;
        const auto before = std::min<std::size_t>(static_cast<std::size_t>(p.padBefore[1]), padded);
        const std::size_t inside = std::min(width, padded - before);
        // The padded rows that hold input rows: [top, bottom).
        const auto pad = static_cast<std::size_t>(p.padBefore[0]);
        const std::size_t top = std::clamp(pad, firstRow, lastRow), bottom = std::clamp(pad + p.in[0], top, lastRow);
        std::fill(copy, copy + (top - firstRow) * rowLength, T{0});
        std::fill(copy + (bottom - firstRow) * rowLength, copy + (lastRow - firstRow) * rowLength, T{0});
        if (inside == 0 || top == bottom) return;
        const T* source = input + (top - pad) * width;
        T* row = copy + (top - firstRow) * rowLength;
        // Input element t is padded element t + before: phase (t + before) % s, at (t + before) / s.
        const std::size_t firstPhase = before % s, firstAt = before / s;
        if constexpr (std::is_same_v<T, float>) {
            if (s == 2) {
                dsp::math::splitPairs(source, inside, row + firstPhase * phaseLength + firstAt,
                                      row + (1 - firstPhase) * phaseLength + (before + 1) / 2, bottom - top, width, rowLength);
                return;
            }
        }
        for (std::size_t r = top; r < bottom; ++r, source += width, row += rowLength) {
            if (s == 1) {
                std::memcpy(row + before, source, inside * sizeof(T));
                continue;
            }
            for (std::size_t t = 0, phase = firstPhase, at = firstAt; t < inside; ++t) {
                row[phase * phaseLength + at] = source[t];
                if (++phase == s) phase = 0, ++at;
            }
        }
    }
};

// conv_transpose: each input position spreads its values, weighted by the kernel, over the
// output positions position·stride + tap·dilation − padBefore.
class ConvTransposeKernel : public ConvKernelBase<ConvTransposeKernel> {
public:
    using ConvKernelBase::ConvKernelBase;
    static constexpr bool activationAtTheEnd = true;

    std::unique_ptr<StepData> infer(const ShapeContext& c, std::vector<Shape>& out) const override {
        auto plan = planCommon(c);
        const Shape& ws = c.shape(reads[1]);
        const std::size_t rank = ws.size(), spatial = rank - 2;
        if (ws[0] != plan->inChannels)
            fail("weight must be [" + std::to_string(plan->inChannels) + ", out/groups, ...], not " + shapeText(ws));
        if (ws[1] > dsp::maxGemmDimension / plan->groups) fail("the convolution is too large");
        plan->outChannels = ws[1] * plan->groups;
        checkBias(c, plan->outChannels);
        if (p_.outputShape && p_.outputShape->size() != rank) fail("output_shape must have the rank of x");
        for (std::size_t d = 2 - spatial; d < 2; ++d) {
            const std::size_t span = plan->dilation[d] * (plan->kernel[d] - 1) + 1;
            const std::size_t n = plan->in[d], s = plan->stride[d];
            if (n == 0) fail("x has an empty spatial dimension");
            const std::size_t full = (n - 1) * s + span;
            std::size_t size = 0, before = 0;
            if (p_.outputShape) {
                const std::int64_t wanted = (*p_.outputShape)[d - (2 - spatial) + 2];
                if (wanted < 1 || wanted > (std::int64_t{1} << 40)) fail("output_shape holds " + std::to_string(wanted));
                size = static_cast<std::size_t>(wanted);
            }
            if (p_.padType == PadType::custom) {
                before = static_cast<std::size_t>(customPad(d, 0, spatial));
                const std::size_t trimmed = before + static_cast<std::size_t>(customPad(d, 1, spatial));
                if (trimmed >= full) fail("the padding removes the whole output");
                if (!p_.outputShape) size = full - trimmed;
            } else if (p_.padType == PadType::same || p_.padType == PadType::sameLower) {
                if (!p_.outputShape) size = n * s;
                const std::size_t total = full > size ? full - size : 0;
                before = p_.padType == PadType::same ? total / 2 : total - total / 2;
            } else if (!p_.outputShape) {
                size = full;
            }
            plan->out[d] = size;
            plan->padBefore[d] = static_cast<std::ptrdiff_t>(before);
        }
        const std::size_t rows = ws[1] * plan->kernelPlane();
        if (rows > dsp::maxGemmDimension) fail("the convolution is too large");
        plan->columnBlock = std::clamp<std::size_t>(columnBlockElements / rows, std::min<std::size_t>(64, plan->inPlane()),
                                                    std::max<std::size_t>(plan->inPlane(), 1));
        // Over few positions, room for the product before it is turned around as well.
        plan->scratchBytes = (byPositions(plan->inPlane()) ? 2 : 1) * rows * plan->columnBlock * storageSize(type_);
        out[0] = outputShape(*plan, rank);
        if (p_.outputShape) {
            for (std::size_t d = 0; d < 2; ++d) {
                if ((*p_.outputShape)[d] != static_cast<std::int64_t>(out[0][d]))
                    fail("output_shape must start with [batch, output channels]");
            }
        }
        return plan;
    }

    template <typename T>
    void compute(const Frame& f, const ConvPlan& p) const {
        const T* x = f.at<const T>(reads[0]);
        const T* w = f.at<const T>(reads[1]);
        T* out = f.at<T>(writes[0]);
        fillBias(f, p, out);
        const std::size_t inG = p.inChannels / p.groups, outG = p.outChannels / p.groups;
        const std::size_t rows = outG * p.kernelPlane(), plane = p.inPlane();
        if (plane == 0 || rows == 0 || p.outPlane() == 0) return;
        auto* columns = static_cast<T*>(f.scratch);
        // A constant weight over few positions is packed, so that it is read as one stream; the
        // product then has a row per position and is turned around.
        const std::vector<dsp::PackedMatrix>* packed = nullptr;
        if constexpr (std::is_same_v<T, float>) {
            if (inG > 0 && byPositions(plane)) packed = &packedGroups(w, inG, rows, false, inG * rows);
        }
        const std::size_t blocks = (plane + p.columnBlock - 1) / p.columnBlock;
        for (std::size_t b = 0; b < p.batch; ++b) {
            for (std::size_t g = 0; g < p.groups; ++g) {
                const T* xg = x + (b * p.inChannels + g * inG) * plane;
                const T* wg = w + g * inG * rows;
                T* og = out + (b * p.outChannels + g * outG) * p.outPlane();
                // From the last block to the first: see addRows.
                for (std::size_t block = blocks; block-- > 0;) {
                    const std::size_t first = block * p.columnBlock, count = std::min(p.columnBlock, plane - first);
                    // columns [outG·taps, positions] = W^T · x, W being [inG, outG·taps].
                    if (inG == 0) {
                        std::fill(columns, columns + rows * count, T{0});
                    } else if constexpr (std::is_same_v<T, float>) {
                        if (packed) {
                            float* byPosition = columns + rows * count;
                            dsp::gemm(true, count, xg + first, plane, (*packed)[g], byPosition, rows);
                            dsp::transpose(byPosition, count, rows, rows, columns, count);
                        } else if (constantWeight_) {
                            dsp::gemm(packedTransposedWeight(w, inG, rows)[g], count, xg + first, plane, columns, count);
                        } else {
                            dsp::gemm(true, false, rows, count, inG, wg, rows, xg + first, plane, 0.0f, columns, count);
                        }
                    } else {
                        dsp::gemm(true, false, rows, count, inG, wg, rows, xg + first, plane, T{0}, columns, count);
                    }
                    addRows(p, columns, outG, first, count, og);
                }
            }
        }
    }

    // Each group's constant weight turned around ([outG·taps, inG]) and packed as a product's left
    // operand, the first time a product over many positions needs it, so that no prediction
    // copies it again. The constant itself stays: products over few positions read it.
    const std::vector<dsp::PackedLeftMatrix>& packedTransposedWeight(const float* w, std::size_t inG, std::size_t rows) const {
        std::call_once(transposedOnce_, [&] {
            for (std::size_t g = 0; g < static_cast<std::size_t>(p_.groups); ++g) {
                struct Source {
                    const float* w;  // [inG, rows]
                    std::size_t inG, rows;
                } source{w + g * inG * rows, inG, rows};
                transposed_.emplace_back(
                    rows, inG,
                    [](const void* context, std::size_t first, std::size_t count, float* out) {
                        const auto& s = *static_cast<const Source*>(context);
                        for (std::size_t r = 0; r < count; ++r) {
                            for (std::size_t c = 0; c < s.inG; ++c) out[r * s.inG + c] = s.w[c * s.rows + first + r];
                        }
                    },
                    &source);
            }
        });
        return transposed_;
    }

    mutable std::once_flag transposedOnce_;
    mutable std::vector<dsp::PackedLeftMatrix> transposed_;

    // Adds the columns, a row per output channel and tap over the input positions [first, first +
    // count), into the outputs they land on: a run of one input row lands on every stride-th
    // output of one output row. Tap by tap, and the blocks from the last to the first, so that
    // every output meets its taps in ascending order, as when they are added one at a time.
    template <typename T>
    static void addRows(const ConvPlan& p, const T* columns, std::size_t channels, std::size_t first, std::size_t count, T* out) {
        const std::size_t taps = p.kernelPlane(), width = p.in[1], s = p.stride[1];
        parallelItems(channels, count * taps, [&](std::size_t firstChannel, std::size_t lastChannel) {
            for (std::size_t ch = firstChannel; ch < lastChannel; ++ch) {
                T* plane = out + ch * p.outPlane();
                for (std::size_t tap = 0; tap < taps; ++tap) {
                    const std::size_t kh = tap / p.kernel[1], kw = tap % p.kernel[1];
                    const std::ptrdiff_t offset = static_cast<std::ptrdiff_t>(kw * p.dilation[1]) - p.padBefore[1];
                    // The input columns whose output column exists.
                    const TapRange inside = insideRange(width, p.out[1], s, offset);
                    const T* row = columns + (ch * taps + tap) * count;
                    for (std::size_t i = 0; i < count;) {
                        const std::size_t position = first + i, ih = position / width, iw = position % width;
                        const std::size_t run = std::min(count - i, width - iw);
                        const std::ptrdiff_t oh = static_cast<std::ptrdiff_t>(ih * p.stride[0] + kh * p.dilation[0]) - p.padBefore[0];
                        const std::size_t from = std::clamp(inside.first, iw, iw + run), to = std::clamp(inside.last, from, iw + run);
                        if (oh >= 0 && oh < static_cast<std::ptrdiff_t>(p.out[0]) && from < to) {
                            const T* source = row + i + (from - iw);
                            T* target = plane + static_cast<std::size_t>(oh) * p.out[1] +
                                        static_cast<std::size_t>(static_cast<std::ptrdiff_t>(from * s) + offset);
                            if constexpr (std::is_same_v<T, float>) {
                                dsp::math::addStrided(source, to - from, target, s);
                            } else {
                                for (std::size_t k = 0; k < to - from; ++k) target[k * s] += source[k];
                            }
                        }
                        i += run;
                    }
                }
            }
        });
    }
};

// The constant weight of a convolution that runs as a product whatever its input, packed per group
// as the product's left operand ([outG, inG·taps]), so no prediction copies it; the kernel keeps
// only the packed copy. Empty when not so.
std::vector<dsp::PackedLeftMatrix> packedProductWeight(KernelArgs& a, ValueId weight, const ConvParameters& p) {
    if (!a.isConstant(weight) || storageOf(a.dtype(weight)) != Storage::f32) return {};
    const Constant& c = a.storedConstant(weight);
    const Shape& ws = c.shape;
    if (ws.size() != 3 && ws.size() != 4) return {};
    const auto groups = static_cast<std::size_t>(p.groups);
    const std::size_t outG = ws[0] / groups, inG = ws[1];
    std::size_t taps = 1;
    for (std::size_t d = 2; d < ws.size(); ++d) {
        if (ws[d] == 0 || ws[d] > dsp::maxGemmDimension / taps) return {};
        taps *= ws[d];
    }
    // Pointwise whatever the input (every kernel size and stride 1, no padding), or with enough
    // weights per output that few taps are not summed from the input directly.
    auto other = [](const std::optional<std::vector<std::int64_t>>& values, std::int64_t expected) {
        return values && std::any_of(values->begin(), values->end(), [&](std::int64_t v) { return v != expected; });
    };
    const bool pointwise = taps == 1 && !other(p.strides, 1) && !(p.padType == PadType::custom && other(p.pad, 0));
    if (!pointwise && inG * taps <= fewTaps) return {};
    // Not one the kernel runs directly (one input channel per group, few outputs) or by windows
    // (one output per group).
    if (ws[0] % groups != 0 || outG <= 1 || (inG == 1 && ws[0] <= 4 * groups)) return {};
    if (outG > dsp::maxGemmDimension || inG > dsp::maxGemmDimension / taps) return {};
    const std::size_t rows = inG * taps;
    a.copiedConstant(weight);
    std::vector<dsp::PackedLeftMatrix> packed;
    // A weight mapped from the file is in memory only while it is packed; one held as halves is
    // widened a tile of rows at a time, so its floats never exist whole.
    if (c.data.data() == nullptr && c.halves.size() > 0) {
        c.halves.populate();
        for (std::size_t g = 0; g < groups; ++g) {
            const std::pair<const dsp::Half*, std::size_t> source{static_cast<const dsp::Half*>(c.halves.data()) + g * outG * rows, rows};
            packed.emplace_back(
                outG, rows,
                [](const void* context, std::size_t first, std::size_t count, float* out) {
                    const auto* r = static_cast<const std::pair<const dsp::Half*, std::size_t>*>(context);
                    dsp::convertHalfToFloat(r->first + first * r->second, out, count * r->second);
                },
                &source);
        }
        c.halves.dropPages();
        return packed;
    }
    c.data.populate();
    const auto* w = static_cast<const float*>(c.data.data());
    for (std::size_t g = 0; g < groups; ++g) packed.emplace_back(w + g * outG * rows, outG, rows, rows);
    c.data.dropPages();
    return packed;
}

template <bool transposed>
std::unique_ptr<Kernel> makeConv(KernelArgs& a) {
    const ValueId x = a.value("x");
    const ValueId weight = a.value("weight");
    const ValueId bias = a.optional("bias");
    a.requireFloat(x, "x");
    a.requireSameType(x, weight, "x and weight");
    if (bias != noValue) a.requireSameType(x, bias, "x and bias");
    ConvParameters parameters = readParameters(a, transposed);
    a.expectOutputs(1);
    a.expectOutputType(0, a.dtype(x));
    // A constant weight may be packed for products over few positions (but is kept, unless it is
    // packed at load).
    const bool constantWeight = a.isConstant(weight);
    if constexpr (transposed) {
        return a.finish(std::make_unique<ConvTransposeKernel>(std::move(parameters), bias != noValue, a.dtype(x), constantWeight));
    } else {
        auto packed = packedProductWeight(a, weight, parameters);
        auto kernel = std::make_unique<ConvKernel>(std::move(parameters), bias != noValue, a.dtype(x), constantWeight);
        kernel->usePackedWeight(std::move(packed));
        return a.finish(std::move(kernel));
    }
}

}  // namespace

void addConvolutionKernels(std::map<std::string, KernelFactory>& f) {
    f["conv"] = &makeConv<false>;
    f["conv_transpose"] = &makeConv<true>;
}

}  // namespace platform::ml::interpreter
