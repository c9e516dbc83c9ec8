#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "platform/dsp/ComputeThreads.h"
#include "platform/dsp/Gemm.h"
#include "platform/dsp/InstructionSet.h"
#include "platform/dsp/Memory.h"

using platform::dsp::InstructionSet;

namespace {

struct Product {
    std::size_t m, n, k;
    bool transA, transB;
};

std::vector<float> randomMatrix(std::size_t count, unsigned seed, bool integers) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> real(-1, 1);
    std::vector<float> v(count);
    for (auto& x : v) x = integers ? static_cast<float>(static_cast<int>(rng() % 7) - 3) : real(rng);
    return v;
}

// A stored as m × k (k × m when transposed), B as k × n (n × k), each with a wider leading
// dimension than needed, so padding mistakes show.
struct Operands {
    Product shape;
    std::size_t lda, ldb, ldc;
    std::vector<float> a, b;

    Operands(Product p, unsigned seed, bool integers) : shape(p) {
        lda = (p.transA ? p.m : p.k) + 3;
        ldb = (p.transB ? p.k : p.n) + 5;
        ldc = p.n + 2;
        a = randomMatrix((p.transA ? p.k : p.m) * lda, seed, integers);
        b = randomMatrix((p.transB ? p.n : p.k) * ldb, seed + 1, integers);
    }
    double at(const std::vector<float>& x, std::size_t ld, bool t, std::size_t i, std::size_t j) const {
        return t ? x[j * ld + i] : x[i * ld + j];
    }
    std::vector<float> reference(const std::vector<float>& bias, const std::vector<float>& start) const {
        std::vector<float> c = start;
        for (std::size_t i = 0; i < shape.m; ++i) {
            for (std::size_t j = 0; j < shape.n; ++j) {
                double sum = 0;
                for (std::size_t p = 0; p < shape.k; ++p) sum += at(a, lda, shape.transA, i, p) * at(b, ldb, shape.transB, p, j);
                c[i * ldc + j] = static_cast<float>(c[i * ldc + j] + sum + (bias.empty() ? 0 : bias[j]));
            }
        }
        return c;
    }
};

std::vector<float> packedProduct(const Operands& o, const std::vector<float>& bias, std::vector<float> c, bool accumulate) {
    const Product& p = o.shape;
    const platform::dsp::PackedMatrix packed(o.b.data(), p.k, p.n, o.ldb, p.transB);
    platform::dsp::GemmEpilogue epilogue;
    if (!bias.empty()) epilogue.columnBias = bias.data();
    platform::dsp::gemm(p.transA, p.m, o.a.data(), o.lda, packed, c.data(), o.ldc, epilogue, accumulate);
    return c;
}

std::vector<float> rawProduct(const Operands& o, std::vector<float> c, float beta) {
    const Product& p = o.shape;
    platform::dsp::gemm(p.transA, p.transB, p.m, p.n, p.k, o.a.data(), o.lda, o.b.data(), o.ldb, beta, c.data(), o.ldc);
    return c;
}

// Sizes around every blocking edge: tiles of rows (up to 12), panels of columns (up to 32), the
// few-rows kernels (1 to 4 rows), row blocks (240) and depth blocks (d), enough panels for a
// task to copy its rows of A first (250 × 270; 13 × 1200 for kernels of twelve rows) or for the
// tasks to share one copy (13 × 1200), more rows than B has columns (300 × 20), and more rows
// than a packed A takes past a panel at once (530); A given transposed is copied the same ways.
constexpr std::size_t d = platform::dsp::gemmDepthBlock;
const std::vector<Product> shapes = {
    {1, 1, 1, false, false},         {1, 70, d + 44, false, true}, {2, 33, 17, true, false},          {3, 100, d + 1, false, true},
    {4, 65, 64, true, true},         {5, 31, 8, false, false},     {13, 47, 2 * d + 1, false, true},  {25, 97, 33, true, false},
    {250, 40, d + 4, false, true},   {7, 9, 0, false, false},      {300, 3, 5, true, true},           {2, 64, d + 44, false, false},
    {3, 75, 37, false, false},       {1, 520, 64, false, true},    {250, 270, d + 4, false, false},   {300, 20, d + 14, false, false},
    {13, 1200, d + 44, false, false}, {250, 270, d + 4, true, false}, {13, 1200, d + 44, true, true}, {530, 20, d + 14, false, false},
};

}  // namespace

