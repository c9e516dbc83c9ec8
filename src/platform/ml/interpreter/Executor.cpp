#include "platform/ml/interpreter/Executor.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "platform/dsp/ComputeThreads.h"
#include "platform/dsp/Memory.h"
#include "platform/ml/ModelError.h"

namespace platform::ml::interpreter {

namespace {

constexpr std::size_t maxPlans = 8;
constexpr std::size_t maxSpareArenas = 2;
constexpr std::size_t unused = std::numeric_limits<std::size_t>::max();

std::size_t aligned(std::size_t bytes) { return (bytes + 63) / 64 * 64; }

MultiArrayDataType arrayType(DType type) {
    switch (type) {
        case DType::fp16: return MultiArrayDataType::float16;
        case DType::fp64: return MultiArrayDataType::float64;
        case DType::int32: return MultiArrayDataType::int32;
        default: return MultiArrayDataType::float32;
    }
}

// The multi-array type a value's storage form corresponds to (fp16 values are held as floats).
MultiArrayDataType storageArrayType(DType type) {
    switch (storageOf(type)) {
        case Storage::f64: return MultiArrayDataType::float64;
        case Storage::i32: return MultiArrayDataType::int32;
        default: return MultiArrayDataType::float32;
    }
}

bool sameStorage(const MultiArray& array, DType type) { return array.dataType() == arrayType(type) && type != DType::fp16; }

MultiArray storageView(void* data, const Shape& shape, DType type) {
    const std::size_t count = checkedCount(shape);
    return MultiArray::wrapping(data, count * storageSize(type), shape, storageArrayType(type), MultiArray::rowMajorStrides(shape), {});
}

// First-fit placement of blocks in one arena.
class ArenaLayout {
public:
    std::size_t allocate(std::size_t bytes) {
        bytes = std::max<std::size_t>(aligned(bytes), 64);
        for (auto it = free_.begin(); it != free_.end(); ++it) {
            if (it->second >= bytes) {
                const std::size_t offset = it->first;
                it->first += bytes;
                it->second -= bytes;
                if (it->second == 0) free_.erase(it);
                return offset;
            }
        }
        // Grow: extend a free block that ends at the top, if there is one.
        if (!free_.empty() && free_.back().first + free_.back().second == size_) {
            const std::size_t offset = free_.back().first;
            free_.pop_back();
            size_ = offset + bytes;
            return offset;
        }
        const std::size_t offset = size_;
        size_ += bytes;
        return offset;
    }
    void release(std::size_t offset, std::size_t bytes) {
        bytes = std::max<std::size_t>(aligned(bytes), 64);
        auto it = std::lower_bound(free_.begin(), free_.end(), std::make_pair(offset, std::size_t{0}));
        it = free_.insert(it, {offset, bytes});
        if (it + 1 != free_.end() && it->first + it->second == (it + 1)->first) {
            it->second += (it + 1)->second;
            free_.erase(it + 1);
        }
        if (it != free_.begin() && (it - 1)->first + (it - 1)->second == it->first) {
            (it - 1)->second += it->second;
            free_.erase(it);
        }
    }
    std::size_t size() const { return size_; }

private:
    std::vector<std::pair<std::size_t, std::size_t>> free_;  // offset, size; sorted by offset
    std::size_t size_ = 0;
};

}  // namespace

// The memory of outputs their holders have let go, kept for the next predictions' outputs of the
// same size: it is in memory already, where fresh memory would be faulted in page by page as the
// prediction writes it (and freed again, and faulted in again, by every prediction).
class OutputMemory {
public:
    ~OutputMemory() {
        for (const auto& [bytes, p] : spare_) dsp::freeLarge(p);
    }

    // An uninitialised array whose memory comes back here when the array goes (or is freed, once
    // the memory is gone).
    static MultiArray array(const std::shared_ptr<OutputMemory>& memory, const Shape& shape, MultiArrayDataType type) {
        const std::size_t used = MultiArray::elementCount(shape) * elementSize(type);
        const std::size_t bytes = std::max<std::size_t>(aligned(used), 64);
        void* p = memory->take(bytes);
        if (!p) p = dsp::allocateLarge(bytes);
        if (!p) throw ModelError::predictionFailed("cannot allocate " + std::to_string(bytes) + " bytes for an output");
        // Only the elements go uninitialised, never the padding past them.
        std::memset(static_cast<std::byte*>(p) + used, 0, bytes - used);
        std::weak_ptr<OutputMemory> home = memory;
        return MultiArray::wrapping(p, bytes, shape, type, MultiArray::rowMajorStrides(shape), [home, bytes](void* q) {
            if (auto m = home.lock()) return m->give(q, bytes);
            dsp::freeLarge(q);
        });
    }

private:
    // Enough for the outputs of a few predictions held at once.
    static constexpr std::size_t maxSpare = 8;

