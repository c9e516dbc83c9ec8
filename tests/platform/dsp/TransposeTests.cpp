#include <gtest/gtest.h>

#include <tuple>
#include <vector>

#include "platform/dsp/InstructionSet.h"
#include "platform/dsp/Transpose.h"

using platform::dsp::InstructionSet;

TEST(Transpose, MovesEveryElementAcrossTileEdgesAndLeavesPaddingAlone) {
    // Sizes that are not multiples of the blocks turned in registers or of the tile, a single
    // row and a single column; dense and padded rows; on every instruction set.
    const InstructionSet best = platform::dsp::activeInstructionSet();
    for (InstructionSet isa : {InstructionSet::portable, InstructionSet::avx2, InstructionSet::avx512}) {
        if (!platform::dsp::useInstructionSet(isa)) continue;
        for (const auto& [rows, columns, padding] : {std::tuple<std::size_t, std::size_t, std::size_t>{37, 70, 0},
                                                     {37, 70, 3},
                                                     {130, 75, 1},
                                                     {12, 8, 0},
                                                     {1, 5, 0},
                                                     {5, 1, 2},
                                                     {0, 3, 0}}) {
            const std::size_t aStride = columns + padding, outStride = rows + padding;
            std::vector<float> a(rows * aStride);
            for (std::size_t i = 0; i < a.size(); ++i) a[i] = static_cast<float>(i);
            std::vector<float> out(columns * outStride, -1.0f);
            platform::dsp::transpose(a.data(), rows, columns, aStride, out.data(), outStride);
            for (std::size_t c = 0; c < columns; ++c) {
                for (std::size_t r = 0; r < outStride; ++r) {
                    ASSERT_EQ(out[c * outStride + r], r < rows ? a[r * aStride + c] : -1.0f)
                        << rows << "x" << columns << "+" << padding << " set " << static_cast<int>(isa);
                }
            }
        }
    }
    platform::dsp::useInstructionSet(best);
}
