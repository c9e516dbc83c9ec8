// lstm over a whole sequence, forward, reverse or both ways. The input projection of every step
// is one matrix product before the loop; each step then adds the recurrent product. Constant
// weights are packed once at load. Gates go through the vector math, whose results are the same
// on every instruction set.
#include <cstring>
#include <limits>

#include "platform/dsp/VectorMath.h"
#include "platform/ml/interpreter/Kernel.h"

namespace platform::ml::interpreter {

namespace {

enum class Activation { sigmoid, tanh, relu, linear };

// In place over n values.
void activate(Activation a, float* v, std::size_t n) {
    switch (a) {
        case Activation::sigmoid:
            return dsp::math::sigmoid(v, v, n);
        case Activation::tanh:
            return dsp::math::tanh(v, v, n);
        case Activation::relu:
            return dsp::math::relu(v, v, n);
        case Activation::linear:
            return;
    }
}

// Matrices of one direction, as positions in the kernel's reads, and packed when constant.
struct DirectionWeights {
    std::size_t inputWeights = 0, recurrentWeights = 0;
    std::optional<std::size_t> bias;
    std::optional<dsp::PackedMatrix> packedInput, packedRecurrent;
};

struct LstmPlan : StepData {
    std::size_t steps = 0, batch = 0, inputSize = 0, hidden = 0, directions = 1;
};

class LstmKernel : public Kernel {
public:
    struct Options {
        std::vector<DirectionWeights> weights;  // forward (or reverse) first, then backward
        bool reverse = false;                   // a single direction that runs backwards
        bool outputSequence = false;
        Activation gate = Activation::sigmoid, cell = Activation::tanh, output = Activation::tanh;
        DType type = DType::fp32;
    };
    explicit LstmKernel(Options options) : o_(std::move(options)) {}

    std::unique_ptr<StepData> infer(const ShapeContext& c, std::vector<Shape>& out) const override {
        const Shape& xs = c.shape(reads[0]);
        if (xs.size() != 3) fail("x must have shape [steps, batch, input], not " + shapeText(xs));
        auto plan = std::make_unique<LstmPlan>();
        plan->steps = xs[0];
        plan->batch = xs[1];
        plan->inputSize = xs[2];
        plan->directions = o_.weights.size();
        const Shape& recurrent = c.shape(reads[o_.weights[0].recurrentWeights]);
        if (recurrent.size() != 2 || recurrent[0] != 4 * recurrent[1])
            fail("weight_hh must have shape [4 × hidden, hidden], not " + shapeText(recurrent));
        plan->hidden = recurrent[1];
        const std::size_t h = plan->hidden, width = plan->directions * h;
        for (const auto& w : o_.weights) {
            if (c.shape(reads[w.inputWeights]) != Shape{4 * h, plan->inputSize}) {
                fail("weight_ih must have shape " + shapeText({4 * h, plan->inputSize}) + ", not " +
                     shapeText(c.shape(reads[w.inputWeights])));
            }
            if (c.shape(reads[w.recurrentWeights]) != Shape{4 * h, h}) fail("the recurrent weights of both directions must have one shape");
            if (w.bias && c.shape(reads[*w.bias]) != Shape{4 * h}) fail("bias must have shape " + shapeText({4 * h}));
        }
        for (std::size_t state : {std::size_t{1}, std::size_t{2}}) {
            const Shape& s = c.shape(reads[state]);
            if (s != Shape{1, plan->batch, width} && s != Shape{plan->batch, width}) {
                fail("initial states must have shape " + shapeText({1, plan->batch, width}) + ", not " + shapeText(s));
            }
        }
        for (std::size_t d : {plan->steps * plan->batch, 4 * h, plan->inputSize}) {
            if (d > dsp::maxGemmDimension) fail("a matrix dimension is too large");
        }
        plan->scratchBytes = (checkedCount({plan->steps * plan->batch, 4 * h}) + 2 * plan->batch * h) * sizeof(float);
        out[0] = {o_.outputSequence ? plan->steps : 1, plan->batch, width};
        out[1] = {1, plan->batch, width};
        out[2] = {1, plan->batch, width};
        return plan;
    }

