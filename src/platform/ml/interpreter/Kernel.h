#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/dsp/ComputeThreads.h"
#include "platform/dsp/Gemm.h"
#include "platform/dsp/VectorMath.h"
#include "platform/ml/MultiArray.h"
#include "platform/ml/interpreter/Program.h"
#include "platform/ml/interpreter/Tensor.h"

namespace platform::ml::interpreter {

using ValueId = std::int32_t;
constexpr ValueId noValue = -1;

class Kernel;

struct ValueInfo {
    enum class Kind { input, state, constant, computed };
    std::string name;
    DType dtype = DType::fp32;
    TypeSpec declared;
    SourceLocation location;
    Kind kind = Kind::computed;
    int index = -1;  // position among inputs, states or constants
};

// The checked form of a program's main function: every value, the constants' data and one
// kernel per operation, in program order.
struct Graph {
    std::vector<ValueInfo> values;
    std::vector<Constant> constants;
    std::vector<std::unique_ptr<Kernel>> kernels;
    std::vector<ValueId> inputs;
    std::vector<ValueId> states;
    std::vector<ValueId> outputs;
    // Some output shape depends on data computed while the program runs, so shapes are worked
    // out during every prediction instead of once per input shape.
    bool dynamic = false;

    ~Graph();
};

// Checks a parsed function and builds its graph; constants' blobs are read relative to the
// bundle folder. Throws ModelError.
std::unique_ptr<Graph> buildGraph(const Function& function, const std::filesystem::path& bundleFolder);

// What a kernel's shape inference sees: every value's shape, and the data of constants (and,
// for dynamic programs, of values already computed).
class ShapeContext {
public:
    ShapeContext(const Graph& graph, const std::vector<Shape>& shapes, const std::vector<void*>& data)
        : graph_(graph), shapes_(shapes), data_(data) {}
    const Shape& shape(ValueId v) const { return shapes_[static_cast<std::size_t>(v)]; }
    DType dtype(ValueId v) const { return graph_.values[static_cast<std::size_t>(v)].dtype; }
    bool hasData(ValueId v) const { return data_[static_cast<std::size_t>(v)] != nullptr; }
    const void* data(ValueId v) const { return data_[static_cast<std::size_t>(v)]; }
    std::vector<std::int64_t> integers(ValueId v) const;
    double number(ValueId v) const;

private:
    const Graph& graph_;
    const std::vector<Shape>& shapes_;
    const std::vector<void*>& data_;
};

// Per-plan data a kernel works out in inference and reads when it runs.
struct StepData {
    virtual ~StepData() = default;
    std::size_t scratchBytes = 0;  // memory the step may use while it runs
};

// What a running kernel sees: one data pointer per value (storage form, row-major).
struct Frame {
    void** pointers;
    const Shape* shapes;
    void* scratch;
    const std::vector<MultiArray>* states;

    template <typename T>
    T* at(ValueId v) const {
        return static_cast<T*>(pointers[v]);
    }
    const Shape& shape(ValueId v) const { return shapes[v]; }
};

// An element-wise function on floats (dsp::math), applied in place when out == in.
using ElementwiseFunction = void (*)(const float* in, float* out, std::size_t count);

class Kernel {
public:
    virtual ~Kernel() = default;
    // Output shapes from input shapes; throws through fail() when they do not fit.
    virtual std::unique_ptr<StepData> infer(const ShapeContext& context, std::vector<Shape>& outputs) const = 0;
    virtual void run(const Frame& frame, const StepData* data) const = 0;
    // The single output is the first input's memory under another shape.
    virtual bool isAlias() const { return false; }
    // An alias whose output is the input's elements in the same order (a reshape, say), so that
    // the input may be computed straight into memory meant for the output.
    virtual bool keepsOrder() const { return false; }
    // The single output has the first input's shape and may be computed over that input's memory:
    // run() leaves alone what it finds there and changes only what differs.
    virtual bool updatesFirstInput() const { return false; }
    // An element-wise kernel on floats: the function it applies to its first input.
    virtual ElementwiseFunction activation() const { return nullptr; }
    // A producer of floats that can apply `f` to its output as it finishes it, instead of a
    // separate kernel doing so; false when it cannot.
    virtual bool fuseActivation(ElementwiseFunction) { return false; }
    // A transpose: the permutation of its input's axes it applies (null for other kernels).
    virtual const std::vector<std::int64_t>* transposition() const { return nullptr; }
    // Whether the kernel can read input `input`, which a transpose by `perm` produces, from the
    // transpose's input memory instead (the transpose then only names that memory); and
    // switching it to do so.
    virtual bool canReadTransposed(std::size_t /*input*/, const std::vector<std::int64_t>& /*perm*/) const { return false; }
    virtual void readTransposed(std::size_t /*input*/, const std::vector<std::int64_t>& /*perm*/) {}

