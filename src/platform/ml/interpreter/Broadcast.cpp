#include "platform/ml/interpreter/Broadcast.h"

namespace platform::ml::interpreter {

Broadcast::Broadcast(const Shape& output, const std::vector<const Shape*>& inputs) : operands(inputs.size()) {
    count = checkedCount(output);
    const std::size_t rank = output.size();
    std::array<std::vector<std::size_t>, 3> full;
    for (std::size_t k = 0; k < operands; ++k) {
        const Shape& s = *inputs[k];
        full[k].assign(rank, 0);
        std::size_t stride = 1;
        for (std::size_t i = s.size(); i-- > 0;) {
            const std::size_t o = rank - s.size() + i;
            full[k][o] = s[i] == 1 ? 0 : stride;
            stride *= s[i];
        }
    }
    for (std::size_t i = 0; i < rank; ++i) {
        if (output[i] == 1) continue;
        const std::size_t m = dims.size();
        bool merge = m > 0;
        for (std::size_t k = 0; merge && k < operands; ++k) merge = strides[k][m - 1] == full[k][i] * output[i];
        if (merge) {
            dims[m - 1] *= output[i];
            for (std::size_t k = 0; k < operands; ++k) strides[k][m - 1] = full[k][i];
        } else {
            dims.push_back(output[i]);
            for (std::size_t k = 0; k < operands; ++k) strides[k].push_back(full[k][i]);
        }
    }
}

}  // namespace platform::ml::interpreter