    void run(const Frame& f, const StepData* data) const override {
        const auto& p = static_cast<const LstmPlan&>(*data);
        const std::size_t width = p.directions * p.hidden;
        float* y = f.at<float>(writes[0]);
        float* hOut = f.at<float>(writes[1]);
        float* cOut = f.at<float>(writes[2]);
        const std::size_t yCount = (o_.outputSequence ? p.steps : 1) * p.batch * width;
        std::memset(y, 0, yCount * sizeof(float));
        for (std::size_t d = 0; d < p.directions; ++d) runDirection(f, p, d, d == 1 || o_.reverse, y, hOut, cOut);
        for (std::size_t i = 0; i < 3; ++i) narrowToType(o_.type, f.pointers[writes[i]], i == 0 ? yCount : p.batch * width);
    }

private:
    void runDirection(const Frame& f, const LstmPlan& p, std::size_t d, bool backwards, float* y, float* hOut, float* cOut) const {
        const std::size_t H = p.hidden, G = 4 * H, B = p.batch, width = p.directions * H;
        const auto& w = o_.weights[d];
        float* gates = static_cast<float*>(f.scratch);
        float* h = gates + p.steps * B * G;
        float* c = h + B * H;
        const float* x = f.at<const float>(reads[0]);
        const float* h0 = f.at<const float>(reads[1]);
        const float* c0 = f.at<const float>(reads[2]);
        const float* wi = f.at<const float>(reads[w.inputWeights]);
        const float* wh = f.at<const float>(reads[w.recurrentWeights]);
        for (std::size_t b = 0; b < B; ++b) {
            std::memcpy(h + b * H, h0 + b * width + d * H, H * sizeof(float));
            std::memcpy(c + b * H, c0 + b * width + d * H, H * sizeof(float));
        }
        const std::size_t rows = p.steps * B;
        if (rows == 0) {
            writeFinal(p, d, h, c, y, hOut, cOut);
            return;
        }
        dsp::GemmEpilogue withBias;
        if (w.bias) withBias.columnBias = f.at<const float>(reads[*w.bias]);
        if (w.packedInput) {
            dsp::gemm(false, rows, x, p.inputSize, *w.packedInput, gates, G, withBias);
        } else {
            dsp::gemm(false, true, rows, G, p.inputSize, x, p.inputSize, wi, p.inputSize, 0.0f, gates, G, withBias);
        }
        for (std::size_t n = 0; n < p.steps; ++n) {
            const std::size_t t = backwards ? p.steps - 1 - n : n;
            float* g = gates + t * B * G;
            if (H > 0 && w.packedRecurrent) {
                dsp::gemm(false, B, h, H, *w.packedRecurrent, g, G, {}, true);
            } else if (H > 0) {
                dsp::gemm(false, true, B, G, H, h, H, wh, H, 1.0f, g, G);
            }
            // Gate order: input, forget, output, cell. The cell gate's slot then holds the new cell
            // state and its activation.
            for (std::size_t b = 0; b < B; ++b) {
                float* row = g + b * G;
                float* cell = c + b * H;
                float* hidden = h + b * H;
                activate(o_.gate, row, 3 * H);
                activate(o_.cell, row + 3 * H, H);
                for (std::size_t j = 0; j < H; ++j) {
                    cell[j] = row[H + j] * cell[j] + row[j] * row[3 * H + j];
                    row[3 * H + j] = cell[j];
                }
                activate(o_.output, row + 3 * H, H);
                for (std::size_t j = 0; j < H; ++j) hidden[j] = row[2 * H + j] * row[3 * H + j];
                if (o_.outputSequence) std::memcpy(y + (t * B + b) * width + d * H, hidden, H * sizeof(float));
            }
        }
        writeFinal(p, d, h, c, y, hOut, cOut);
    }