TEST(Gemm, ProductsOfSmallIntegersAreExactInEveryForm) {
    for (const Product& p : shapes) {
        SCOPED_TRACE("m " + std::to_string(p.m) + " n " + std::to_string(p.n) + " k " + std::to_string(p.k) + (p.transA ? " A'" : "") +
                     (p.transB ? " B'" : ""));
        const Operands o(p, 7, true);
        const std::vector<float> zero(p.m * o.ldc, 0.0f), start = randomMatrix(p.m * o.ldc, 3, true), bias = randomMatrix(p.n, 5, true);
        EXPECT_EQ(rawProduct(o, zero, 0), o.reference({}, zero));
        EXPECT_EQ(rawProduct(o, start, 1), o.reference({}, start));
        EXPECT_EQ(packedProduct(o, bias, zero, false), o.reference(bias, zero));
        EXPECT_EQ(packedProduct(o, bias, start, true), o.reference(bias, start));
        // Row biases, then a finishing function over every element once.
        const std::vector<float> rowBias = randomMatrix(p.m, 9, true);
        platform::dsp::GemmEpilogue affine;
        affine.rowBias = rowBias.data();
        affine.finish = [](float* values, std::size_t count, const void*) {
            for (std::size_t i = 0; i < count; ++i) values[i] = 2 * values[i] + 1;
        };
        std::vector<float> finished = zero;
        platform::dsp::gemm(p.transA, p.transB, p.m, p.n, p.k, o.a.data(), o.lda, o.b.data(), o.ldb, 0, finished.data(), o.ldc, affine);
        std::vector<float> expected = o.reference({}, zero);
        for (std::size_t i = 0; i < p.m; ++i) {
            for (std::size_t j = 0; j < p.n; ++j) expected[i * o.ldc + j] = 2 * (expected[i * o.ldc + j] + rowBias[i]) + 1;
        }
        EXPECT_EQ(finished, expected);
        // Padding between rows of C is never written.
        std::vector<float> marked(p.m * o.ldc, 99.0f);
        const auto out = rawProduct(o, marked, 0);
        for (std::size_t i = 0; i < p.m; ++i) {
            for (std::size_t j = p.n; j < o.ldc; ++j) EXPECT_EQ(out[i * o.ldc + j], 99.0f);
        }
    }
}

