#pragma once

#include "support/ml/TinyBundle.h"

// A few ready-made tiny models, each small enough to check by hand.
namespace testsupport::tinymodels {

// "Affine": y = x·Wᵀ + b with x [1, 4] fp32, W [2, 4] holding 1...8 row by row, b = [0.5, -0.5];
// y is [1, 2]. For x = [1, 1, 1, 1], y = [10.5, 25.5].
TinyBundle affine();

// "Accumulator": keeps a running fp16 sum in the state "total" [1, 4]; each prediction adds
// x [1, 4] fp16 to it and returns the new total as "y".
TinyBundle accumulator();

// "SoftmaxRow": y = softmax(x) along the last axis of x [1, ?], with 1...64 columns allowed.
TinyBundle softmaxRow();

// "Classifier": scores = x·W for x [N, 3] (N = 1 or 2, enumerated) and W [3, 4] (fp16 weights,
// column j of W is the one-hot of input j, and column 3 sums all inputs); "best" holds the
// top-2 scores per row and "classes" (int32) their column indices. User metadata "labels" is
// "a,b,c,sum".
TinyBundle classifier();

}  // namespace testsupport::tinymodels