    void writeFinal(const LstmPlan& p, std::size_t d, const float* h, const float* c, float* y, float* hOut, float* cOut) const {
        const std::size_t H = p.hidden, width = p.directions * H;
        for (std::size_t b = 0; b < p.batch; ++b) {
            std::memcpy(hOut + b * width + d * H, h + b * H, H * sizeof(float));
            std::memcpy(cOut + b * width + d * H, c + b * H, H * sizeof(float));
            if (!o_.outputSequence) std::memcpy(y + b * width + d * H, h + b * H, H * sizeof(float));
        }
    }

    Options o_;
};

Activation activationNamed(KernelArgs& a, const char* name, const char* fallback) {
    const std::string text = a.constString(name, fallback);
    if (text == "sigmoid") return Activation::sigmoid;
    if (text == "tanh") return Activation::tanh;
    if (text == "relu") return Activation::relu;
    if (text == "linear") return Activation::linear;
    a.failArgument(name, "must be sigmoid, tanh, relu or linear, not \"" + text + "\"");
}

std::unique_ptr<Kernel> makeLstm(KernelArgs& a) {
    const ValueId x = a.value("x");
    a.requireFloat(x, "x");
    if (a.dtype(x) == DType::fp64) a.failArgument("x", "must be fp16 or fp32");
    std::vector<ValueId> inputs = {x, a.value("initial_h"), a.value("initial_c")};
    LstmKernel::Options options;
    options.type = a.dtype(x);
    auto add = [&](ValueId v, const char* name) {
        a.requireSameType(x, v, (std::string("x and ") + name).c_str());
        inputs.push_back(v);
        return inputs.size() - 1;
    };
    for (std::size_t i = 1; i < 3; ++i) a.requireSameType(x, inputs[i], "x and the initial states");
    const std::string direction = a.constString("direction", "forward");
    if (direction != "forward" && direction != "reverse" && direction != "bidirectional") {
        a.failArgument("direction", "must be forward, reverse or bidirectional, not \"" + direction + "\"");
    }
    auto weights = [&](const char* input, const char* recurrent, const char* bias) {
        DirectionWeights w;
        w.inputWeights = add(a.value(input), input);
        w.recurrentWeights = add(a.value(recurrent), recurrent);
        w.packedInput = packedWeight(a, inputs[w.inputWeights], true);
        w.packedRecurrent = packedWeight(a, inputs[w.recurrentWeights], true);
        if (const ValueId b = a.optional(bias); b != noValue) w.bias = add(b, bias);
        return w;
    };
    options.weights.push_back(weights("weight_ih", "weight_hh", "bias"));
    if (direction == "bidirectional") options.weights.push_back(weights("weight_ih_back", "weight_hh_back", "bias_back"));
    options.reverse = direction == "reverse";
    options.outputSequence = a.constBool("output_sequence", false);
    options.gate = activationNamed(a, "recurrent_activation", "sigmoid");
    options.cell = activationNamed(a, "cell_activation", "tanh");
    options.output = activationNamed(a, "activation", "tanh");
    for (const char* unsupported : {"peephole", "peephole_back", "clip"}) {
        if (a.has(unsupported)) a.failArgument(unsupported, "is not supported");
    }
    a.expectOutputs(3);
    for (std::size_t i = 0; i < 3; ++i) a.expectOutputType(i, a.dtype(x));
    auto kernel = a.finish(std::make_unique<LstmKernel>(std::move(options)));
    kernel->reads = inputs;
    return kernel;
}

}  // namespace

void addRecurrentKernels(std::map<std::string, KernelFactory>& f) {
    f["lstm"] = &makeLstm;
}

}  // namespace platform::ml::interpreter
