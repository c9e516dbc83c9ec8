#include <malloc.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <map>
#include <optional>
#include <unordered_map>

#include "platform/dsp/HalfFloat.h"
#include "platform/ml/ModelError.h"
#include "platform/ml/interpreter/BlobFile.h"
#include "platform/ml/interpreter/Executor.h"
#include "platform/ml/interpreter/Kernel.h"

namespace platform::ml::interpreter {

namespace {

[[noreturn]] void failAt(SourceLocation at, const std::string& token, const std::string& message) {
    throw ModelError::invalidProgram(at.line, at.column, token, message);
}

bool parseFloating(const std::string& text, double& out) {
    std::string_view t = text;
    bool negative = false;
    if (!t.empty() && (t[0] == '-' || t[0] == '+')) {
        negative = t[0] == '-';
        t.remove_prefix(1);
    }
    if (t == "inf") {
        out = std::numeric_limits<double>::infinity();
    } else if (t == "nan") {
        out = std::numeric_limits<double>::quiet_NaN();
    } else {
        auto format = std::chars_format::general;
        if (t.size() > 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X')) {
            t.remove_prefix(2);
            format = std::chars_format::hex;
        }
        auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), out, format);
        if (ec != std::errc() || end != t.data() + t.size()) return false;
    }
    if (negative) out = -out;
    return true;
}

bool parseFloat32(const std::string& text, float& out) {
    // Straight to float, so decimal texts round once.
    std::string_view t = text;
    bool negative = false;
    if (!t.empty() && (t[0] == '-' || t[0] == '+')) {
        negative = t[0] == '-';
        t.remove_prefix(1);
    }
    if (t == "inf" || t == "nan") {
        double d = 0;
        if (!parseFloating(text, d)) return false;
        out = static_cast<float>(d);
        return true;
    }
    auto format = std::chars_format::general;
    if (t.size() > 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X')) {
        t.remove_prefix(2);
        format = std::chars_format::hex;
    }
    auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), out, format);
    if (ec == std::errc::result_out_of_range) {
        double d = 0;  // overflow to infinity, underflow to zero, as a conversion would
        if (!parseFloating(text, d)) return false;
        out = static_cast<float>(d);
        return true;
    }
    if (ec != std::errc() || end != t.data() + t.size()) return false;
    if (negative) out = -out;
    return true;
}

std::pair<std::int64_t, std::int64_t> integerRange(DType type) {
    switch (type) {
        case DType::int8: return {-128, 127};
        case DType::uint8: return {0, 255};
        case DType::int16: return {-32768, 32767};
        case DType::uint16: return {0, 65535};
        case DType::int32: return {std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()};
        case DType::uint32: return {0, 4294967295ll};
        default: return {std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::max()};
    }
}

// One element of a literal into storage form.
void storeItem(DType type, const std::string& item, SourceLocation at, void* base, std::size_t index) {
    if (type == DType::boolean) {
        if (item != "true" && item != "false") failAt(at, item, "expected true or false");
        static_cast<std::int32_t*>(base)[index] = item == "true";
        return;
    }
    if (isFloat(type)) {
        if (type == DType::fp32) {
            float f = 0;
            if (!parseFloat32(item, f)) failAt(at, item, "expected a number");
            static_cast<float*>(base)[index] = f;
            return;
        }
        double d = 0;
        if (!parseFloating(item, d)) failAt(at, item, "expected a number");
        if (type == DType::fp64) {
            static_cast<double*>(base)[index] = d;
        } else {
            static_cast<float*>(base)[index] = dsp::roundedToHalf(static_cast<float>(d));
        }
        return;
    }
    std::int64_t v = 0;
    std::string_view t = item;
    if (!t.empty() && t[0] == '+') t.remove_prefix(1);
    auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
    if (ec != std::errc() || end != t.data() + t.size()) failAt(at, item, "expected an integer");
    auto [low, high] = integerRange(type);
    if (v < low || v > high) failAt(at, item, "out of range for " + std::string(dtypeName(type)));
    if (storageOf(type) == Storage::i32) {
        static_cast<std::int32_t*>(base)[index] = static_cast<std::int32_t>(v);
    } else {
        static_cast<std::int64_t*>(base)[index] = v;
    }
}