    [[noreturn]] void fail(const std::string& message) const;     // a program fault
    [[noreturn]] void failRun(const std::string& message) const;  // bad data while running

    std::vector<ValueId> reads;
    std::vector<ValueId> writes;
    // Constants among the reads whose data the kernel copied at load (packed weights) and never
    // reads while it runs.
    std::vector<ValueId> copiedReads;
    std::string op;
    std::string label;  // the statement's name
    SourceLocation location;
};

// An operation's arguments while its kernel is built; every argument must be used. The
// kernel's reads list the arguments' values in the order the kernel first asked for them.
class KernelArgs {
public:
    struct Binding {
        std::string name;
        SourceLocation location;
        std::vector<ValueId> values;
        bool isTuple = false;
    };
    KernelArgs(Graph& graph, const Statement& statement, std::vector<Binding> bindings, std::vector<ValueId> outputs);

    const std::string& op() const { return statement_.op; }
    Graph& graph() { return graph_; }
    bool has(const char* name) const;
    ValueId value(const char* name);
    ValueId optional(const char* name);
    std::vector<ValueId> values(const char* name);
    DType dtype(ValueId v) const { return graph_.values[static_cast<std::size_t>(v)].dtype; }
    bool isConstant(ValueId v) const { return graph_.values[static_cast<std::size_t>(v)].kind == ValueInfo::Kind::constant; }
    // A constant's data in storage form (fp16 as floats).
    const Constant& constant(ValueId v) const;
    // As the program holds it: an fp16 weight may still be halves (Constant::halves).
    Constant& storedConstant(ValueId v) const;

    // Parameters that must be constants.
    std::optional<std::int64_t> constInt(const char* name);
    std::int64_t constInt(const char* name, std::int64_t fallback);
    std::optional<std::vector<std::int64_t>> constInts(const char* name);
    std::optional<std::vector<bool>> constBools(const char* name);
    bool constBool(const char* name, bool fallback);
    std::string constString(const char* name, const std::string& fallback);
    std::optional<double> constNumber(const char* name);
    // A value whose data decides an output shape; the program becomes dynamic unless it is constant.
    ValueId sizeValue(const char* name, bool required = true);
    // The kernel keeps its own copy of this constant (a packed weight); the program may let the
    // original go once no other kernel reads it.
    void copiedConstant(ValueId v) { copied_.push_back(v); }

    std::size_t outputCount() const { return outputs_.size(); }
    ValueId output(std::size_t i) const { return outputs_[i]; }
    DType outputType(std::size_t i) const { return dtype(outputs_[i]); }
    void expectOutputs(std::size_t count);
    void expectOutputType(std::size_t i, DType type);
    // Every input must have this data type class.
    void requireFloat(ValueId v, const char* name);
    void requireNumeric(ValueId v, const char* name);   // not bool or string
    void requireInteger(ValueId v, const char* name);   // an integer type
    void requireBool(ValueId v, const char* name);
    void requireSameType(ValueId a, ValueId b, const char* names);

    [[noreturn]] void fail(const std::string& message) const;
    [[noreturn]] void failArgument(const char* name, const std::string& message) const;

