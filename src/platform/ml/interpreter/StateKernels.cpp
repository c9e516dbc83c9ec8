// read_state and coreml_update_state: a state is a multi-array the caller keeps between
// predictions; reads widen it into storage form, updates write the value back.
#include <cstring>

#include "platform/dsp/HalfFloat.h"
#include "platform/ml/interpreter/Kernel.h"

namespace platform::ml::interpreter {

namespace {

ValueId stateArgument(KernelArgs& a, const char* name) {
    const ValueId s = a.value(name);
    if (a.graph().values[static_cast<std::size_t>(s)].kind != ValueInfo::Kind::state) a.failArgument(name, "must be a state");
    return s;
}

Shape declaredShape(const ValueInfo& info) {
    Shape shape;
    for (const auto& d : info.declared.dims) shape.push_back(*d.size);
    return shape;
}

class ReadStateKernel : public Kernel {
public:
    ReadStateKernel(std::size_t index, DType type) : index_(index), type_(type) {}
    std::unique_ptr<StepData> infer(const ShapeContext& c, std::vector<Shape>& out) const override {
        out[0] = c.shape(reads[0]);
        return nullptr;
    }
    void run(const Frame& f, const StepData*) const override {
        const MultiArray& state = (*f.states)[index_];
        const std::size_t n = state.count();
        if (type_ == DType::fp16) {
            dsp::convertHalfToFloat(state.data<const dsp::Half>(), f.at<float>(writes[0]), n);
        } else {
            std::memcpy(f.pointers[writes[0]], state.dataPointer(), n * storageSize(type_));
        }
    }

private:
    std::size_t index_;
    DType type_;
};

std::unique_ptr<Kernel> makeReadState(KernelArgs& a) {
    const ValueId s = stateArgument(a, "input");
    a.expectOutputs(1);
    a.expectOutputType(0, a.dtype(s));
    const auto& info = a.graph().values[static_cast<std::size_t>(s)];
    return a.finish(std::make_unique<ReadStateKernel>(static_cast<std::size_t>(info.index), info.dtype));
}

// The output is the value itself.
class UpdateStateKernel : public Kernel {
public:
    UpdateStateKernel(std::size_t index, DType type, Shape shape) : index_(index), type_(type), shape_(std::move(shape)) {}
    bool isAlias() const override { return true; }
    std::unique_ptr<StepData> infer(const ShapeContext& c, std::vector<Shape>& out) const override {
        if (c.shape(reads[0]) != shape_) fail("the value's shape " + shapeText(c.shape(reads[0])) + " is not the state's " + shapeText(shape_));
        out[0] = shape_;
        return nullptr;
    }
    void run(const Frame& f, const StepData*) const override {
        const MultiArray& state = (*f.states)[index_];
        const std::size_t n = state.count();
        if (type_ == DType::fp16) {
            dsp::convertFloatToHalf(f.at<const float>(reads[0]), state.data<dsp::Half>(), n);
        } else if (state.dataPointer() != f.pointers[reads[0]]) {  // the same memory when written in place
            std::memmove(state.dataPointer(), f.pointers[reads[0]], n * storageSize(type_));
        }
        f.pointers[writes[0]] = f.pointers[reads[0]];
    }

private:
    std::size_t index_;
    DType type_;
    Shape shape_;
};

std::unique_ptr<Kernel> makeUpdateState(KernelArgs& a) {
    const ValueId value = a.value("value");
    const ValueId s = stateArgument(a, "state");
    a.requireSameType(s, value, "state and value");
    a.expectOutputs(1);
    a.expectOutputType(0, a.dtype(s));
    const auto& info = a.graph().values[static_cast<std::size_t>(s)];
    return a.finish(std::make_unique<UpdateStateKernel>(static_cast<std::size_t>(info.index), info.dtype, declaredShape(info)));
}

}  // namespace

void addStateKernels(std::map<std::string, KernelFactory>& f) {
    f["read_state"] = &makeReadState;
    f["coreml_update_state"] = &makeUpdateState;
}

}  // namespace platform::ml::interpreter