Shape concreteShape(const TypeSpec& type, const std::string& token) {
    Shape shape;
    for (const auto& d : type.dims) {
        if (!d.size) failAt(type.location, token, "a constant needs a fixed shape, not " + type.text());
        shape.push_back(*d.size);
    }
    return shape;
}

class Builder {
public:
    Builder(const Function& function, std::filesystem::path bundle) : function_(function), bundle_(std::move(bundle)) {}

    std::unique_ptr<Graph> build() {
        graph_ = std::make_unique<Graph>();
        for (const auto& p : function_.parameters) {
            if (p.type.isOpaque) failAt(p.location, p.name, "a parameter must be a tensor or a state");
            ValueInfo info;
            info.name = p.name;
            info.dtype = p.type.dtype;
            info.declared = p.type;
            info.location = p.location;
            if (p.type.isState) {
                info.kind = ValueInfo::Kind::state;
                info.index = static_cast<int>(graph_->states.size());
                concreteShape(p.type, p.name);
                checkFeatureType(p.type.dtype, p.location, p.name, "a state");
                graph_->states.push_back(define(std::move(info)));
            } else {
                info.kind = ValueInfo::Kind::input;
                info.index = static_cast<int>(graph_->inputs.size());
                checkFeatureType(p.type.dtype, p.location, p.name, "an input");
                graph_->inputs.push_back(define(std::move(info)));
            }
        }
        for (const auto& s : function_.statements) {
            for (const auto& a : s.arguments) countReferences(a.value);
        }
        for (const auto& r : function_.returns) ++references_[r.first];
        for (const auto& s : function_.statements) statement(s);
        for (const auto& [name, at] : function_.returns) {
            const ValueId v = lookup(name, at);
            const auto& info = graph_->values[static_cast<std::size_t>(v)];
            if (info.kind == ValueInfo::Kind::state) failAt(at, name, "a state cannot be returned");
            checkFeatureType(info.dtype, at, name, "an output");
            if (std::find(graph_->outputs.begin(), graph_->outputs.end(), v) != graph_->outputs.end()) {
                failAt(at, name, "\"" + name + "\" is returned twice");
            }
            graph_->outputs.push_back(v);
        }
        if (graph_->outputs.empty()) failAt(function_.location, function_.name, "the function returns nothing");
        fuseActivations();
        readTranspositionsInPlace();
        writeStateSlicesInPlace(*graph_);
        releaseCopiedConstants();
        return std::move(graph_);
    }

private:
    // An activation whose input only it reads is applied by that input's producer as it writes
    // it (while in cache); the activation's kernel then only names the same memory.
    void fuseActivations() {
        std::vector<int> readers(graph_->values.size(), 0);
        std::vector<Kernel*> producer(graph_->values.size(), nullptr);
        for (ValueId v : graph_->outputs) ++readers[static_cast<std::size_t>(v)];
        for (const auto& kernel : graph_->kernels) {
            for (ValueId v : kernel->reads) ++readers[static_cast<std::size_t>(v)];
            if (kernel->writes.size() == 1) producer[static_cast<std::size_t>(kernel->writes[0])] = kernel.get();
        }
        for (auto& kernel : graph_->kernels) {
            const ElementwiseFunction activation = kernel->activation();
            if (!activation) continue;
            const auto input = static_cast<std::size_t>(kernel->reads[0]);
            Kernel* source = producer[input];
            if (readers[input] != 1 || !source || !source->fuseActivation(activation)) continue;
            kernel = makeAliasOf(*kernel);
        }
    }

