// matmul and linear. fp16 values are multiplied as floats and the result rounded to half
// precision.
#include <cstring>
#include <optional>

#include "platform/dsp/Gemm.h"
#include "platform/ml/interpreter/Broadcast.h"
#include "platform/ml/interpreter/Kernel.h"

namespace platform::ml::interpreter {

namespace {

void checkBlasSize(const Kernel& k, std::size_t n) {
    if (n > dsp::maxGemmDimension) k.fail("a matrix dimension is too large");
}

struct MatmulPlan : StepData {
    std::size_t m = 0, n = 0, k = 0, lda = 0, ldb = 0;
    std::vector<std::size_t> xOffsets, yOffsets;  // per batch, in elements
    std::size_t count = 0;
};

class MatmulKernel : public Kernel {
public:
    MatmulKernel(bool transposeX, bool transposeY, DType type, std::optional<dsp::PackedMatrix> packedY)
        : transposeX_(transposeX), transposeY_(transposeY), type_(type), packedY_(std::move(packedY)) {}

    bool fuseActivation(ElementwiseFunction activation) override {
        if (storageOf(type_) != Storage::f32) return false;
        activation_ = activation;
        return true;
    }

    // y's rows only need their elements next to each other: a transpose that keeps the last
    // axis in place (a key/value cache seen head by head) is read where it lies.
    bool canReadTransposed(std::size_t input, const std::vector<std::int64_t>& perm) const override {
        if (input != 1 || reads[0] == reads[1] || packedY_ || perm.size() < 2) return false;
        const auto axes = permutedAxes(perm);
        return !axes.empty() && axes.back() == perm.size() - 1;
    }
    void readTransposed(std::size_t, const std::vector<std::int64_t>& perm) override { yAxes_ = permutedAxes(perm); }

    std::unique_ptr<StepData> infer(const ShapeContext& c, std::vector<Shape>& out) const override {
        Shape xs = c.shape(reads[0]);
        Shape ys = c.shape(reads[1]);
        if (xs.empty() || ys.empty()) fail("x and y must have at least one dimension");
        const bool vectorX = xs.size() == 1, vectorY = ys.size() == 1;
        if (vectorX) xs.insert(xs.begin(), 1);
        if (vectorY) ys.push_back(1);
        const bool tx = transposeX_ && !vectorX, ty = transposeY_ && !vectorY;
        const std::size_t xr = xs.size(), yr = ys.size();
        auto plan = std::make_unique<MatmulPlan>();
        plan->m = tx ? xs[xr - 1] : xs[xr - 2];
        plan->k = tx ? xs[xr - 2] : xs[xr - 1];
        const std::size_t k2 = ty ? ys[yr - 1] : ys[yr - 2];
        plan->n = ty ? ys[yr - 2] : ys[yr - 1];
        if (plan->k != k2) fail("cannot multiply " + shapeText(c.shape(reads[0])) + " by " + shapeText(c.shape(reads[1])));
        // y's element strides: dense, or those of the transpose's input it is read from.
        std::vector<std::size_t> yStrides(yr, 1);
        if (yAxes_.empty() || yAxes_.size() != yr) {
            for (std::size_t d = yr - 1; d-- > 0;) yStrides[d] = yStrides[d + 1] * ys[d + 1];
        } else {
            Shape source(yr);
            for (std::size_t d = 0; d < yr; ++d) source[yAxes_[d]] = ys[d];
            std::vector<std::size_t> sourceStrides(yr, 1);
            for (std::size_t d = yr - 1; d-- > 0;) sourceStrides[d] = sourceStrides[d + 1] * source[d + 1];
            for (std::size_t d = 0; d < yr; ++d) yStrides[d] = sourceStrides[yAxes_[d]];
        }
        plan->lda = xs[xr - 1];
        plan->ldb = yStrides[yr - 2];
        for (std::size_t d : {plan->m, plan->n, plan->k}) checkBlasSize(*this, d);
        const Shape xBatch(xs.begin(), xs.end() - 2), yBatch(ys.begin(), ys.end() - 2);
        const Shape batch = broadcastShapes(*this, {&xBatch, &yBatch});
        Shape shape = batch;
        if (!vectorX) shape.push_back(plan->m);
        if (!vectorY) shape.push_back(plan->n);
        plan->count = checkedCount(shape);
        // One product for every batch index; a weight matrix without batch dimensions meets
        // all rows of x at once.
        if (yBatch.empty() && !tx && plan->m > 0) {
            plan->m *= checkedCount(xBatch);
            checkBlasSize(*this, plan->m);
            plan->xOffsets = {0};
            plan->yOffsets = {0};
        } else {
            // Batch dimensions next to the matrix over which y repeats (attention heads sharing
            // a key/value head) become rows of x: x and the output are contiguous across them,
            // so each y meets all of its rows in one product.
            Shape xOuter(batch.size() - xBatch.size(), 1), yOuter(batch.size() - yBatch.size(), 1);
            xOuter.insert(xOuter.end(), xBatch.begin(), xBatch.end());
            yOuter.insert(yOuter.end(), yBatch.begin(), yBatch.end());
            std::size_t folded = 1;
            while (!tx && !xOuter.empty() && yOuter.back() == 1 && xOuter.back() == batch[xOuter.size() - 1]) {
                folded *= xOuter.back();
                xOuter.pop_back();
                yOuter.pop_back();
            }
            plan->m *= folded;
            checkBlasSize(*this, plan->m);
            const Shape outer(batch.begin(), batch.begin() + static_cast<std::ptrdiff_t>(xOuter.size()));
            Broadcast walk(outer, {&xOuter, &yOuter});
            const std::size_t xMatrix = xs[xr - 1] * xs[xr - 2] * folded;
            // y's batch index (row-major over yOuter, whose first `missing` dimensions y lacks)
            // to its offset.
            const std::size_t missing = batch.size() - yBatch.size();
            auto yOffset = [&](std::size_t index) {
                std::size_t offset = 0;
                for (std::size_t j = yOuter.size(); j-- > missing;) {
                    offset += index % yOuter[j] * yStrides[j - missing];
                    index /= yOuter[j];
                }
                return offset;
            };
            walk.forEachRun([&](const std::array<std::size_t, 3>& off, std::size_t length, const std::array<std::size_t, 3>& inner) {
                for (std::size_t i = 0; i < length; ++i) {
                    plan->xOffsets.push_back((off[0] + i * inner[0]) * xMatrix);
                    plan->yOffsets.push_back(yOffset(off[1] + i * inner[1]));
                }
            });
        }
        out[0] = shape;
        return plan;
    }

