// slice_update: a value with one slice of it replaced. The bounds may be computed while the
// program runs (a decoder writes its cache row at the position it is fed), and unlike the
// slice readers they never make the program dynamic: the output always has the input's shape,
// so only the window moves from one prediction to the next.
#include <algorithm>
#include <cstring>
#include <optional>

#include "platform/dsp/StridedCopy.h"
#include "platform/ml/interpreter/Kernel.h"
#include "platform/ml/interpreter/Slice.h"

namespace platform::ml::interpreter {

namespace {

struct SliceUpdatePlan : StepData {
    std::optional<SliceWindow> window;  // when every bound is a constant
};

// The bounds of a slice_update and how to find its window. A variant that writes into a state
// in place reuses this with the state's storage as the destination.
class SliceBounds {
public:
    SliceBounds(KernelArgs& a, ValueId x, ValueId update) : x_(x), update_(update) {
        begin_ = a.value("begin");
        end_ = a.value("end");
        stride_ = a.optional("stride");
        a.requireInteger(begin_, "begin");
        a.requireInteger(end_, "end");
        if (stride_ != noValue) a.requireInteger(stride_, "stride");
        masks_ = sliceMasks(a);
        beginType_ = a.dtype(begin_);
        endType_ = a.dtype(end_);
        strideType_ = stride_ == noValue ? DType::int32 : a.dtype(stride_);
    }

    // The window now when the bounds are known while planning.
    std::unique_ptr<SliceUpdatePlan> plan(const Kernel& k, const ShapeContext& c) const {
        auto plan = std::make_unique<SliceUpdatePlan>();
        if (c.hasData(begin_) && c.hasData(end_) && (stride_ == noValue || c.hasData(stride_))) {
            const Shape& in = c.shape(x_);
            const auto stride = stride_ == noValue ? std::vector<std::int64_t>(in.size(), 1) : c.integers(stride_);
            plan->window =
                resolveSlice(k, false, in, {.begin = c.integers(begin_), .end = c.integers(end_), .stride = stride, .masks = masks_});
            checkUpdate(k, false, *plan->window, c.shape(update_));
        }
        return plan;
    }

    // The planned window, or one worked out from this prediction's bounds into `scratch`.
    const SliceWindow& window(const Kernel& k, const Frame& f, const SliceUpdatePlan& plan, SliceWindow& scratch) const {
        if (plan.window) return *plan.window;
        const Shape& in = f.shape(x_);
        const auto stride = stride_ == noValue ? std::vector<std::int64_t>(in.size(), 1) : integers(f, stride_, strideType_);
        scratch = resolveSlice(
            k, true, in, {.begin = integers(f, begin_, beginType_), .end = integers(f, end_, endType_), .stride = stride, .masks = masks_});
        checkUpdate(k, true, scratch, f.shape(update_));
        return scratch;
    }

private:
    static std::vector<std::int64_t> integers(const Frame& f, ValueId v, DType type) {
        return integerValues(f.pointers[v], type, checkedCount(f.shape(v)));
    }

    static void checkUpdate(const Kernel& k, bool running, const SliceWindow& window, const Shape& update) {
        if (update == window.shape) return;
        const std::string message = "the update has shape " + shapeText(update) + ", but the slice has shape " + shapeText(window.shape);
        if (running) k.failRun(message);
        k.fail(message);
    }

    ValueId x_, update_, begin_ = noValue, end_ = noValue, stride_ = noValue;
    DType beginType_ = DType::int32, endType_ = DType::int32, strideType_ = DType::int32;
    SliceMasks masks_;
};

// Writes `update` (row-major, storage form) into the window of `destination`.
void writeWindow(void* destination, const SliceWindow& window, const void* update, std::size_t elementSize) {
    const auto rowMajor = rowMajorStrides(window.walk);
    const std::vector<std::ptrdiff_t> source(rowMajor.begin(), rowMajor.end());
    dsp::copyStrided(static_cast<std::byte*>(destination) + window.offset * static_cast<std::ptrdiff_t>(elementSize), window.strides,
                     update, source, window.walk, elementSize);
}

// slice_update(x, update, begin, end, stride?, begin_mask?, end_mask?, squeeze_mask?): x with
// the slice that slice_by_index would read in its place holding update.
class SliceUpdateKernel : public Kernel {
public:
    SliceUpdateKernel(SliceBounds bounds, std::size_t size) : bounds_(std::move(bounds)), size_(size) {}

    std::unique_ptr<StepData> infer(const ShapeContext& c, std::vector<Shape>& out) const override {
        out[0] = c.shape(reads[0]);
        return bounds_.plan(*this, c);
    }

    bool updatesFirstInput() const override { return true; }

    void run(const Frame& f, const StepData* data) const override {
        void* out = f.pointers[writes[0]];
        if (out != f.pointers[reads[0]]) {
            // Caches run to megabytes: one thread alone cannot fill the memory bandwidth.
            const auto* in = static_cast<const std::byte*>(f.pointers[reads[0]]);
            auto* o = static_cast<std::byte*>(out);
            parallelItems(checkedCount(f.shape(reads[0])), size_, [&](std::size_t first, std::size_t last) {
                std::memcpy(o + first * size_, in + first * size_, (last - first) * size_);
            });
        }
        writeUpdate(f, data, out);
    }