    // A transpose whose every reader can read its input's memory itself (a matrix product over
    // a key/value cache kept position by position) is not copied: it only names that memory.
    // Not across a kernel that may write into memory it reads from.
    void readTranspositionsInPlace() {
        auto& kernels = graph_->kernels;
        std::vector<bool> returned(graph_->values.size(), false);
        for (ValueId v : graph_->outputs) returned[static_cast<std::size_t>(v)] = true;
        for (std::size_t t = 0; t < kernels.size(); ++t) {
            const std::vector<std::int64_t>* perm = kernels[t]->transposition();
            if (!perm || kernels[t]->isAlias() || kernels[t]->writes.size() != 1) continue;
            const ValueId out = kernels[t]->writes[0];
            if (returned[static_cast<std::size_t>(out)]) continue;
            std::vector<std::pair<std::size_t, std::size_t>> uses;  // (kernel, input)
            for (std::size_t k = t + 1; k < kernels.size(); ++k) {
                for (std::size_t i = 0; i < kernels[k]->reads.size(); ++i) {
                    if (kernels[k]->reads[i] == out) uses.emplace_back(k, i);
                }
            }
            if (uses.empty()) continue;
            bool safe = true;
            for (std::size_t k = t + 1; k < uses.back().first && safe; ++k) {
                const Kernel& between = *kernels[k];
                safe = !between.updatesFirstInput() && between.op != "slice_update" && between.op != "coreml_update_state";
            }
            for (const auto& [k, i] : uses) safe = safe && kernels[k]->canReadTransposed(i, *perm);
            if (!safe) continue;
            for (const auto& [k, i] : uses) kernels[k]->readTransposed(i, *perm);
            kernels[t] = makeTransposedView(*kernels[t]);
        }
    }

    // Constants every reader keeps a copy of (packed weights) are not needed any more; the others
    // are read as floats (once for halves that several constants share, a folded reshape's and
    // its source's).
    void releaseCopiedConstants() {
        std::map<const void*, AlignedBuffer> widened;
        std::vector<int> uses(graph_->values.size(), 0);
        for (ValueId v : graph_->outputs) ++uses[static_cast<std::size_t>(v)];
        for (const auto& kernel : graph_->kernels) {
            for (ValueId v : kernel->reads) ++uses[static_cast<std::size_t>(v)];
            for (ValueId v : kernel->copiedReads) --uses[static_cast<std::size_t>(v)];
        }
        for (std::size_t v = 0; v < uses.size(); ++v) {
            const ValueInfo& info = graph_->values[v];
            if (info.kind != ValueInfo::Kind::constant) continue;
            Constant& c = graph_->constants[static_cast<std::size_t>(info.index)];
            if (uses[v] == 0) {
                c.data.release();
                c.halves.release();
            } else if (c.halves.size() > 0 && !c.data.data()) {
                auto [it, added] = widened.try_emplace(c.halves.data());
                if (added) {
                    widenHalves(c);
                    it->second = c.data;
                } else {
                    c.data = it->second;
                    c.halves.release();
                }
            }
        }
    }

    static void checkFeatureType(DType type, SourceLocation at, const std::string& name, const char* role) {
        if (type != DType::fp16 && type != DType::fp32 && type != DType::fp64 && type != DType::int32) {
            failAt(at, name, std::string(role) + " must be fp16, fp32, fp64 or int32, not " + std::string(dtypeName(type)));
        }
    }

    ValueId define(ValueInfo info) {
        if (names_.count(info.name)) failAt(info.location, info.name, "\"" + info.name + "\" is already defined");
        const auto id = static_cast<ValueId>(graph_->values.size());
        names_.emplace(info.name, id);
        graph_->values.push_back(std::move(info));
        return id;
    }

    ValueId lookup(const std::string& name, SourceLocation at) const {
        auto it = names_.find(name);
        if (it == names_.end()) failAt(at, name, "unknown variable \"" + name + "\"");
        return it->second;
    }

    ValueId addConstant(Constant c, ValueInfo info) {
        info.kind = ValueInfo::Kind::constant;
        info.dtype = c.dtype;
        info.index = static_cast<int>(graph_->constants.size());
        graph_->constants.push_back(std::move(c));
        if (info.name.empty()) {
            const auto id = static_cast<ValueId>(graph_->values.size());
            graph_->values.push_back(std::move(info));
            return id;
        }
        return define(std::move(info));
    }