TEST(Gemm, ResultsAreTheSameOnEveryInstructionSetAndThreadCount) {
    const InstructionSet best = platform::dsp::activeInstructionSet();
    const std::size_t budget = platform::dsp::computeThreadBudget();
    for (const Product& p : shapes) {
        const Operands o(p, 11, false);
        const std::vector<float> zero(p.m * o.ldc, 0.0f), bias = randomMatrix(p.n, 13, false);
        ASSERT_TRUE(platform::dsp::useInstructionSet(InstructionSet::portable));
        platform::dsp::setComputeThreadBudget(1);
        const auto expected = packedProduct(o, bias, zero, false), plain = packedProduct(o, {}, zero, false);
        // A packed for the portable kernels, and so read again as given by the others.
        const bool packsA = !p.transA && !p.transB;
        const platform::dsp::PackedLeftMatrix portableA =
            packsA ? platform::dsp::PackedLeftMatrix(o.a.data(), p.m, p.k, o.lda) : platform::dsp::PackedLeftMatrix();
        // Sums of many products differ from the exact sum only by float rounding.
        const auto exact = o.reference(bias, zero);
        for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_NEAR(expected[i], exact[i], 1e-5 * static_cast<double>(p.k + 1));
        for (InstructionSet isa : {InstructionSet::portable, InstructionSet::avx2, InstructionSet::avx512}) {
            if (!platform::dsp::useInstructionSet(isa)) continue;
            for (std::size_t threads : {std::size_t{1}, std::size_t{3}, std::size_t{8}}) {
                platform::dsp::setComputeThreadBudget(threads);
                const auto packed = packedProduct(o, bias, zero, false);
                EXPECT_EQ(std::memcmp(packed.data(), expected.data(), expected.size() * sizeof(float)), 0)
                    << "isa " << static_cast<int>(isa) << ", " << threads << " threads, m " << p.m << " n " << p.n << " k " << p.k;
                // B as given, alone and as every second product of a batch (its panels packed,
                // or read where they lie, by the tasks).
                EXPECT_EQ(rawProduct(o, zero, 0), plain)
                    << "isa " << static_cast<int>(isa) << ", " << threads << " threads, m " << p.m << " n " << p.n;
                if (packsA) {
                    const std::vector<float> rowBias = randomMatrix(p.m, 17, false);
                    platform::dsp::GemmEpilogue rectified;
                    rectified.rowBias = rowBias.data();
                    rectified.rectify = true;
                    std::vector<float> given = zero;
                    platform::dsp::gemm(false, false, p.m, p.n, p.k, o.a.data(), o.lda, o.b.data(), o.ldb, 0, given.data(), o.ldc,
                                        rectified);
                    const platform::dsp::PackedLeftMatrix packedA(o.a.data(), p.m, p.k, o.lda);
                    for (const auto* left : {&packedA, &portableA}) {
                        std::vector<float> c = zero;
                        platform::dsp::gemm(*left, p.n, o.b.data(), o.ldb, c.data(), o.ldc, rectified);
                        EXPECT_EQ(c, given) << "A packed for " << left->tileRows() << "-row tiles, isa " << static_cast<int>(isa) << ", "
                                            << threads << " threads, m " << p.m << " n " << p.n;
                    }
                }
                const std::size_t aSize = o.a.size(), bSize = o.b.size(), cSize = zero.size();
                std::vector<float> a2(2 * aSize), b2(2 * bSize), c2(2 * cSize);
                std::copy(o.a.begin(), o.a.end(), a2.begin() + static_cast<std::ptrdiff_t>(aSize));
                std::copy(o.b.begin(), o.b.end(), b2.begin() + static_cast<std::ptrdiff_t>(bSize));
                const std::size_t aOffsets[] = {aSize, aSize}, bOffsets[] = {bSize, 0};
                platform::dsp::gemmBatched(p.transA, p.transB, p.m, p.n, p.k, a2.data(), o.lda, aOffsets, b2.data(), o.ldb, bOffsets,
                                           c2.data(), o.ldc, cSize);
                const std::vector<float> first(c2.begin(), c2.begin() + static_cast<std::ptrdiff_t>(cSize));
                EXPECT_EQ(first, plain) << "batched, isa " << static_cast<int>(isa) << ", " << threads << " threads";
                // A batch of one product, its operands past the start.
                std::fill(c2.begin(), c2.end(), 0.0f);
                platform::dsp::gemmBatched(p.transA, p.transB, p.m, p.n, p.k, a2.data(), o.lda, std::span(aOffsets, 1), b2.data(), o.ldb,
                                           std::span(bOffsets, 1), c2.data(), o.ldc, cSize);
                const std::vector<float> only(c2.begin(), c2.begin() + static_cast<std::ptrdiff_t>(cSize));
                EXPECT_EQ(only, plain) << "a batch of one, isa " << static_cast<int>(isa) << ", " << threads << " threads";
            }
        }
    }
    platform::dsp::useInstructionSet(best);
    platform::dsp::setComputeThreadBudget(budget);
}