    void run(const Frame& f, const StepData* data) const override {
        const auto& p = static_cast<const MatmulPlan&>(*data);
        if (type_ == DType::fp64) {
            compute<double>(f, p);
        } else {
            compute<float>(f, p);
        }
        narrowToType(type_, f.pointers[writes[0]], p.count);
    }

private:
    // perm with negative axes counted from the end; empty when it is not a permutation.
    static std::vector<std::size_t> permutedAxes(const std::vector<std::int64_t>& perm) {
        const auto rank = static_cast<std::int64_t>(perm.size());
        std::vector<std::size_t> axes;
        std::vector<bool> used(perm.size(), false);
        for (std::int64_t p : perm) {
            if (p < -rank || p >= rank) return {};
            const auto axis = static_cast<std::size_t>(p < 0 ? p + rank : p);
            if (used[axis]) return {};
            used[axis] = true;
            axes.push_back(axis);
        }
        return axes;
    }

    template <typename T>
    void compute(const Frame& f, const MatmulPlan& p) const {
        const T* x = f.at<const T>(reads[0]);
        const T* y = f.at<const T>(reads[1]);
        T* out = f.at<T>(writes[0]);
        if (p.m == 0 || p.n == 0 || p.k == 0) {
            std::memset(out, 0, p.count * sizeof(T));
            if constexpr (std::is_same_v<T, float>) {
                if (activation_) applyActivationOver(activation_, out, p.count);
            }
            return;
        }
        const std::size_t matrix = p.m * p.n;
        const bool tx = transposeX_ && f.shape(reads[0]).size() > 1, ty = transposeY_ && f.shape(reads[1]).size() > 1;
        if constexpr (std::is_same_v<T, float>) {
            if (packedY_) {
                dsp::GemmEpilogue epilogue;
                addActivation(epilogue, activation_);
                for (std::size_t b = 0; b < p.xOffsets.size(); ++b)
                    dsp::gemm(tx, p.m, x + p.xOffsets[b], p.lda, *packedY_, out + b * matrix, p.n, epilogue);
            } else {
                dsp::gemmBatched(tx, ty, p.m, p.n, p.k, x, p.lda, p.xOffsets, y, p.ldb, p.yOffsets, out, p.n, matrix);
                if (activation_) applyActivationOver(activation_, out, p.count);
            }
        } else {
            for (std::size_t b = 0; b < p.xOffsets.size(); ++b) {
                dsp::gemm(tx, ty, p.m, p.n, p.k, x + p.xOffsets[b], p.lda, y + p.yOffsets[b], p.ldb, T{0}, out + b * matrix, p.n);
            }
        }
    }