    void* take(std::size_t bytes) {
        std::lock_guard lock(mutex_);
        for (auto it = spare_.begin(); it != spare_.end(); ++it) {
            if (it->first == bytes) {
                void* p = it->second;
                spare_.erase(it);
                return p;
            }
        }
        return nullptr;
    }
    void give(void* p, std::size_t bytes) {
        std::lock_guard lock(mutex_);
        spare_.insert(spare_.begin(), {bytes, p});
        if (spare_.size() > maxSpare) {
            dsp::freeLarge(spare_.back().second);
            spare_.pop_back();
        }
    }

    std::mutex mutex_;
    std::vector<std::pair<std::size_t, void*>> spare_;  // most recently given first
};

struct Executor::Context {
    AlignedBuffer arena;
    std::vector<void*> base;  // each value's place for this arena
    std::vector<void*> pointers;
};

struct Executor::Plan {
    std::vector<Shape> inputShapes;
    std::vector<Shape> shapes;
    std::vector<std::unique_ptr<StepData>> steps;
    std::vector<std::size_t> offsets;         // arena offset per value, or unused
    std::vector<std::size_t> scratchOffsets;  // per step, or unused
    // Per output: the value computed straight into the output's array (the output itself, or the
    // value it renames), or unused.
    std::vector<std::size_t> directValue;
    // Per output: the input whose memory it may be computed over when its backing is that very
    // array (no step after its producer reads the input), or unused.
    std::vector<std::size_t> updatedInput;
    std::size_t arenaBytes = 0;
    std::vector<std::unique_ptr<Context>> idle;
};

Executor::Executor(std::unique_ptr<Graph> graph) : graph_(std::move(graph)), outputMemory_(std::make_shared<OutputMemory>()) {}
Executor::~Executor() = default;

void checkDeclared(const Graph& graph, const Kernel& kernel, const std::vector<Shape>& shapes) {
    for (std::size_t i = 0; i < kernel.writes.size(); ++i) {
        const auto& info = graph.values[static_cast<std::size_t>(kernel.writes[i])];
        const Shape& shape = shapes[i];
        bool fits = info.declared.dims.size() == shape.size();
        for (std::size_t d = 0; fits && d < shape.size(); ++d) fits = !info.declared.dims[d].size || *info.declared.dims[d].size == shape[d];
        if (!fits) {
            throw ModelError::invalidProgram(info.location.line, info.location.column, info.name,
                                             "'" + kernel.op + "' produces shape " + shapeText(shape) + ", but \"" + info.name +
                                                 "\" is declared " + info.declared.text());
        }
        checkedCount(shape);
    }
}

void Executor::prepare(const std::vector<Shape>& inputShapes) const {
    if (graph_->dynamic) return;
    auto plan = buildPlan(inputShapes);
    std::lock_guard lock(mutex_);
    plans_.insert(plans_.begin(), std::move(plan));
    if (plans_.size() > maxPlans) plans_.pop_back();
}

std::shared_ptr<Executor::Plan> Executor::buildPlan(const std::vector<Shape>& inputShapes) const {
    const Graph& g = *graph_;
    const std::size_t valueCount = g.values.size();
    auto plan = std::make_shared<Plan>();
    plan->inputShapes = inputShapes;
    plan->shapes.resize(valueCount);
    std::vector<void*> known(valueCount, nullptr);
    for (std::size_t v = 0; v < valueCount; ++v) {
        const auto& info = g.values[v];
        if (info.kind == ValueInfo::Kind::constant) {
            const Constant& c = g.constants[static_cast<std::size_t>(info.index)];
            plan->shapes[v] = c.shape;
            known[v] = c.data.data();
        } else if (info.kind == ValueInfo::Kind::input) {
            plan->shapes[v] = inputShapes[static_cast<std::size_t>(info.index)];
        } else if (info.kind == ValueInfo::Kind::state) {
            for (const auto& d : info.declared.dims) plan->shapes[v].push_back(*d.size);
        }
    }
    ShapeContext context(g, plan->shapes, known);
    std::vector<Shape> outShapes;
    for (const auto& kernel : g.kernels) {
        outShapes.assign(kernel->writes.size(), Shape{});
        plan->steps.push_back(kernel->infer(context, outShapes));
        checkDeclared(g, *kernel, outShapes);
        for (std::size_t i = 0; i < kernel->writes.size(); ++i) plan->shapes[static_cast<std::size_t>(kernel->writes[i])] = outShapes[i];
    }

    // Lifetimes, counted in steps; aliases keep the memory they share alive.
    std::vector<ValueId> base(valueCount);
    for (std::size_t v = 0; v < valueCount; ++v) base[v] = static_cast<ValueId>(v);
    std::vector<std::size_t> producer(valueCount, unused);
    for (std::size_t s = 0; s < g.kernels.size(); ++s) {
        const Kernel& k = *g.kernels[s];
        for (ValueId w : k.writes) producer[static_cast<std::size_t>(w)] = s;
        if (k.isAlias()) base[static_cast<std::size_t>(k.writes[0])] = base[static_cast<std::size_t>(k.reads[0])];
    }
    std::vector<std::size_t> lastUse(valueCount, unused);
    auto use = [&](ValueId v, std::size_t step) {
        auto& last = lastUse[static_cast<std::size_t>(base[static_cast<std::size_t>(v)])];
        last = last == unused ? step : std::max(last, step);
    };
    const std::size_t end = g.kernels.size();
    for (std::size_t s = 0; s < end; ++s) {
        for (ValueId r : g.kernels[s]->reads) use(r, s);
        for (ValueId w : g.kernels[s]->writes) use(w, s);
    }
    for (ValueId o : g.outputs) use(o, end);

    auto bytesOf = [&](std::size_t v) { return checkedCount(plan->shapes[v]) * storageSize(g.values[v].dtype); };
    ArenaLayout layout;
    plan->offsets.assign(valueCount, unused);
    plan->scratchOffsets.assign(end, unused);
    std::vector<std::vector<std::size_t>> releaseAfter(end + 1);
    auto place = [&](std::size_t v) {
        plan->offsets[v] = layout.allocate(bytesOf(v));
        releaseAfter[lastUse[v]].push_back(v);
    };
    for (ValueId input : g.inputs) {
        // Inputs that are not read need no staging room.
        if (lastUse[static_cast<std::size_t>(input)] != unused) place(static_cast<std::size_t>(input));
    }
    // An update whose first input dies with it is computed over that input's memory (its room
    // passes to the output), so the update need not copy the input.
    auto updatedInPlace = [&](std::size_t s) {
        const Kernel& k = *g.kernels[s];
        if (!k.updatesFirstInput()) return false;
        const auto x = static_cast<std::size_t>(k.reads[0]), w = static_cast<std::size_t>(k.writes[0]);
        if (base[x] != static_cast<ValueId>(x) || plan->offsets[x] == unused || lastUse[x] != s || bytesOf(x) != bytesOf(w)) return false;
        for (std::size_t r = 1; r < k.reads.size(); ++r) {
            if (base[static_cast<std::size_t>(k.reads[r])] == static_cast<ValueId>(x)) return false;
        }
        auto& dying = releaseAfter[s];
        dying.erase(std::find(dying.begin(), dying.end(), x));
        plan->offsets[w] = plan->offsets[x];
        releaseAfter[lastUse[w]].push_back(w);
        return true;
    };
    for (std::size_t s = 0; s < end; ++s) {
        const Kernel& k = *g.kernels[s];
        if (!k.isAlias() && !updatedInPlace(s)) {
            for (ValueId w : k.writes) place(static_cast<std::size_t>(w));
        }
        const std::size_t scratch = plan->steps[s] ? plan->steps[s]->scratchBytes : 0;
        if (scratch > 0) plan->scratchOffsets[s] = layout.allocate(scratch);
        if (scratch > 0) layout.release(plan->scratchOffsets[s], scratch);
        for (std::size_t v : releaseAfter[s]) layout.release(plan->offsets[v], bytesOf(v));
    }
    plan->arenaBytes = layout.size();

    // An output that renames a computed value (an identity or reshape at the end of a program)
    // has that value computed into its array, so it is not copied there afterwards.
    plan->directValue.assign(g.outputs.size(), unused);
    std::vector<bool> seen(valueCount, false);
    for (std::size_t o = 0; o < g.outputs.size(); ++o) {
        std::size_t v = static_cast<std::size_t>(g.outputs[o]);
        while (producer[v] != unused && g.kernels[producer[v]]->keepsOrder()) {
            const auto x = static_cast<std::size_t>(g.kernels[producer[v]]->reads[0]);
            if (storageOf(g.values[x].dtype) != storageOf(g.values[v].dtype)) break;
            v = x;
        }
        const bool computed = producer[v] != unused && !g.kernels[producer[v]]->isAlias();
        if (computed && !seen[v] && base[v] == static_cast<ValueId>(v)) plan->directValue[o] = v;
        seen[v] = true;
    }

    plan->updatedInput.assign(g.outputs.size(), unused);
    for (std::size_t o = 0; o < g.outputs.size(); ++o) {
        const auto v = static_cast<std::size_t>(g.outputs[o]);
        if (plan->directValue[o] != v || !g.kernels[producer[v]]->updatesFirstInput()) continue;
        const std::size_t s = producer[v];
        const Kernel& k = *g.kernels[s];
        const auto x = static_cast<std::size_t>(k.reads[0]);
        if (g.values[x].kind != ValueInfo::Kind::input || lastUse[x] != s) continue;
        bool readAgain = false;
        for (std::size_t r = 1; r < k.reads.size(); ++r) readAgain = readAgain || base[static_cast<std::size_t>(k.reads[r])] == base[x];
        if (!readAgain) plan->updatedInput[o] = static_cast<std::size_t>(g.values[x].index);
    }
    return plan;
}

std::shared_ptr<Executor::Plan> Executor::planFor(const std::vector<MultiArray>& inputs) const {
    {
        std::lock_guard lock(mutex_);
        for (std::size_t i = 0; i < plans_.size(); ++i) {
            const auto& shapes = plans_[i]->inputShapes;
            bool match = true;
            for (std::size_t k = 0; match && k < inputs.size(); ++k) match = inputs[k].shape() == shapes[k];
            if (!match) continue;
            if (i > 0) std::rotate(plans_.begin(), plans_.begin() + static_cast<std::ptrdiff_t>(i), plans_.begin() + static_cast<std::ptrdiff_t>(i) + 1);
            return plans_[0];
        }
    }
    std::vector<Shape> shapes;
    for (const auto& input : inputs) shapes.push_back(input.shape());
    auto plan = buildPlan(shapes);
    std::lock_guard lock(mutex_);
    plans_.insert(plans_.begin(), plan);
    if (plans_.size() > maxPlans) {
        // A plan's arenas outlive it: the next new shape (a decoder's mask one wider, say) runs in them.
        for (auto& context : plans_.back()->idle) keepSpare(std::move(context->arena));
        plans_.pop_back();
    }
    return plan;
}

void Executor::keepSpare(AlignedBuffer arena) const {
    spareArenas_.push_back(std::move(arena));
    if (spareArenas_.size() > maxSpareArenas) {
        // The smallest goes.
        auto smallest = std::min_element(spareArenas_.begin(), spareArenas_.end(),
                                         [](const AlignedBuffer& a, const AlignedBuffer& b) { return a.size() < b.size(); });
        spareArenas_.erase(smallest);
    }
}

AlignedBuffer Executor::arenaFor(std::size_t bytes) const {
    {
        std::lock_guard lock(mutex_);
        auto best = spareArenas_.end();
        for (auto it = spareArenas_.begin(); it != spareArenas_.end(); ++it) {
            if (it->size() >= bytes && (best == spareArenas_.end() || it->size() < best->size())) best = it;
        }
        if (best != spareArenas_.end()) {
            AlignedBuffer arena = std::move(*best);
            spareArenas_.erase(best);
            return arena;
        }
    }
    // Room to spare, so shapes that grow a little keep fitting.
    return AlignedBuffer(bytes + bytes / 8);
}

void Executor::run(const std::vector<MultiArray>& inputs, const std::vector<MultiArray>* states,
                   std::vector<std::optional<MultiArray>>& outputs) const {
    const dsp::ComputeScope computing;
    if (graph_->dynamic) return runDynamic(inputs, states, outputs);
    auto plan = planFor(inputs);
    runStatic(*plan, inputs, states, outputs);
}

namespace {

// Points each input at the caller's memory when it is already in storage form and no backing
// could overwrite it before it is read, and otherwise converts it into its staging room.
// `updatedBy[i]` is the output, if any, that is computed over input i's own memory.
void bindInputs(const Graph& g, const std::vector<MultiArray>& inputs, const std::vector<std::optional<MultiArray>>& outputs,
                const std::vector<std::size_t>& updatedBy, std::vector<void*>& pointers) {
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        const auto v = static_cast<std::size_t>(g.inputs[i]);
        const MultiArray& array = inputs[i];
        bool shared = sameStorage(array, g.values[v].dtype) && array.isContiguous();
        for (std::size_t o = 0; o < outputs.size(); ++o) {
            if (shared && outputs[o] && o != updatedBy[i]) shared = !outputs[o]->overlaps(array);
        }
        if (shared) {
            pointers[v] = array.dataPointer();
        } else if (pointers[v]) {
            copyElements(array, storageView(pointers[v], array.shape(), g.values[v].dtype));
        }
    }
}

std::vector<std::optional<MultiArray>> makeDestinations(const Graph& g, const std::vector<Shape>& shapes,
                                                        const std::vector<std::optional<MultiArray>>& outputs,
                                                        const std::shared_ptr<OutputMemory>& memory) {
    std::vector<std::optional<MultiArray>> destinations(outputs.size());
    for (std::size_t o = 0; o < outputs.size(); ++o) {
        const auto v = static_cast<std::size_t>(g.outputs[o]);
        if (outputs[o]) {
            MultiArray backing = *outputs[o];
            if (backing.shape() != shapes[v]) {
                throw ModelError::invalidOutput("the backing of \"" + g.values[v].name + "\" has shape " + shapeText(backing.shape()) +
                                                ", but the output has shape " + shapeText(shapes[v]));
            }
            destinations[o] = backing;
        } else {
            destinations[o] = OutputMemory::array(memory, shapes[v], arrayType(g.values[v].dtype));
        }
    }
    return destinations;
}

void finishOutputs(const Graph& g, const std::vector<Shape>& shapes, const std::vector<void*>& pointers,
                   const std::vector<std::optional<MultiArray>>& destinations, std::vector<std::optional<MultiArray>>& outputs) {
    for (std::size_t o = 0; o < destinations.size(); ++o) {
        const auto v = static_cast<std::size_t>(g.outputs[o]);
        const MultiArray& destination = *destinations[o];
        if (pointers[v] != destination.dataPointer()) {
            copyElements(storageView(pointers[v], shapes[v], g.values[v].dtype), destination);
        }
        outputs[o] = destination;
    }
}

// Per input, the output computed over its memory: one whose backing is that input's own array,
// in storage form, overlapping no other backing. The caller handed that array over to be
// written, so the producer skips copying the input into it.
std::vector<std::size_t> updatedInputs(const Graph& g, const std::vector<std::size_t>& updatedInput, const std::vector<MultiArray>& inputs,
                                       const std::vector<std::optional<MultiArray>>& outputs) {
    std::vector<std::size_t> updatedBy(inputs.size(), unused);
    for (std::size_t o = 0; o < outputs.size(); ++o) {
        const std::size_t i = updatedInput[o];
        if (i == unused || !outputs[o]) continue;
        const MultiArray& backing = *outputs[o];
        const MultiArray& input = inputs[i];
        bool same = backing.dataPointer() == input.dataPointer() && backing.shape() == input.shape() &&
                    backing.dataType() == input.dataType() && backing.isContiguous() && input.isContiguous() &&
                    sameStorage(input, g.values[static_cast<std::size_t>(g.inputs[i])].dtype);
        for (std::size_t other = 0; same && other < outputs.size(); ++other) {
            if (other != o && outputs[other]) same = !outputs[other]->overlaps(backing);
        }
        if (same) updatedBy[i] = o;
    }
    return updatedBy;
}

}  // namespace

