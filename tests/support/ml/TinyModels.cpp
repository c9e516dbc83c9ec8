#include "support/ml/TinyModels.h"

namespace testsupport::tinymodels {

TinyBundle affine() {
    TinyBundle b("Affine");
    b.weights("w", {1, 2, 3, 4, 5, 6, 7, 8});
    b.main("tensor<fp32, [1, 4]> x",
           R"(        tensor<fp32, [2, 4]> w = const()[name = string("w"), val = tensor<fp32, [2, 4]>(${w})];
        tensor<fp32, [2]> bias = const()[name = string("bias"), val = tensor<fp32, [2]>([0x1p-1, -0x1p-1])];
        tensor<fp32, [1, 2]> y = linear(x = x, weight = w, bias = bias)[name = string("y")];)",
           "y");
    return b;
}

TinyBundle accumulator() {
    TinyBundle b("Accumulator");
    b.main("tensor<fp16, [1, 4]> x, state<tensor<fp16, [1, 4]>> total",
           R"(        tensor<fp16, [1, 4]> previous = read_state(input = total)[name = string("previous")];
        tensor<fp16, [1, 4]> sum = add(x = previous, y = x)[name = string("sum")];
        tensor<fp16, [1, 4]> y = coreml_update_state(state = total, value = sum)[name = string("y")];)",
           "y");
    return b;
}

TinyBundle softmaxRow() {
    TinyBundle b("SoftmaxRow");
    b.main("tensor<fp32, [1, ?]> x", R"(        tensor<fp32, [1, ?]> y = softmax(x = x, axis = int32(-1))[name = string("y")];)", "y");
    b.shapeRange("x", {{1, 1}, {1, 64}});
    return b;
}

TinyBundle classifier() {
    TinyBundle b("Classifier");
    b.halfWeights("w", {1, 0, 0, 1, 0, 1, 0, 1, 0, 0, 1, 1});
    b.main("tensor<fp16, [?, 3]> x",
           R"(        tensor<fp16, [3, 4]> w = const()[name = string("w"), val = tensor<fp16, [3, 4]>(${w})];
        tensor<fp16, [?, 4]> scores = matmul(x = x, y = w, transpose_x = false, transpose_y = false)[name = string("scores")];
        tensor<fp16, [?, 2]> best, tensor<int32, [?, 2]> classes = topk(x = scores, k = int32(2), axis = int32(-1), ascending = false)[name = string("top")];)",
           "scores, best, classes");
    b.enumeratedShapes("x", {{1, 3}, {2, 3}});
    b.userMetadata("labels", "a,b,c,sum");
    return b;
}

}  // namespace testsupport::tinymodels