    bool transposeX_, transposeY_;
    DType type_;
    std::optional<dsp::PackedMatrix> packedY_;
    ElementwiseFunction activation_ = nullptr;
    std::vector<std::size_t> yAxes_;  // y is the transpose by these axes of the memory it is read from
};

std::unique_ptr<Kernel> makeMatmul(KernelArgs& a) {
    const ValueId x = a.value("x");
    const ValueId y = a.value("y");
    a.requireFloat(x, "x");
    a.requireSameType(x, y, "x and y");
    const bool tx = a.constBool("transpose_x", false);
    const bool ty = a.constBool("transpose_y", false);
    a.expectOutputs(1);
    a.expectOutputType(0, a.dtype(x));
    return a.finish(std::make_unique<MatmulKernel>(tx, ty, a.dtype(x), packedWeight(a, y, ty)));
}

struct LinearPlan : StepData {
    std::size_t rows = 0, in = 0, out = 0;
};

// linear(x, weight, bias): x [..., in] times weight [out, in] transposed, plus bias [out].
class LinearKernel : public Kernel {
public:
    LinearKernel(bool hasBias, DType type, std::optional<dsp::PackedMatrix> packed)
        : hasBias_(hasBias), type_(type), packed_(std::move(packed)) {}
    bool fuseActivation(ElementwiseFunction activation) override {
        if (storageOf(type_) != Storage::f32) return false;
        activation_ = activation;
        return true;
    }
    std::unique_ptr<StepData> infer(const ShapeContext& c, std::vector<Shape>& out) const override {
        const Shape& xs = c.shape(reads[0]);
        const Shape& ws = c.shape(reads[1]);
        if (xs.empty()) fail("x must have at least one dimension");
        if (ws.size() != 2 || ws[1] != xs.back()) fail("weight must have shape [out, " + std::to_string(xs.back()) + "], not " + shapeText(ws));
        if (hasBias_ && c.shape(reads[2]) != Shape{ws[0]}) fail("bias must have shape [" + std::to_string(ws[0]) + "]");
        auto plan = std::make_unique<LinearPlan>();
        plan->in = ws[1];
        plan->out = ws[0];
        plan->rows = checkedCount(Shape(xs.begin(), xs.end() - 1));
        for (std::size_t d : {plan->rows, plan->in, plan->out}) checkBlasSize(*this, d);
        Shape shape = xs;
        shape.back() = ws[0];
        checkedCount(shape);
        out[0] = shape;
        return plan;
    }
    void run(const Frame& f, const StepData* data) const override {
        const auto& p = static_cast<const LinearPlan&>(*data);
        if (type_ == DType::fp64) {
            compute<double>(f, p);
        } else {
            compute<float>(f, p);
        }
        narrowToType(type_, f.pointers[writes[0]], p.rows * p.out);
    }

private:
    template <typename T>
    void compute(const Frame& f, const LinearPlan& p) const {
        T* out = f.at<T>(writes[0]);
        if (p.rows == 0 || p.out == 0) return;
        if constexpr (std::is_same_v<T, float>) {
            dsp::GemmEpilogue epilogue;
            if (hasBias_) epilogue.columnBias = f.at<const T>(reads[2]);
            addActivation(epilogue, activation_);
            if (packed_) return dsp::gemm(false, p.rows, f.at<const T>(reads[0]), p.in, *packed_, out, p.out, epilogue);
            return dsp::gemm(false, true, p.rows, p.out, p.in, f.at<const T>(reads[0]), p.in, f.at<const T>(reads[1]), p.in, 0.0f, out,
                             p.out, epilogue);
        } else {
            if (hasBias_) {
                const T* bias = f.at<const T>(reads[2]);
                for (std::size_t r = 0; r < p.rows; ++r) std::memcpy(out + r * p.out, bias, p.out * sizeof(T));
            }
            if (p.in == 0) {
                if (!hasBias_) std::memset(out, 0, p.rows * p.out * sizeof(T));
                return;
            }
            dsp::gemm(false, true, p.rows, p.out, p.in, f.at<const T>(reads[0]), p.in, f.at<const T>(reads[1]), p.in,
                      hasBias_ ? T{1} : T{0}, out, p.out);
        }
    }

    bool hasBias_;
    DType type_;
    std::optional<dsp::PackedMatrix> packed_;
    ElementwiseFunction activation_ = nullptr;
};

std::unique_ptr<Kernel> makeLinear(KernelArgs& a) {
    const ValueId x = a.value("x");
    const ValueId weight = a.value("weight");
    const ValueId bias = a.optional("bias");
    a.requireFloat(x, "x");
    a.requireSameType(x, weight, "x and weight");
    if (bias != noValue) a.requireSameType(x, bias, "x and bias");
    a.expectOutputs(1);
    a.expectOutputType(0, a.dtype(x));
    return a.finish(std::make_unique<LinearKernel>(bias != noValue, a.dtype(x), packedWeight(a, weight, true)));
}

}  // namespace

void addLinearKernels(std::map<std::string, KernelFactory>& f) {
    f["matmul"] = &makeMatmul;
    f["linear"] = &makeLinear;
}

}  // namespace platform::ml::interpreter