TEST(Gemm, WrittenOperandsGiveTheBitsOfGivenOnes) {
    const InstructionSet best = platform::dsp::activeInstructionSet();
    const std::size_t budget = platform::dsp::computeThreadBudget();
    for (const Product& p : shapes) {
        const Operands o(p, 31, false);
        const std::vector<float> zero(p.m * o.ldc, 0.0f), rowBias = randomMatrix(p.m, 33, false);
        platform::dsp::MatrixWriter writer{p.k, p.n, nullptr, &o};
        writer.write = [](const void* context, std::size_t row, std::size_t rows, std::size_t column, std::size_t columns, float* out,
                          std::size_t stride) {
            const auto& operands = *static_cast<const Operands*>(context);
            for (std::size_t r = 0; r < rows; ++r) {
                for (std::size_t j = 0; j < columns; ++j)
                    out[r * stride + j] =
                        static_cast<float>(operands.at(operands.b, operands.ldb, operands.shape.transB, row + r, column + j));
            }
        };
        platform::dsp::GemmEpilogue epilogue;
        epilogue.rowBias = rowBias.data();
        // Against A packed once (a convolution's constant weight), for these kernels and for the
        // portable ones.
        ASSERT_TRUE(platform::dsp::useInstructionSet(InstructionSet::portable));
        const platform::dsp::PackedLeftMatrix portableA =
            p.transA ? platform::dsp::PackedLeftMatrix() : platform::dsp::PackedLeftMatrix(o.a.data(), p.m, p.k, o.lda);
        for (InstructionSet isa : {InstructionSet::portable, InstructionSet::avx2, InstructionSet::avx512}) {
            if (!platform::dsp::useInstructionSet(isa)) continue;
            const platform::dsp::PackedLeftMatrix packedA =
                p.transA ? platform::dsp::PackedLeftMatrix() : platform::dsp::PackedLeftMatrix(o.a.data(), p.m, p.k, o.lda);
            for (std::size_t threads : {std::size_t{1}, std::size_t{8}}) {
                platform::dsp::setComputeThreadBudget(threads);
                const std::string where =
                    "isa " + std::to_string(static_cast<int>(isa)) + ", " + std::to_string(threads) + " threads, m " + std::to_string(p.m);
                std::vector<float> given = zero, written = zero;
                platform::dsp::gemm(p.transA, p.transB, p.m, p.n, p.k, o.a.data(), o.lda, o.b.data(), o.ldb, 0, given.data(), o.ldc,
                                    epilogue);
                platform::dsp::gemm(p.transA, p.m, o.a.data(), o.lda, writer, written.data(), o.ldc, epilogue);
                EXPECT_EQ(std::memcmp(written.data(), given.data(), given.size() * sizeof(float)), 0) << where;
                if (p.transA) continue;
                for (const auto* left : {&packedA, &portableA}) {
                    std::vector<float> c = zero;
                    platform::dsp::gemm(*left, writer, c.data(), o.ldc, epilogue);
                    EXPECT_EQ(std::memcmp(c.data(), given.data(), given.size() * sizeof(float)), 0)
                        << where << ", A packed for " << left->tileRows() << "-row tiles";
                }
            }
        }
    }
    platform::dsp::useInstructionSet(best);
    platform::dsp::setComputeThreadBudget(budget);
}

TEST(Gemm, BatchedProductsReadTheirOwnOperands) {
    // Four heads of [3 × 5]·[5 × 4]^T interleaved as attention lays them out: head h of A at
    // offset h·5 in rows of 20, head h of B likewise.
    const std::size_t heads = 4, m = 3, n = 4, k = 5;
    const auto a = randomMatrix(m * heads * k, 1, true), b = randomMatrix(n * heads * k, 2, true);
    std::vector<std::size_t> aOffsets, bOffsets;
    for (std::size_t h = 0; h < heads; ++h) {
        aOffsets.push_back(h * k);
        bOffsets.push_back(h * k);
    }
    std::vector<float> c(heads * m * n);
    platform::dsp::gemmBatched(false, true, m, n, k, a.data(), heads * k, aOffsets, b.data(), heads * k, bOffsets, c.data(), n, m * n);
    for (std::size_t h = 0; h < heads; ++h) {
        for (std::size_t i = 0; i < m; ++i) {
            for (std::size_t j = 0; j < n; ++j) {
                float sum = 0;
                for (std::size_t p = 0; p < k; ++p) sum += a[i * heads * k + h * k + p] * b[j * heads * k + h * k + p];
                EXPECT_EQ(c[(h * m + i) * n + j], sum) << h << " " << i << " " << j;
            }
        }
    }
}