    Constant materialize(const Literal& lit, const std::string& token) {
        if (lit.form == Literal::Form::opaque || lit.type.isOpaque) failAt(lit.location, token, "expected a tensor value");
        if (lit.type.dtype == DType::uint64) failAt(lit.location, token, "uint64 values are not supported here");
        Constant c;
        c.dtype = lit.type.dtype;
        c.shape = concreteShape(lit.type, token);
        if (lit.form == Literal::Form::blob) {
            c = blobFile(lit).read(lit.blobOffset, lit.type.dtype, c.shape);
            return c;
        }
        if (c.dtype == DType::string) {
            if (!c.shape.empty() || lit.items.size() != 1) failAt(lit.location, token, "a string constant holds one string");
            c.text = lit.items[0];
            return c;
        }
        std::size_t count = 0;
        try {
            count = checkedCount(c.shape);
        } catch (const ModelError&) {
            failAt(lit.location, token, "the shape " + shapeText(c.shape) + " is too large");
        }
        if (lit.nesting.size() > 1 && lit.nesting != c.shape) {
            failAt(lit.location, token, "the nested list has shape " + shapeText(lit.nesting) + ", but the value is " + lit.type.text());
        }
        if (lit.items.size() != count || (lit.bracketed && c.shape.empty())) {
            failAt(lit.location, token,
                   lit.type.text() + " needs " + std::to_string(count) + " value" + (count == 1 ? "" : "s") + ", but " +
                       std::to_string(lit.items.size()) + (lit.items.size() == 1 ? " is" : " are") + " given");
        }
        c.data = AlignedBuffer(count * storageSize(c.dtype));
        for (std::size_t i = 0; i < count; ++i) storeItem(c.dtype, lit.items[i], lit.itemLocations[i], c.data.data(), i);
        return c;
    }

    const BlobFile& blobFile(const Literal& lit) {
        static constexpr std::string_view prefix = "@model_path/";
        if (lit.blobPath.rfind(prefix, 0) != 0) failAt(lit.location, lit.blobPath, "a blob path must start with @model_path/");
        const std::filesystem::path relative(lit.blobPath.substr(prefix.size()));
        if (relative.empty() || relative.is_absolute()) failAt(lit.location, lit.blobPath, "the blob path leaves the bundle");
        for (const auto& part : relative) {
            if (part == ".." || part == ".") failAt(lit.location, lit.blobPath, "the blob path leaves the bundle");
        }
        auto& file = blobs_[relative.string()];
        if (!file) file = std::make_unique<BlobFile>(bundle_ / relative);
        return *file;
    }

    void statement(const Statement& s) {
        if (s.op == "const") return constant(s);
        auto& factories = kernelFactories();
        auto factory = factories.find(s.op);
        if (factory == factories.end()) failAt(s.opLocation, s.op, "unknown operation '" + s.op + "'");
        if (s.outputs.empty()) failAt(s.opLocation, s.op, "an operation needs an output");

        std::vector<KernelArgs::Binding> bindings;
        for (const auto& a : s.arguments) {
            for (const auto& b : bindings) {
                if (b.name == a.name) failAt(a.location, a.name, "argument '" + a.name + "' is given twice");
            }
            KernelArgs::Binding b;
            b.name = a.name;
            b.location = a.location;
            if (a.value.kind == ArgumentValue::Kind::tuple) {
                b.isTuple = true;
                for (const auto& e : a.value.elements) {
                    if (e.kind == ArgumentValue::Kind::tuple) failAt(e.location, a.name, "tuples cannot nest");
                    b.values.push_back(argumentValue(e, a.name));
                }
            } else {
                b.values.push_back(argumentValue(a.value, a.name));
            }
            bindings.push_back(std::move(b));
        }
        std::vector<ValueId> outputs;
        for (const auto& out : s.outputs) {
            if (out.type.isState || out.type.isOpaque) failAt(out.location, out.name, "an operation's output must be a tensor");
            ValueInfo info;
            info.name = out.name;
            info.dtype = out.type.dtype;
            info.declared = out.type;
            info.location = out.location;
            info.kind = ValueInfo::Kind::computed;
            outputs.push_back(define(std::move(info)));
        }
        KernelArgs args(*graph_, s, std::move(bindings), std::move(outputs));
        auto kernel = factory->second(args);
        const auto folded = fold(*kernel);
        if (!folded) return graph_->kernels.push_back(std::move(kernel));
        if (!kernel->isAlias() && *folded >= trimAfterBytes) {
            // What the kernel packed and the halves widened for it were freed amid the heap, where
            // the packing of later weights need not reuse them: the pages go back now, so the
            // load's peak does not grow.
            kernel.reset();
            malloc_trim(0);
        }
    }