void Executor::runStatic(Plan& plan, const std::vector<MultiArray>& inputs, const std::vector<MultiArray>* states,
                         std::vector<std::optional<MultiArray>>& outputs) const {
    const Graph& g = *graph_;
    std::unique_ptr<Context> context;
    {
        std::lock_guard lock(mutex_);
        if (!plan.idle.empty()) {
            context = std::move(plan.idle.back());
            plan.idle.pop_back();
        }
    }
    if (!context) {
        context = std::make_unique<Context>();
        context->arena = arenaFor(plan.arenaBytes);
        context->base.assign(g.values.size(), nullptr);
        auto* arena = static_cast<std::byte*>(context->arena.data());
        for (std::size_t v = 0; v < g.values.size(); ++v) {
            const auto& info = g.values[v];
            if (info.kind == ValueInfo::Kind::constant) {
                context->base[v] = g.constants[static_cast<std::size_t>(info.index)].data.data();
            } else if (plan.offsets[v] != unused) {
                context->base[v] = arena + plan.offsets[v];
            }
        }
        context->pointers.reserve(g.values.size());
    }
    struct Return {
        const Executor& executor;
        Plan& plan;
        std::unique_ptr<Context>& context;
        ~Return() {
            std::lock_guard lock(executor.mutex_);
            plan.idle.push_back(std::move(context));
        }
    } giveBack{*this, plan, context};

    auto& pointers = context->pointers;
    pointers.assign(context->base.begin(), context->base.end());
    bindInputs(g, inputs, outputs, updatedInputs(g, plan.updatedInput, inputs, outputs), pointers);
    auto destinations = makeDestinations(g, plan.shapes, outputs, outputMemory_);
    for (std::size_t o = 0; o < destinations.size(); ++o) {
        const MultiArray& d = *destinations[o];
        const auto v = static_cast<std::size_t>(g.outputs[o]);
        if (plan.directValue[o] != unused && sameStorage(d, g.values[v].dtype) && d.isContiguous()) pointers[plan.directValue[o]] = d.dataPointer();
    }
    auto* arena = static_cast<std::byte*>(context->arena.data());
    Frame frame{pointers.data(), plan.shapes.data(), nullptr, states};
    for (std::size_t s = 0; s < g.kernels.size(); ++s) {
        frame.scratch = plan.scratchOffsets[s] == unused ? nullptr : arena + plan.scratchOffsets[s];
        g.kernels[s]->run(frame, plan.steps[s].get());
    }
    finishOutputs(g, plan.shapes, pointers, destinations, outputs);
}