    // Only the slice: `destination` already holds the rest.
    void writeUpdate(const Frame& f, const StepData* data, void* destination) const {
        SliceWindow scratch;
        const SliceWindow& window = bounds_.window(*this, f, static_cast<const SliceUpdatePlan&>(*data), scratch);
        writeWindow(destination, window, f.pointers[reads[1]], size_);
    }

private:
    SliceBounds bounds_;
    std::size_t size_;
};

std::unique_ptr<Kernel> makeSliceUpdate(KernelArgs& a) {
    const ValueId x = a.value("x");
    const ValueId update = a.value("update");
    if (a.dtype(x) == DType::string) a.failArgument("x", "cannot be a string");
    a.requireSameType(x, update, "x and update");
    SliceBounds bounds(a, x, update);
    a.expectOutputs(1);
    a.expectOutputType(0, a.dtype(x));
    return a.finish(std::make_unique<SliceUpdateKernel>(std::move(bounds), storageSize(a.dtype(x))));
}

// A read_state whose value only an in-place slice_update named: nothing to copy.
class SkippedReadStateKernel : public Kernel {
public:
    std::unique_ptr<StepData> infer(const ShapeContext& c, std::vector<Shape>& out) const override {
        out[0] = c.shape(reads[0]);
        return nullptr;
    }
    void run(const Frame&, const StepData*) const override {}
};

// slice_update writing straight into a state's memory; its value is that memory.
class StateSliceUpdateKernel : public Kernel {
public:
    StateSliceUpdateKernel(std::unique_ptr<SliceUpdateKernel> inner, std::size_t stateIndex)
        : inner_(std::move(inner)), stateIndex_(stateIndex) {}
    // Planned as the memory of what the skipped read_state would have held; it points at the state when it runs.
    bool isAlias() const override { return true; }
    std::unique_ptr<StepData> infer(const ShapeContext& c, std::vector<Shape>& out) const override { return inner_->infer(c, out); }
    void run(const Frame& f, const StepData* data) const override {
        void* state = (*f.states)[stateIndex_].dataPointer();
        inner_->writeUpdate(f, data, state);
        f.pointers[writes[0]] = state;
    }

private:
    std::unique_ptr<SliceUpdateKernel> inner_;
    std::size_t stateIndex_;
};

template <typename K>
std::unique_ptr<Kernel> takingPlaceOf(std::unique_ptr<K> kernel, const Kernel& replaced) {
    takeNamesOf(*kernel, replaced);
    return kernel;
}

}  // namespace

void writeStateSlicesInPlace(Graph& graph) {
    auto& kernels = graph.kernels;
    std::vector<int> readers(graph.values.size(), 0);
    std::vector<std::ptrdiff_t> producer(graph.values.size(), -1);
    for (ValueId v : graph.outputs) ++readers[static_cast<std::size_t>(v)];
    for (std::size_t k = 0; k < kernels.size(); ++k) {
        for (ValueId v : kernels[k]->reads) ++readers[static_cast<std::size_t>(v)];
        for (ValueId v : kernels[k]->writes) producer[static_cast<std::size_t>(v)] = static_cast<std::ptrdiff_t>(k);
    }
    auto readerOf = [&](ValueId v, std::size_t after) -> std::ptrdiff_t {
        for (std::size_t k = after + 1; k < kernels.size(); ++k) {
            if (std::find(kernels[k]->reads.begin(), kernels[k]->reads.end(), v) != kernels[k]->reads.end())
                return static_cast<std::ptrdiff_t>(k);
        }
        return -1;
    };
    for (std::size_t u = 0; u < kernels.size(); ++u) {
        auto* update = dynamic_cast<SliceUpdateKernel*>(kernels[u].get());
        if (!update) continue;
        // read_state(s) -> slice_update(x = that) -> coreml_update_state(s, that), each value read once.
        const ValueId read = update->reads[0];
        const std::ptrdiff_t r = producer[static_cast<std::size_t>(read)];
        if (r < 0 || kernels[static_cast<std::size_t>(r)]->op != "read_state" || readers[static_cast<std::size_t>(read)] != 1) continue;
        const ValueId state = kernels[static_cast<std::size_t>(r)]->reads[0];
        const ValueInfo& info = graph.values[static_cast<std::size_t>(state)];
        if (info.dtype == DType::fp16 || std::count(update->reads.begin(), update->reads.end(), state) != 0) continue;
        const ValueId written = update->writes[0];
        if (readers[static_cast<std::size_t>(written)] != 1) continue;
        const std::ptrdiff_t w = readerOf(written, u);
        if (w < 0 || kernels[static_cast<std::size_t>(w)]->op != "coreml_update_state" ||
            kernels[static_cast<std::size_t>(w)]->reads != std::vector<ValueId>{written, state})
            continue;
        // Nothing else may see the state between the read and the write.
        bool alone = true;
        for (auto k = static_cast<std::size_t>(r) + 1; alone && k < static_cast<std::size_t>(w); ++k) {
            const auto& reads = kernels[k]->reads;
            alone = std::find(reads.begin(), reads.end(), state) == reads.end();
        }
        if (!alone) continue;
        kernels[static_cast<std::size_t>(r)] =
            takingPlaceOf(std::make_unique<SkippedReadStateKernel>(), *kernels[static_cast<std::size_t>(r)]);
        std::unique_ptr<SliceUpdateKernel> inner(static_cast<SliceUpdateKernel*>(kernels[u].release()));
        const Kernel& names = *inner;  // stays alive inside the fused kernel
        kernels[u] = takingPlaceOf(std::make_unique<StateSliceUpdateKernel>(std::move(inner), static_cast<std::size_t>(info.index)), names);
    }
}

void addSliceUpdateKernels(std::map<std::string, KernelFactory>& f) {
    f["slice_update"] = &makeSliceUpdate;
}

}  // namespace platform::ml::interpreter
