#include "platform/ml/interpreter/Kernel.h"

#include <algorithm>
#include <cmath>
#include <type_traits>

#include "platform/ml/ModelError.h"

namespace platform::ml::interpreter {

Graph::~Graph() = default;

namespace {

template <typename T>
std::vector<std::int64_t> readIntegers(const void* data, std::size_t count) {
    std::vector<std::int64_t> out(count);
    const T* p = static_cast<const T*>(data);
    for (std::size_t i = 0; i < count; ++i) {
        if constexpr (std::is_floating_point_v<T>) {
            // Sizes written as floats must be whole numbers in range.
            if (!(p[i] >= -9.0e18 && p[i] <= 9.0e18) || std::trunc(p[i]) != p[i]) {
                throw ModelError::predictionFailed("a size is not a whole number");
            }
        }
        out[i] = static_cast<std::int64_t>(p[i]);
    }
    return out;
}

}  // namespace

std::vector<std::int64_t> integerValues(const void* data, DType type, std::size_t count) {
    switch (storageOf(type)) {
        case Storage::f32: return readIntegers<float>(data, count);
        case Storage::f64: return readIntegers<double>(data, count);
        case Storage::i32: return readIntegers<std::int32_t>(data, count);
        case Storage::i64: return readIntegers<std::int64_t>(data, count);
        case Storage::text: break;
    }
    throw ModelError::predictionFailed("a size is given as text");
}

std::vector<std::int64_t> ShapeContext::integers(ValueId v) const {
    const void* p = data(v);
    if (!p) throw ModelError::predictionFailed("internal: the data of \"" + graph_.values[static_cast<std::size_t>(v)].name + "\" is not known yet");
    return integerValues(p, dtype(v), checkedCount(shape(v)));
}

double ShapeContext::number(ValueId v) const {
    const void* p = data(v);
    if (!p || checkedCount(shape(v)) != 1) throw ModelError::predictionFailed("internal: expected a known scalar");
    switch (storageOf(dtype(v))) {
        case Storage::f32: return *static_cast<const float*>(p);
        case Storage::f64: return *static_cast<const double*>(p);
        case Storage::i32: return *static_cast<const std::int32_t*>(p);
        case Storage::i64: return static_cast<double>(*static_cast<const std::int64_t*>(p));
        case Storage::text: break;
    }
    throw ModelError::predictionFailed("a number is given as text");
}

void Kernel::fail(const std::string& message) const {
    std::string where = "'" + op + "'";
    if (!label.empty()) where += " (\"" + label + "\")";
    throw ModelError::invalidProgram(location.line, location.column, op, where + ": " + message);
}

void Kernel::failRun(const std::string& message) const {
    std::string where = op;
    if (!label.empty()) where += " \"" + label + "\"";
    throw ModelError::predictionFailed(where + " at line " + std::to_string(location.line) + ": " + message);
}

KernelArgs::KernelArgs(Graph& graph, const Statement& statement, std::vector<Binding> bindings, std::vector<ValueId> outputs)
    : graph_(graph), statement_(statement), bindings_(std::move(bindings)), outputs_(std::move(outputs)) {}

const KernelArgs::Binding* KernelArgs::find(const char* name) const {
    for (const auto& b : bindings_) {
        if (b.name == name) return &b;
    }
    return nullptr;
}

bool KernelArgs::has(const char* name) const { return find(name) != nullptr; }

ValueId KernelArgs::value(const char* name) {
    const ValueId v = optional(name);
    if (v == noValue) fail(std::string("missing argument '") + name + "'");
    return v;
}

ValueId KernelArgs::optional(const char* name) {
    const Binding* b = find(name);
    if (!b) return noValue;
    markUsed(name);
    if (b->isTuple) failArgument(name, "expected a single value, not a tuple");
    return b->values[0];
}

std::vector<ValueId> KernelArgs::values(const char* name) {
    const Binding* b = find(name);
    if (!b) fail(std::string("missing argument '") + name + "'");
    markUsed(name);
    return b->values;
}

const Constant& KernelArgs::constant(ValueId v) const {
    Constant& c = storedConstant(v);
    widenHalves(c);
    return c;
}

Constant& KernelArgs::storedConstant(ValueId v) const {
    return graph_.constants[static_cast<std::size_t>(graph_.values[static_cast<std::size_t>(v)].index)];
}

std::optional<std::vector<std::int64_t>> KernelArgs::constInts(const char* name) {
    const ValueId v = optional(name);
    if (v == noValue) return std::nullopt;
    if (!isConstant(v)) failArgument(name, "must be a constant");
    if (!isInteger(dtype(v))) failArgument(name, "must hold integers");
    const Constant& c = constant(v);
    const std::size_t n = c.shape.empty() ? 1 : checkedCount(c.shape);
    std::vector<std::int64_t> out(n);
    for (std::size_t i = 0; i < n; ++i) {
        out[i] = storageOf(c.dtype) == Storage::i32 ? static_cast<const std::int32_t*>(c.data.data())[i]
                                                    : static_cast<const std::int64_t*>(c.data.data())[i];
    }
    return out;
}

std::optional<std::int64_t> KernelArgs::constInt(const char* name) {
    auto list = constInts(name);
    if (!list) return std::nullopt;
    if (list->size() != 1) failArgument(name, "must be a single integer");
    return (*list)[0];
}

std::int64_t KernelArgs::constInt(const char* name, std::int64_t fallback) { return constInt(name).value_or(fallback); }

std::optional<std::vector<bool>> KernelArgs::constBools(const char* name) {
    const ValueId v = optional(name);
    if (v == noValue) return std::nullopt;
    if (!isConstant(v)) failArgument(name, "must be a constant");
    if (dtype(v) != DType::boolean) failArgument(name, "must hold bools");
    const Constant& c = constant(v);
    const std::size_t n = checkedCount(c.shape);
    std::vector<bool> out(n);
    for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<const std::int32_t*>(c.data.data())[i] != 0;
    return out;
}

bool KernelArgs::constBool(const char* name, bool fallback) {
    auto list = constBools(name);
    if (!list) return fallback;
    if (list->size() != 1) failArgument(name, "must be a single bool");
    return (*list)[0];
}

std::string KernelArgs::constString(const char* name, const std::string& fallback) {
    const ValueId v = optional(name);
    if (v == noValue) return fallback;
    if (!isConstant(v) || dtype(v) != DType::string) failArgument(name, "must be a constant string");
    return constant(v).text;
}

std::optional<double> KernelArgs::constNumber(const char* name) {
    const ValueId v = optional(name);
    if (v == noValue) return std::nullopt;
    if (!isConstant(v)) failArgument(name, "must be a constant");
    const Constant& c = constant(v);
    if (checkedCount(c.shape) != 1) failArgument(name, "must be a single number");
    switch (storageOf(c.dtype)) {
        case Storage::f32: return *static_cast<const float*>(c.data.data());
        case Storage::f64: return *static_cast<const double*>(c.data.data());
        case Storage::i32: return *static_cast<const std::int32_t*>(c.data.data());
        case Storage::i64: return static_cast<double>(*static_cast<const std::int64_t*>(c.data.data()));
        case Storage::text: break;
    }
    failArgument(name, "must be a number");
}

ValueId KernelArgs::sizeValue(const char* name, bool required) {
    const ValueId v = required ? value(name) : optional(name);
    if (v != noValue && !isConstant(v)) graph_.dynamic = true;
    return v;
}

void KernelArgs::expectOutputs(std::size_t count) {
    if (outputs_.size() != count) {
        fail("produces " + std::to_string(count) + " output" + (count == 1 ? "" : "s") + ", but " + std::to_string(outputs_.size()) +
             (outputs_.size() == 1 ? " is" : " are") + " declared");
    }
}

void KernelArgs::expectOutputType(std::size_t i, DType type) {
    if (outputType(i) != type) {
        const auto& out = statement_.outputs[i];
        throw ModelError::invalidProgram(out.location.line, out.location.column, out.name,
                                         "'" + op() + "' produces " + std::string(dtypeName(type)) + ", but \"" + out.name +
                                             "\" is declared " + std::string(dtypeName(outputType(i))));
    }
}

void KernelArgs::requireFloat(ValueId v, const char* name) {
    if (!isFloat(dtype(v))) failArgument(name, "must be fp16, fp32 or fp64, not " + std::string(dtypeName(dtype(v))));
}
void KernelArgs::requireNumeric(ValueId v, const char* name) {
    if (!isFloat(dtype(v)) && !isInteger(dtype(v))) failArgument(name, "must be numeric, not " + std::string(dtypeName(dtype(v))));
}
void KernelArgs::requireInteger(ValueId v, const char* name) {
    if (!isInteger(dtype(v))) failArgument(name, "must be an integer type, not " + std::string(dtypeName(dtype(v))));
}
void KernelArgs::requireBool(ValueId v, const char* name) {
    if (dtype(v) != DType::boolean) failArgument(name, "must be bool, not " + std::string(dtypeName(dtype(v))));
}
void KernelArgs::requireSameType(ValueId a, ValueId b, const char* names) {
    if (dtype(a) != dtype(b)) {
        fail(std::string(names) + " must have the same data type (" + std::string(dtypeName(dtype(a))) + " and " +
             std::string(dtypeName(dtype(b))) + ")");
    }
}

void KernelArgs::fail(const std::string& message) const {
    std::string where = "'" + op() + "'";
    if (!statement_.nameAttribute.empty()) where += " (\"" + statement_.nameAttribute + "\")";
    throw ModelError::invalidProgram(statement_.opLocation.line, statement_.opLocation.column, op(), where + ": " + message);
}

void KernelArgs::failArgument(const char* name, const std::string& message) const {
    const Binding* b = find(name);
    const SourceLocation at = b ? b->location : statement_.opLocation;
    throw ModelError::invalidProgram(at.line, at.column, name, "argument '" + std::string(name) + "' of '" + op() + "' " + message);
}

void KernelArgs::markUsed(const char* name) {
    if (std::find(used_.begin(), used_.end(), name) == used_.end()) used_.emplace_back(name);
}

std::unique_ptr<Kernel> KernelArgs::finish(std::unique_ptr<Kernel> kernel) {
    for (const auto& b : bindings_) {
        if (std::find(used_.begin(), used_.end(), b.name) == used_.end()) {
            throw ModelError::invalidProgram(b.location.line, b.location.column, b.name,
                                             "'" + op() + "' has no argument named '" + b.name + "'");
        }
    }
    for (const auto& name : used_) {
        for (ValueId v : find(name.c_str())->values) kernel->reads.push_back(v);
    }
    kernel->writes = outputs_;
    kernel->copiedReads = copied_;
    kernel->op = statement_.op;
    kernel->label = statement_.nameAttribute;
    kernel->location = statement_.opLocation;
    return kernel;
}

const std::map<std::string, KernelFactory>& kernelFactories() {
    static const std::map<std::string, KernelFactory> factories = [] {
        std::map<std::string, KernelFactory> f;
        addElementwiseKernels(f);
        addShapeKernels(f);
        addReductionKernels(f);
        addLinearKernels(f);
        addIndexKernels(f);
        addStateKernels(f);
        addRecurrentKernels(f);
        addPoolingKernels(f);
        addSliceUpdateKernels(f);
        addConvolutionKernels(f);
        addNormalizationKernels(f);
        return f;
    }();
    return factories;
}

std::optional<dsp::PackedMatrix> packedWeight(KernelArgs& a, ValueId weight, bool transposed) {
    if (!a.isConstant(weight) || storageOf(a.dtype(weight)) != Storage::f32) return std::nullopt;
    const Constant& c = a.storedConstant(weight);
    if (c.shape.size() != 2 || c.shape[0] > dsp::maxGemmDimension || c.shape[1] > dsp::maxGemmDimension) return std::nullopt;
    const std::size_t rows = transposed ? c.shape[1] : c.shape[0], columns = transposed ? c.shape[0] : c.shape[1];
    a.copiedConstant(weight);
    // A weight mapped from the file is in memory only while it is packed.
    c.data.populate();
    AlignedBuffer widened;
    dsp::PackedMatrix packed(floatsOf(c, widened), rows, columns, c.shape[1], transposed);
    c.data.dropPages();
    return packed;
}

void applyActivationOver(ElementwiseFunction activation, float* values, std::size_t count) {
    parallelItems(count, 8, [&](std::size_t first, std::size_t last) { activation(values + first, values + first, last - first); });
}

std::size_t normalizedAxis(const Kernel& kernel, std::int64_t axis, std::size_t rank) {
    const auto r = static_cast<std::int64_t>(rank);
    if (axis < -r || axis >= r) kernel.fail("axis " + std::to_string(axis) + " is out of range for rank " + std::to_string(rank));
    return static_cast<std::size_t>(axis < 0 ? axis + r : axis);
}

Shape broadcastShapes(const Kernel& kernel, const std::vector<const Shape*>& shapes) {
    std::size_t rank = 0;
    for (const Shape* s : shapes) rank = std::max(rank, s->size());
    Shape out(rank, 1);
    for (const Shape* s : shapes) {
        const std::size_t offset = rank - s->size();
        for (std::size_t i = 0; i < s->size(); ++i) {
            const std::size_t d = (*s)[i];
            std::size_t& o = out[offset + i];
            if (d == o || d == 1) continue;
            if (o == 1) {
                o = d;
                continue;
            }
            std::string text;
            for (const Shape* t : shapes) text += (text.empty() ? "" : " and ") + shapeText(*t);
            kernel.fail("shapes " + text + " do not broadcast");
        }
    }
    return out;
}

std::vector<std::size_t> rowMajorStrides(const Shape& shape) {
    std::vector<std::size_t> strides(shape.size());
    std::size_t s = 1;
    for (std::size_t i = shape.size(); i-- > 0;) {
        strides[i] = s;
        s *= shape[i];
    }
    return strides;
}

}  // namespace platform::ml::interpreter