void Executor::runDynamic(const std::vector<MultiArray>& inputs, const std::vector<MultiArray>* states,
                          std::vector<std::optional<MultiArray>>& outputs) const {
    const Graph& g = *graph_;
    const std::size_t valueCount = g.values.size();
    std::vector<Shape> shapes(valueCount);
    std::vector<void*> pointers(valueCount, nullptr);
    std::vector<AlignedBuffer> buffers;
    for (std::size_t v = 0; v < valueCount; ++v) {
        const auto& info = g.values[v];
        if (info.kind == ValueInfo::Kind::constant) {
            const Constant& c = g.constants[static_cast<std::size_t>(info.index)];
            shapes[v] = c.shape;
            pointers[v] = c.data.data();
        } else if (info.kind == ValueInfo::Kind::input) {
            shapes[v] = inputs[static_cast<std::size_t>(info.index)].shape();
            buffers.emplace_back(checkedCount(shapes[v]) * storageSize(info.dtype));
            pointers[v] = buffers.back().data();
        } else if (info.kind == ValueInfo::Kind::state) {
            for (const auto& d : info.declared.dims) shapes[v].push_back(*d.size);
        }
    }
    bindInputs(g, inputs, outputs, std::vector<std::size_t>(inputs.size(), unused), pointers);
    ShapeContext context(g, shapes, pointers);
    std::vector<Shape> outShapes;
    Frame frame{pointers.data(), shapes.data(), nullptr, states};
    for (const auto& kernel : g.kernels) {
        outShapes.assign(kernel->writes.size(), Shape{});
        auto data = kernel->infer(context, outShapes);
        checkDeclared(g, *kernel, outShapes);
        for (std::size_t i = 0; i < kernel->writes.size(); ++i) {
            const auto w = static_cast<std::size_t>(kernel->writes[i]);
            shapes[w] = outShapes[i];
            if (!kernel->isAlias()) {
                buffers.emplace_back(checkedCount(shapes[w]) * storageSize(g.values[w].dtype));
                pointers[w] = buffers.back().data();
            }
        }
        AlignedBuffer scratch;
        if (data && data->scratchBytes > 0) scratch = AlignedBuffer(data->scratchBytes);
        frame.scratch = scratch.data();
        kernel->run(frame, data.get());
    }
    auto destinations = makeDestinations(g, shapes, outputs, outputMemory_);
    finishOutputs(g, shapes, pointers, destinations, outputs);
}

}  // namespace platform::ml::interpreter