    // Hands the bindings to the kernel and rejects arguments nobody asked for.
    std::unique_ptr<Kernel> finish(std::unique_ptr<Kernel> kernel);

private:
    const Binding* find(const char* name) const;
    Graph& graph_;
    const Statement& statement_;
    std::vector<Binding> bindings_;
    std::vector<ValueId> outputs_;
    std::vector<std::string> used_;  // in the order the kernel asked for them
    std::vector<ValueId> copied_;
    void markUsed(const char* name);
};

using KernelFactory = std::unique_ptr<Kernel> (*)(KernelArgs&);
const std::map<std::string, KernelFactory>& kernelFactories();

// Kernel families (one file each) add their factories here.
void addElementwiseKernels(std::map<std::string, KernelFactory>& factories);
void addShapeKernels(std::map<std::string, KernelFactory>& factories);
void addReductionKernels(std::map<std::string, KernelFactory>& factories);
void addLinearKernels(std::map<std::string, KernelFactory>& factories);
void addIndexKernels(std::map<std::string, KernelFactory>& factories);
void addStateKernels(std::map<std::string, KernelFactory>& factories);
void addRecurrentKernels(std::map<std::string, KernelFactory>& factories);
void addPoolingKernels(std::map<std::string, KernelFactory>& factories);
void addSliceUpdateKernels(std::map<std::string, KernelFactory>& factories);
void addConvolutionKernels(std::map<std::string, KernelFactory>& factories);
void addNormalizationKernels(std::map<std::string, KernelFactory>& factories);

// A constant weight of single-precision products packed once at load (the kernel keeps the copy:
// see KernelArgs::copiedConstant), or nothing when `weight` is not a constant 2-D float matrix.
// `transposed`: the weight is stored [columns, rows] (a linear layer's [out, in]).
std::optional<dsp::PackedMatrix> packedWeight(KernelArgs& a, ValueId weight, bool transposed);

// A fused activation as a GEMM epilogue's finishing step: `context` points at the ElementwiseFunction.
inline void applyActivation(float* values, std::size_t count, const void* context) {
    (*static_cast<const ElementwiseFunction*>(context))(values, values, count);
}
// A fused activation in a GEMM epilogue: relu as the values are written, the others as a
// finishing step (`activation` must outlive the product).
inline void addActivation(dsp::GemmEpilogue& epilogue, const ElementwiseFunction& activation) {
    if (!activation) return;
    if (activation == &dsp::math::relu) {
        epilogue.rectify = true;
    } else {
        epilogue.finish = &applyActivation;
        epilogue.context = &activation;
    }
}
// A fused activation applied over a whole output, on the compute threads.
void applyActivationOver(ElementwiseFunction activation, float* values, std::size_t count);

// read_state, slice_update of the value read and coreml_update_state of the result, with nothing
// else seeing the state in between, become one write of the slice into the state's own memory
// (a decoder's key/value cache row), for states not held in half precision.
void writeStateSlicesInPlace(Graph& graph);

// Gives `kernel` the reads, writes and names of the kernel it replaces.
void takeNamesOf(Kernel& kernel, const Kernel& replaced);
// A kernel whose output is its first input's memory, in place of `replaced` (same reads,
// writes and names).
std::unique_ptr<Kernel> makeAliasOf(const Kernel& replaced);
// In place of a transpose whose readers read its input's memory themselves: the output is that
// memory, with the transposed shape.
std::unique_ptr<Kernel> makeTransposedView(const Kernel& replaced);

// Shared helpers.
// Runs body(first, last) over [0, count) items of about `work` element operations each, split
// over the compute threads in pieces large enough to be worth handing over.
template <typename F>
void parallelItems(std::size_t count, std::size_t work, F&& body) {
    constexpr std::size_t piece = std::size_t{1} << 15;
    dsp::parallelFor(count, std::max<std::size_t>(1, piece / std::max<std::size_t>(work, 1)), std::forward<F>(body));
}

// `count` values of `type` in storage form, as integers; floats must be whole numbers.
std::vector<std::int64_t> integerValues(const void* data, DType type, std::size_t count);
// Negative axes count from the end; throws through `kernel` when out of range.
std::size_t normalizedAxis(const Kernel& kernel, std::int64_t axis, std::size_t rank);
Shape broadcastShapes(const Kernel& kernel, const std::vector<const Shape*>& shapes);
std::vector<std::size_t> rowMajorStrides(const Shape& shape);

}  // namespace platform::ml::interpreter