    // A folded value may take no more room than this, nor much more than the constants it comes
    // from (so a tile or broadcast of a small constant stays an operation).
    static constexpr std::size_t maxFoldedBytes = std::size_t{64} << 20;
    static constexpr std::size_t foldedGrowth = 2;
    static constexpr std::size_t smallFoldedBytes = std::size_t{64} << 10;
    static constexpr std::size_t trimAfterBytes = std::size_t{1} << 20;

    Constant& constantOf(ValueId v) const {
        return graph_->constants[static_cast<std::size_t>(graph_->values[static_cast<std::size_t>(v)].index)];
    }

    // The bytes of the program's own constants a value is worked out from.
    std::size_t sourceBytes(ValueId v) const {
        if (auto it = foldedSources_.find(v); it != foldedSources_.end()) return it->second;
        const Constant& c = constantOf(v);
        return checkedCount(c.shape) * storageSize(c.dtype);
    }

    // An operation on constants alone is worked out now, once, by its own kernel, so its results
    // have the bits a prediction would give them; they become constants and the kernel goes.
    // Faults are left for the prediction to report, as they would be without this. Gives the bytes
    // of the program's constants the results come from, or nothing when not folded.
    std::optional<std::size_t> fold(const Kernel& kernel) {
        if (kernel.op == "read_state" || kernel.op == "coreml_update_state") return std::nullopt;
        auto& values = graph_->values;
        std::vector<ValueId> sources;
        for (ValueId v : kernel.reads) {
            if (values[static_cast<std::size_t>(v)].kind != ValueInfo::Kind::constant) return std::nullopt;
            if (std::find(sources.begin(), sources.end(), v) == sources.end()) sources.push_back(v);
        }
        for (ValueId w : kernel.writes) {
            if (storageOf(values[static_cast<std::size_t>(w)].dtype) == Storage::text) return std::nullopt;
        }
        std::size_t fromBytes = 0;
        for (ValueId v : sources) fromBytes += sourceBytes(v);

        // Every constant, as a prediction sees them (a kernel may hold a constant of its own).
        std::vector<Shape> shapes(values.size());
        std::vector<void*> data(values.size(), nullptr);
        for (std::size_t v = 0; v < values.size(); ++v) {
            if (values[v].kind != ValueInfo::Kind::constant) continue;
            const Constant& c = constantOf(static_cast<ValueId>(v));
            shapes[v] = c.shape;
            data[v] = c.data.data();
        }
        // Halves are widened for the run alone, and not where the kernel keeps its own copy or
        // only names the memory.
        std::vector<AlignedBuffer> widened(sources.size());
        for (std::size_t i = 0; i < sources.size(); ++i) {
            const ValueId v = sources[i];
            const bool unread =
                std::count(kernel.copiedReads.begin(), kernel.copiedReads.end(), v) > 0 || (kernel.isAlias() && v == kernel.reads[0]);
            auto& pointer = data[static_cast<std::size_t>(v)];
            if (!pointer && !unread) pointer = const_cast<float*>(floatsOf(constantOf(v), widened[i]));
        }

        std::vector<Constant> results(kernel.writes.size());
        try {
            const dsp::ComputeScope computing;
            const ShapeContext context(*graph_, shapes, data);
            std::vector<Shape> outShapes(kernel.writes.size());
            const auto step = kernel.infer(context, outShapes);
            checkDeclared(*graph_, kernel, outShapes);
            std::size_t bytes = 0;
            for (std::size_t i = 0; i < results.size(); ++i) {
                const auto w = static_cast<std::size_t>(kernel.writes[i]);
                results[i].dtype = values[w].dtype;
                results[i].shape = outShapes[i];
                bytes += checkedCount(outShapes[i]) * storageSize(values[w].dtype);
            }
            if (bytes > maxFoldedBytes || bytes > foldedGrowth * fromBytes + smallFoldedBytes) return std::nullopt;
            if (kernel.isAlias()) {
                // The same memory under another shape, as while predicting.
                const Constant& in = constantOf(kernel.reads[0]);
                if (in.dtype != results[0].dtype) return std::nullopt;
                results[0].data = in.data;
                results[0].halves = in.halves;
            } else {
                for (std::size_t i = 0; i < results.size(); ++i) {
                    const auto w = static_cast<std::size_t>(kernel.writes[i]);
                    results[i].data = AlignedBuffer(checkedCount(outShapes[i]) * storageSize(values[w].dtype));
                    shapes[w] = outShapes[i];
                    data[w] = results[i].data.data();
                }
                const AlignedBuffer scratch = step && step->scratchBytes > 0 ? AlignedBuffer(step->scratchBytes) : AlignedBuffer();
                kernel.run(Frame{data.data(), shapes.data(), scratch.data(), nullptr}, step.get());
            }
        } catch (const ModelError&) {
            return std::nullopt;
        }
        for (std::size_t i = 0; i < results.size(); ++i) {
            auto& info = values[static_cast<std::size_t>(kernel.writes[i])];
            info.kind = ValueInfo::Kind::constant;
            info.index = static_cast<int>(graph_->constants.size());
            graph_->constants.push_back(std::move(results[i]));
            foldedSources_[kernel.writes[i]] = fromBytes;
        }
        // What only folded operations read goes now, so a chain of folds holds one link at a time.
        for (ValueId v : kernel.reads) {
            const std::string& name = values[static_cast<std::size_t>(v)].name;
            if (name.empty() || --references_[name] == 0) {
                Constant& c = constantOf(v);
                c.data.release();
                c.halves.release();
            }
        }
        return fromBytes;
    }