TEST(Gemm, HeadsOfAPositionMajorCacheGiveTheBitsOfSeparateProducts) {
    // Two planes of a cache [plane, position, head, width], each head's positions read as B:
    // transposed (n positions by k = width, as attention scores read keys) or not (k positions
    // by n = width, as the values are read). Every head's product must match the same product on
    // a compact copy of its B, on every instruction set and thread count.
    struct Case {
        std::size_t m, positions, width;
        bool transB;
    };
    const Case cases[] = {{1, 100, 24, true}, {2, 70, 40, true},   {3, 33, 8, true},   {4, 300, 16, true},
                          {7, 65, 24, true},  {1, 300, 24, false}, {4, 40, 20, false}, {6, 70, 12, false}};
    const InstructionSet best = platform::dsp::activeInstructionSet();
    const std::size_t budget = platform::dsp::computeThreadBudget();
    const std::size_t planes = 2, heads = 5;
    for (const Case& t : cases) {
        const std::size_t n = t.transB ? t.positions : t.width, k = t.transB ? t.width : t.positions, ldb = heads * t.width;
        const std::size_t plane = t.positions * ldb, count = planes * heads;
        SCOPED_TRACE("m " + std::to_string(t.m) + " n " + std::to_string(n) + " k " + std::to_string(k) + (t.transB ? " B'" : ""));
        const auto cache = randomMatrix(planes * plane, 41, false), a = randomMatrix(count * t.m * k, 42, false);
        std::vector<std::size_t> aOffsets, bOffsets;
        for (std::size_t i = 0; i < count; ++i) {
            aOffsets.push_back(i * t.m * k);
            bOffsets.push_back(i / heads * plane + i % heads * t.width);
        }
        ASSERT_TRUE(platform::dsp::useInstructionSet(InstructionSet::portable));
        platform::dsp::setComputeThreadBudget(1);
        std::vector<float> expected(count * t.m * n);
        for (std::size_t i = 0; i < count; ++i) {
            std::vector<float> compact(t.positions * t.width);
            for (std::size_t r = 0; r < t.positions; ++r) {
                std::copy_n(cache.begin() + static_cast<std::ptrdiff_t>(bOffsets[i] + r * ldb), t.width,
                            compact.begin() + static_cast<std::ptrdiff_t>(r * t.width));
            }
            platform::dsp::gemm(false, t.transB, t.m, n, k, a.data() + aOffsets[i], k, compact.data(), t.width, 0.0f,
                                expected.data() + i * t.m * n, n);
        }
        for (InstructionSet isa : {InstructionSet::portable, InstructionSet::avx2, InstructionSet::avx512}) {
            if (!platform::dsp::useInstructionSet(isa)) continue;
            for (std::size_t threads : {std::size_t{1}, std::size_t{3}, std::size_t{8}}) {
                platform::dsp::setComputeThreadBudget(threads);
                std::vector<float> c(expected.size());
                platform::dsp::gemmBatched(false, t.transB, t.m, n, k, a.data(), k, aOffsets, cache.data(), ldb, bOffsets, c.data(), n,
                                           t.m * n);
                EXPECT_EQ(std::memcmp(c.data(), expected.data(), c.size() * sizeof(float)), 0)
                    << "isa " << static_cast<int>(isa) << ", " << threads << " threads";
            }
        }
    }
    platform::dsp::useInstructionSet(best);
    platform::dsp::setComputeThreadBudget(budget);
}

TEST(Gemm, DoublePrecision) {
    const std::vector<double> a = {1, 2, 3, 4, 5, 6}, b = {1, 0, 0, 1, 1, 1};
    std::vector<double> c(4, 1.0);
    platform::dsp::gemm(false, false, 2, 2, 3, a.data(), 3, b.data(), 2, 1.0, c.data(), 2);
    EXPECT_EQ(c, (std::vector<double>{5, 6, 11, 12}));
}

TEST(Gemm, RectifiedAndStreamedOutputs) {
    // A 16 MB C with a single depth block is written past the caches; rectifying zeroes the
    // negative sums (and the padding between rows stays untouched either way).
    const std::size_t m = 257, n = 16400, k = 9, ldc = n + 16;
    const auto a = randomMatrix(m * k, 21, true), b = randomMatrix(k * n, 22, true), rowBias = randomMatrix(m, 23, true);
    // Aligned, as streamed stores need.
    const std::unique_ptr<float, void (*)(void*)> memory(static_cast<float*>(platform::dsp::allocateLarge(m * ldc * sizeof(float))),
                                                         &platform::dsp::freeLarge);
    float* c = memory.get();
    std::fill(c, c + m * ldc, 99.0f);
    platform::dsp::GemmEpilogue epilogue;
    epilogue.rowBias = rowBias.data();
    epilogue.rectify = true;
    platform::dsp::gemm(false, false, m, n, k, a.data(), k, b.data(), n, 0.0f, c, ldc, epilogue);
    std::size_t zeros = 0;
    for (std::size_t i = 0; i < m; ++i) {
        for (std::size_t j = 0; j < n; ++j) {
            float sum = rowBias[i];
            for (std::size_t p = 0; p < k; ++p) sum += a[i * k + p] * b[p * n + j];
            ASSERT_EQ(c[i * ldc + j], sum > 0 ? sum : 0.0f) << i << " " << j;
            zeros += sum <= 0;
        }
        for (std::size_t j = n; j < ldc; ++j) ASSERT_EQ(c[i * ldc + j], 99.0f);
    }
    EXPECT_GT(zeros, 0u);
}