    void countReferences(const ArgumentValue& value) {
        if (value.kind == ArgumentValue::Kind::variable) ++references_[value.variable];
        for (const auto& e : value.elements) countReferences(e);
    }

    ValueId argumentValue(const ArgumentValue& value, const std::string& argument) {
        if (value.kind == ArgumentValue::Kind::variable) return lookup(value.variable, value.location);
        ValueInfo info;
        info.declared = value.literal.type;
        info.location = value.location;
        return addConstant(materialize(value.literal, argument), std::move(info));
    }

    void constant(const Statement& s) {
        if (s.outputs.size() != 1) failAt(s.opLocation, s.op, "a constant has exactly one output");
        if (!s.arguments.empty()) failAt(s.arguments[0].location, s.arguments[0].name, "a constant takes no arguments");
        const Literal* value = nullptr;
        for (const auto& [key, lit] : s.attributes) {
            if (key == "val") value = &lit;
        }
        const auto& out = s.outputs[0];
        if (!value) failAt(s.opLocation, s.op, "the constant \"" + out.name + "\" has no val attribute");
        const TypeSpec& declared = out.type;
        bool same = declared.dtype == value->type.dtype && declared.dims.size() == value->type.dims.size() && !declared.isState;
        for (std::size_t i = 0; same && i < declared.dims.size(); ++i) same = declared.dims[i].size == value->type.dims[i].size;
        if (!same) {
            failAt(value->location, out.name, "\"" + out.name + "\" is declared " + declared.text() + " but its value is " + value->type.text());
        }
        ValueInfo info;
        info.name = out.name;
        info.declared = declared;
        info.location = out.location;
        addConstant(materialize(*value, out.name), std::move(info));
    }

    const Function& function_;
    std::filesystem::path bundle_;
    std::unique_ptr<Graph> graph_;
    std::unordered_map<std::string, ValueId> names_;
    std::unordered_map<std::string, std::unique_ptr<BlobFile>> blobs_;
    std::unordered_map<ValueId, std::size_t> foldedSources_;
    std::unordered_map<std::string, int> references_;  // by the program's arguments and returns
};

}  // namespace

std::unique_ptr<Graph> buildGraph(const Function& function, const std::filesystem::path& bundleFolder) {
    return Builder(function, bundleFolder).build();
}

}  // namespace platform::ml::interpreter
